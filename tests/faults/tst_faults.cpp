// Fault survival of the whole tool over a real pseudo-terminal: the sensor vanishing in the
// middle of cyclic polling, a flood of noise, a port held by another program, and replies
// that come late, short, corrupted, echoed or behind noise.

#include "tests/endtoend/livewindow.h"

#include <QSerialPort>
#include <QTemporaryDir>

#include <sys/resource.h>

using namespace live;

namespace {

const QString kPortClosed = QStringLiteral("打开串口出错，请确定串口是否已被占用");
const QString kMarker = QStringLiteral("x");

// ASan keeps freed blocks in quarantine (256 MB by default) instead of reusing them, so
// the resident size follows the bytes allocated, not those in use.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kMemoryGrowthLimitKb = 512 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr qint64 kMemoryGrowthLimitKb = 512 * 1024;
#else
constexpr qint64 kMemoryGrowthLimitKb = 64 * 1024;
#endif
#else
constexpr qint64 kMemoryGrowthLimitKb = 64 * 1024;
#endif

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QByteArray BytesOfText(const QString& text) {
    return QByteArray::fromHex(text.toLatin1());
}

} // namespace

class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void sensorVanishesDuringCyclicPolling();
    void openPortAfterSensorReturns();
    void flood_data();
    void flood();
    void portHeldByAnotherProgram();
    void badReplies_data();
    void badReplies();
    void noiseBeforeReply();

private:
    std::unique_ptr<LiveWindow> m_live;
    LiveWindow& start(const QStringList& args = {QStringLiteral("--steady")});
    void markRows();
};

LiveWindow& TestFaults::start(const QStringList& args) {
    m_live = std::make_unique<LiveWindow>();
    if (!m_live->start(args))
        qFatal("could not start the simulated sensor and the window");
    return *m_live;
}

void TestFaults::cleanup() {
    m_live.reset();
}

// Rows that a reply does not write keep this text.
void TestFaults::markRows() {
    for (QLineEdit* row : m_live->f().txtValue)
        row->setText(kMarker);
}

void TestFaults::sensorVanishesDuringCyclicPolling() {
    LiveWindow& w = start();
    FrmMain& f = w.f();

    w.type(f.txtTimerSet, QStringLiteral("50"));
    w.click(f.cmdOneM);
    QTRY_VERIFY_WITH_TIMEOUT(f.lblErrCounter->text().toInt() >= 4, 10000);
    QCOMPARE(w.rows(), kSteadyRows);

    // The operator takes a second to answer the box; ticks meanwhile must not stack more.
    w.onMessage = [] { QTest::qWait(1000); };

    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QCOMPARE(w.sensor.command(QStringLiteral("vanish")), QStringLiteral("ok vanish"));
    QTest::qWait(5000);
    const double cpu = CpuSeconds() - cpuBefore;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    qInfo("after the sensor vanished: %.2f s of CPU in %.2f s", cpu, seconds);
    // Guards against a read-error spin at 100 % of a core, not a performance target.
    QVERIFY2(cpu < 0.5 * seconds, qPrintable(QStringLiteral("%1 s CPU").arg(cpu)));

    QVERIFY(!w.portOpen());
    // The next poll found the port closed, said so once and stalled the cycle.
    QCOMPARE(w.messageTexts(), QStringList{kPortClosed});
    QCOMPARE(w.frontImage(), QStringLiteral("imgNotConnected"));
    QVERIFY(!f.LinkReady);
    QVERIFY(f.Timer2->isTicking());
    const QString polls = f.lblCounter->text();
    QTest::qWait(300);
    QCOMPARE(f.lblCounter->text(), polls); // stalled ticks do not poll

    // The window still answers the operator.
    w.onMessage = nullptr;
    w.click(f.cmdStopOnce);
    w.click(f.comDoOnce);
    QCOMPARE(w.messageTexts(), (QStringList{kPortClosed, kPortClosed}));
}

// The cable pulled and plugged in again: the port is gone until the device is back, and then
// 打开串口 opens it again through the same name.
void TestFaults::openPortAfterSensorReturns() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKV"));
    m_live = std::make_unique<LiveWindow>();
    LiveWindow& w = *m_live;
    QVERIFY(w.create({QStringLiteral("--steady"), QStringLiteral("--link"), link}));
    qputenv("KV4627S_COM1", link.toLocal8Bit());
    QVERIFY(w.loadAndShow());
    FrmMain& f = w.f();
    QVERIFY(w.portOpen());
    w.click(f.comDoOnce);
    QTRY_COMPARE_WITH_TIMEOUT(w.rows(), kSteadyRows, 10000);

    QCOMPARE(w.sensor.command(QStringLiteral("vanish")), QStringLiteral("ok vanish"));
    QTRY_VERIFY_WITH_TIMEOUT(!w.portOpen(), 10000);
    w.click(f.cmdCom);
    QCOMPARE(w.messageTexts(), QStringList{QStringLiteral("串口已打开或被占用！")});
    QCOMPARE(w.frontImage(), QStringLiteral("imgNotConnected"));
    QVERIFY(!w.portOpen());

    QVERIFY(w.sensor.command(QStringLiteral("return")).startsWith(QStringLiteral("ok return /")));
    w.click(f.cmdCom);
    QCOMPARE(w.messages.size(), 1);
    QVERIFY(w.portOpen());
    QCOMPARE(w.frontImage(), QStringLiteral("imgConnected"));
    markRows();
    w.click(f.comDoOnce);
    QTRY_COMPARE_WITH_TIMEOUT(w.rows(), kSteadyRows, 10000);
    QCOMPARE(f.txtState->toPlainText(), kSteadyReplyText);
    QCOMPARE(w.messages.size(), 1);
}

void TestFaults::flood_data() {
    QTest::addColumn<bool>("polling");
    QTest::newRow("idle") << false;
    QTest::newRow("cyclic polling at 100 ms") << true;
}

void TestFaults::flood() {
    QFETCH(bool, polling);
    LiveWindow& w = start({QStringLiteral("--steady"), QStringLiteral("--seed"), QStringLiteral("4627")});
    FrmMain& f = w.f();

    const qint64 rssBefore = ProcStatusKb("VmRSS");
    const qint64 peakBefore = ProcStatusKb("VmHWM");
    QVERIFY(rssBefore > 0 && peakBefore > 0);

    w.type(f.txtTimerSet, QStringLiteral("100"));
    if (polling)
        w.click(f.cmdOneM);
    QCOMPARE(w.sensor.command(QStringLiteral("flood 1048576")), QStringLiteral("ok flood 1048576"));
    if (polling) {
        QTest::qWait(2000);
        w.click(f.cmdStopOnce);
    }
    // The flood is over once no event has come for a while.
    QVERIFY(WaitUntilQuiet(f.lblErrCounter, 1500, 120000));

    // Noise arriving while the receive event empties the input must not be taken for a
    // vanished device: QSerialPort reports a read error when a pending read notification
    // finds the input already flushed, and the line is fine all the same.
    QVERIFY2(w.portOpen(), qPrintable(w.port->lastError()));

    const qint64 rssAfter = ProcStatusKb("VmRSS");
    const qint64 peakAfter = ProcStatusKb("VmHWM");
    qInfo("1 MB flood (%s): %s events; VmRSS %lld -> %lld kB, VmHWM %lld -> %lld kB",
          polling ? "polling" : "idle", qPrintable(f.lblErrCounter->text()), rssBefore, rssAfter,
          peakBefore, peakAfter);
    QVERIFY2(peakAfter - peakBefore < kMemoryGrowthLimitKb,
             qPrintable(QStringLiteral("peak grew by %1 kB").arg(peakAfter - peakBefore)));
    QVERIFY(f.lblErrCounter->text().toInt() > 0);

    // A click is handled at once, even if the counters hold the poll back.
    const QString counted = f.lblCounter->text();
    QElapsedTimer clickTime;
    clickTime.start();
    w.click(f.comDoOnce);
    QTRY_VERIFY_WITH_TIMEOUT(f.lblCounter->text() != counted, 10000);
    qInfo("click handled in %lld ms after the flood", clickTime.elapsed());

    // Cyclic polling, which restarts both counters, reads the sensor properly again.
    markRows();
    w.click(f.cmdOneM);
    QTRY_COMPARE_WITH_TIMEOUT(w.rows(), kSteadyRows, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(f.txtState->toPlainText(), kSteadyReplyText, 10000);
    w.click(f.cmdStopOnce);
    QVERIFY(w.messages.isEmpty());
}

void TestFaults::portHeldByAnotherProgram() {
    m_live = std::make_unique<LiveWindow>();
    LiveWindow& w = *m_live;
    QVERIFY(w.create({QStringLiteral("--steady")}));
    FrmMain& f = w.f();

    QSerialPort holder;
    holder.setPortName(w.sensor.port());
    QVERIFY2(holder.open(QIODevice::ReadWrite), qPrintable(holder.errorString()));

    // Start-up skips the failed open silently.
    QVERIFY(w.loadAndShow());
    QVERIFY(!w.portOpen());
    QVERIFY(w.messages.isEmpty());
    QVERIFY(f.LinkReady);

    w.click(f.cmdCom);
    QCOMPARE(w.messages.size(), 1);
    QCOMPARE(w.messages[0].text, QStringLiteral("串口已打开或被占用！"));
    QCOMPARE(w.messages[0].kind, MessageKind::OpenFailed);
    QCOMPARE(w.frontImage(), QStringLiteral("imgNotConnected"));
    QVERIFY(!w.portOpen());

    // A poll now reports the closed port.
    w.click(f.comDoOnce);
    QCOMPARE(w.messages.size(), 2);
    QCOMPARE(w.messages[1].text, kPortClosed);

    // Once the other program lets go, the same button opens the port and polls work.
    holder.close();
    w.click(f.cmdCom);
    QCOMPARE(w.messages.size(), 2);
    QVERIFY(w.portOpen());
    QCOMPARE(w.frontImage(), QStringLiteral("imgConnected"));
    QCOMPARE(w.lineBaud(), std::optional<int>(9600));
    w.click(f.comDoOnce);
    QTRY_COMPARE_WITH_TIMEOUT(w.rows(), kSteadyRows, 10000);
    QCOMPARE(w.messages.size(), 2);
}

void TestFaults::badReplies_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("txLine");    // what the sensor sends back
    QTest::addColumn<QString>("shown");     // txtState after the reply; empty: no event
    QTest::addColumn<QStringList>("rows");  // value rows after the reply

    const QStringList untouched(5, kMarker);
    // Late: the receive event waits for the 15 bytes however long they take, and nothing
    // else is asked of the sensor meanwhile.
    QTest::newRow("late 300 ms: decoded when it comes")
        << "late 300" << QStringLiteral("tx") + kSteadyReplyText << kSteadyReplyText << kSteadyRows;
    // The CRC is not checked: both CRC bytes inverted (BC 41 -> 43 BE), the same values.
    QTest::newRow("bad CRC: shown and decoded")
        << "bad-crc" << "tx 01 03 0A 09 C4 17 70 00 00 00 00 25 80 43 BE"
        << " 01 03 0A 09 C4 17 70 00 00 00 00 25 80 43 BE" << kSteadyRows;
    // Nine bytes never reach the poll's threshold of 15: no event, nothing shown or decoded.
    QTest::newRow("truncated to 9: below the threshold, nothing")
        << "truncate 9" << "tx 01 03 0A 09 C4 17 70 00 00" << QString() << untouched;
    // The echo is the 8-byte Modbus frame (the trailing zero is no part of it): below 15.
    QTest::newRow("echo of the request: below the threshold, nothing")
        << "echo" << "tx 01 03 00 00 00 05 85 C9" << QString() << untouched;
}

void TestFaults::badReplies() {
    QFETCH(QString, fault);
    QFETCH(QString, txLine);
    QFETCH(QString, shown);
    QFETCH(QStringList, rows);

    LiveWindow& w = start();
    FrmMain& f = w.f();
    QCOMPARE(w.sensor.command(QStringLiteral("fault ") + fault), QStringLiteral("ok fault ") + fault);
    markRows();

    w.click(f.comDoOnce);
    QTRY_COMPARE_WITH_TIMEOUT(w.sensor.txLines(), QStringList{txLine}, 10000);
    if (shown.isEmpty()) {
        QTest::qWait(500); // time enough for an event that must not come
        QCOMPARE(f.lblErrCounter->text(), QStringLiteral("0"));
        QCOMPARE(f.txtState->toPlainText(), QString());
        QCOMPARE(w.frontImage(), QStringLiteral("ImgYellow")); // still waiting for the reply
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(f.txtState->toPlainText(), shown, 10000);
        QCOMPARE(f.lblErrCounter->text(), QStringLiteral("1"));
        QCOMPARE(w.frontImage(), QStringLiteral("imgConnected"));
    }
    QCOMPARE(w.rows(), rows);

    // The next poll's input reset throws away whatever the bad reply left waiting, so its
    // own reply is read alone and in full.
    QCOMPARE(w.sensor.command(QStringLiteral("fault none")), QStringLiteral("ok fault none"));
    markRows();
    const QString eventsBefore = f.lblErrCounter->text();
    w.click(f.comDoOnce);
    QTRY_COMPARE_WITH_TIMEOUT(w.rows(), kSteadyRows, 10000);
    QCOMPARE(f.txtState->toPlainText(), kSteadyReplyText);
    QCOMPARE(f.lblErrCounter->text().toInt(), eventsBefore.toInt() + 1);
    QVERIFY(w.messages.isEmpty());
}

void TestFaults::noiseBeforeReply() {
    LiveWindow& w = start({QStringLiteral("--steady"), QStringLiteral("--seed"), QStringLiteral("4627")});
    FrmMain& f = w.f();
    QCOMPARE(w.sensor.command(QStringLiteral("fault noise 3")), QStringLiteral("ok fault noise 3"));
    markRows();

    w.click(f.comDoOnce);
    QTRY_COMPARE_WITH_TIMEOUT(w.sensor.txLines().size(), 1, 10000);
    const QByteArray sent = BytesOfText(w.sensor.txLines().constFirst().mid(3));
    QCOMPARE(sent.size(), 18);
    QCOMPARE(sent.mid(3), BytesOfText(kSteadyReplyText));

    // The event comes once 15 of the 18 bytes wait and takes what is there by then: the
    // three noise bytes and the start of the reply, at least 15 bytes. What arrives after
    // stays below the threshold and raises nothing.
    QTRY_VERIFY_WITH_TIMEOUT(f.lblErrCounter->text().toInt() >= 1, 10000);
    QTest::qWait(300);
    const QByteArray shown = BytesOfText(f.txtState->toPlainText());
    QVERIFY2(shown.size() >= 15 && sent.startsWith(shown), qPrintable(f.txtState->toPlainText()));
    // The bytes after the threshold arrive while the receive event empties the input; the
    // port stays open all the same (see flood), and there is one receive event.
    QVERIFY2(w.portOpen(), qPrintable(w.port->lastError()));
    QCOMPARE(f.lblErrCounter->text(), QStringLiteral("1"));

    // Decoded from the start of the received bytes: the third noise byte is taken as the
    // byte count c, and the registers begin with the reply's own first bytes: 01 03 (259,
    // 2.59), 0A 09 (2569, 25.69), C4 17 (50199 > 32768, so -15337, -153.37), 70 00 (28672,
    // 286.72), 00 00 (baud-rate row, 0). Only c div 2 registers are read.
    const QStringList registerTexts{QStringLiteral("2.59"), QStringLiteral("25.69"),
                                    QStringLiteral("-153.37"), QStringLiteral("286.72"),
                                    QStringLiteral("0")};
    const int count = static_cast<quint8>(sent[2]) / 2;
    QStringList expected;
    for (int row = 0; row < 5; ++row)
        expected << (row < count ? registerTexts[row] : kMarker);
    QCOMPARE(w.rows(), expected);
    QCOMPARE(w.frontImage(), QStringLiteral("imgConnected"));
    QVERIFY(w.messages.isEmpty());
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
