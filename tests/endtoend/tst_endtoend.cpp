// The whole tool against the simulated sensor over a real pseudo-terminal: start-up,
// single and cyclic polls, parameter writes, the address read, a baud-rate change and
// hostile input, driven through the window's own widgets.

#include "tests/endtoend/livewindow.h"

#include <QComboBox>
#include <QSignalSpy>

using namespace live;

namespace {

QLineEdit* FieldNamed(FrmMain& f, const QString& name) {
    if (name == QLatin1String("txtStationID"))
        return f.txtStationID;
    if (name == QLatin1String("txtFunID"))
        return f.txtFunID;
    if (name == QLatin1String("txtStartID"))
        return f.txtStartID;
    if (name == QLatin1String("txtDataLength"))
        return f.txtDataLength;
    if (name.startsWith(QLatin1String("txtValue")))
        return f.txtValue[static_cast<std::size_t>(name.mid(8).toInt())];
    return nullptr;
}

QPushButton* ButtonNamed(FrmMain& f, const QString& name) {
    if (name == QLatin1String("comDoOnce"))
        return f.comDoOnce;
    if (name.startsWith(QLatin1String("cmdSet")))
        return f.cmdSet[static_cast<std::size_t>(name.mid(6).toInt())];
    return nullptr;
}

} // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void startupOpensCom1();
    void bytesBeforeAnyRequestAreShownAndCounted();
    void singlePoll();
    void cyclicPolling();
    void calibrationWriteChangesNextPoll();
    void addressReadRedirectsPolls();
    void writeWhileSensorSilent();
    void baudRateChangeReopensPort();
    void hostileInput_data();
    void hostileInput();

private:
    std::unique_ptr<LiveWindow> m_live;
    LiveWindow& start(const QStringList& args = {QStringLiteral("--steady")});
};

LiveWindow& TestEndToEnd::start(const QStringList& args) {
    m_live = std::make_unique<LiveWindow>();
    if (!m_live->start(args))
        qFatal("could not start the simulated sensor and the window");
    return *m_live;
}

void TestEndToEnd::cleanup() {
    m_live.reset();
}

void TestEndToEnd::startupOpensCom1() {
    LiveWindow& w = start();
    FrmMain& f = w.f();

    QVERIFY(w.portOpen());
    QCOMPARE(f.Combo1->currentText(), QStringLiteral("COM1"));
    QCOMPARE(f.Combo2->currentText(), QStringLiteral("9600"));
    QCOMPARE(w.lineBaud(), std::optional<int>(9600));
    QVERIFY(f.LinkReady);
    QVERIFY(w.messages.isEmpty());
    // The sensor itself is untouched by start-up: nothing has been sent to it.
    QVERIFY(w.sensor.command(QStringLiteral("status")).startsWith(QLatin1String("ok status address 1")));
    QVERIFY(w.sensor.rxLines().isEmpty());
}

void TestEndToEnd::bytesBeforeAnyRequestAreShownAndCounted() {
    LiveWindow& w = start();
    FrmMain& f = w.f();
    f.imgNotConnected->raise(); // so the receive event's lamp change shows

    QCOMPARE(w.sensor.command(QStringLiteral("send 01 02 03")), QStringLiteral("ok send 3"));
    // Threshold 1 from start-up: the bytes raise the receive event; reply mode 0 shows them
    // and decodes nothing.
    QTRY_COMPARE_WITH_TIMEOUT(f.txtState->toPlainText(), QStringLiteral(" 01 02 03"), 10000);
    QCOMPARE(f.lblErrCounter->text(), QStringLiteral("1"));
    QCOMPARE(f.lblCounter->text(), QStringLiteral("0"));
    QCOMPARE(w.frontImage(), QStringLiteral("imgConnected"));
    QCOMPARE(w.rows(), QStringList(5, QStringLiteral("0")));
    QVERIFY(w.messages.isEmpty());
}

void TestEndToEnd::singlePoll() {
    LiveWindow& w = start();
    FrmMain& f = w.f();

    w.click(f.comDoOnce);
    QCOMPARE(f.txtCommand->toPlainText(), kStartupPollSent);
    QCOMPARE(f.lblCounter->text(), QStringLiteral("1"));

    QTRY_COMPARE_WITH_TIMEOUT(w.rows(), kSteadyRows, 10000);
    QCOMPARE(f.txtState->toPlainText(), kSteadyReplyText);
    QCOMPARE(f.lblErrCounter->text(), QStringLiteral("1")); // one event for the 15 bytes
    QCOMPARE(w.frontImage(), QStringLiteral("imgConnected"));
    // Exactly the nine request bytes went out, trailing zero included.
    QTRY_COMPARE_WITH_TIMEOUT(w.sensor.rxLines(), QStringList{kStartupPollRx}, 5000);
    QVERIFY(w.messages.isEmpty());
}

void TestEndToEnd::cyclicPolling() {
    LiveWindow& w = start();
    FrmMain& f = w.f();

    w.type(f.txtTimerSet, QStringLiteral("100"));
    w.click(f.cmdOneM);
    QCOMPARE(f.lblCounter->text(), QStringLiteral("1"));
    QCOMPARE(f.lblErrCounter->text(), QStringLiteral("1"));
    QTest::qWait(3000);
    w.click(f.cmdStopOnce);
    QVERIFY(!f.Timer2->isTicking());
    QTest::qWait(500); // the last reply comes in

    // Both counters started at 1: polls sent and events seen are what they added since.
    const int polls = f.lblCounter->text().toInt() - 1;
    const int events = f.lblErrCounter->text().toInt() - 1;
    qInfo("%d polls, %d replies in 3 s at 100 ms", polls, events);
    QVERIFY2(polls >= 10, qPrintable(QString::number(polls)));
    // A reply takes about 20 ms at 9600 baud, so each comes before the next tick; only a
    // tick delayed behind its reply on a starved machine may discard one.
    QVERIFY2(events <= polls && events >= polls - 2,
             qPrintable(QStringLiteral("%1 polls, %2 events").arg(polls).arg(events)));
    QCOMPARE(w.sensor.rxLines().size(), polls);
    for (const QString& line : w.sensor.rxLines())
        QCOMPARE(line, kStartupPollRx);
    QCOMPARE(w.rows(), kSteadyRows);
    QCOMPARE(f.txtState->toPlainText(), kSteadyReplyText);
    QVERIFY(w.messages.isEmpty());

    // Stopped means stopped.
    const QString counted = f.lblCounter->text();
    QTest::qWait(400);
    QCOMPARE(f.lblCounter->text(), counted);
}

// The replies to a write (8 bytes) and to the address query (7 bytes) are longer than their
// receive threshold of 6: paced byte by byte, the last bytes arrive just as the receive
// event empties the input, which must leave the port open.
const QStringList kPacedReplies{QStringLiteral("--steady")};

void TestEndToEnd::calibrationWriteChangesNextPoll() {
    LiveWindow& w = start(kPacedReplies);
    FrmMain& f = w.f();

    w.type(f.txtValue[2], QStringLiteral("1.5"));
    w.click(f.cmdSet[0]);
    // 1.5 × 100 = 150 = 00 96 into register 0A00 of device 250.
    const QByteArray write = WithCrc(QByteArray::fromHex("FA 06 0A 00 00 96"));
    QCOMPARE(f.txtCommand->toPlainText(), SentText(write));
    // The sensor answers from its own address 1; reply mode 6 takes that first byte as the
    // address. Six of the eight bytes raise the event, so the text shows six or more.
    QTRY_VERIFY_WITH_TIMEOUT(f.txtState->toPlainText().startsWith(QLatin1String(" 01 06 0A 00 00 96")), 10000);
    QCOMPARE(f.txtSetID[0]->text(), QStringLiteral("1"));
    QCOMPARE(f.txtStationID->text(), QStringLiteral("1"));
    QTest::qWait(100); // the last two bytes come in after the event has emptied the input
    QVERIFY(w.portOpen());
    QCOMPARE(f.lblErrCounter->text(), QStringLiteral("1"));
    QCOMPARE(w.sensor.rxLines(), QStringList{QStringLiteral("rx ") + Spaced(write)});

    // Event count 1, poll count 0 → 1: the poll is not held back and reads the new offset,
    // which the sensor also adds to the temperature it reports.
    w.click(f.comDoOnce);
    QCOMPARE(f.txtCommand->toPlainText(), kStartupPollSent);
    QTRY_COMPARE_WITH_TIMEOUT(w.f().txtValue[2]->text(), QStringLiteral("1.50"), 10000);
    QCOMPARE(w.rows(), (QStringList{QStringLiteral("26.50"), QStringLiteral("60.00"),
                                    QStringLiteral("1.50"), QStringLiteral("0.00"),
                                    QStringLiteral("9600")}));
    QVERIFY(w.messages.isEmpty());
}

void TestEndToEnd::addressReadRedirectsPolls() {
    LiveWindow& w = start(kPacedReplies + QStringList{QStringLiteral("--address"), QStringLiteral("7")});
    FrmMain& f = w.f();

    w.click(f.cmdReadAdd);
    QCOMPARE(f.txtCommand->toPlainText(), QStringLiteral("FA 03 00 00 00 01 91 81 "));
    QTRY_COMPARE_WITH_TIMEOUT(f.txtStationID->text(), QStringLiteral("7"), 10000);
    QCOMPARE(f.txtSetID[0]->text(), QStringLiteral("7"));
    QVERIFY(f.txtState->toPlainText().startsWith(QLatin1String(" 07 03 02 00 07")));

    w.click(f.comDoOnce);
    const QByteArray poll = WithCrc(QByteArray::fromHex("07 03 00 00 00 05")) + '\0';
    QCOMPARE(f.txtCommand->toPlainText(), SentText(poll));
    QTRY_COMPARE_WITH_TIMEOUT(w.rows(), kSteadyRows, 10000);
    QVERIFY(f.txtState->toPlainText().startsWith(QLatin1String(" 07 03 0A")));
    const QStringList rx = w.sensor.rxLines();
    QCOMPARE(rx.size(), 2);
    QCOMPARE(rx[1], QStringLiteral("rx ") + Spaced(poll));
    QVERIFY(w.messages.isEmpty());
}

void TestEndToEnd::writeWhileSensorSilent() {
    LiveWindow& w = start();
    FrmMain& f = w.f();
    QCOMPARE(w.sensor.command(QStringLiteral("fault silent")), QStringLiteral("ok fault silent"));

    w.type(f.txtValue[4], QStringLiteral("9600"));
    w.click(f.cmdSet[2]);
    const QByteArray write = QByteArray::fromHex("FA 06 0A 04 25 80 C5 68");
    QCOMPARE(f.txtCommand->toPlainText(), SentText(write));
    QTRY_COMPARE_WITH_TIMEOUT(w.sensor.rxLines(), QStringList{QStringLiteral("rx ") + Spaced(write)}, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(w.sensor.logLines().contains(QStringLiteral("-- fault silent: no reply")), 5000);
    QTest::qWait(300);
    QCOMPARE(f.txtState->toPlainText(), QString());
    QCOMPARE(f.lblErrCounter->text(), QStringLiteral("0"));
    QVERIFY(w.messages.isEmpty());
    QVERIFY(w.portOpen());

    // The window waits for nothing: the next poll goes out and is answered.
    QCOMPARE(w.sensor.command(QStringLiteral("fault none")), QStringLiteral("ok fault none"));
    for (QLineEdit* row : f.txtValue)
        row->clear();
    w.click(f.comDoOnce);
    QTRY_COMPARE_WITH_TIMEOUT(w.rows(), kSteadyRows, 10000);
    QCOMPARE(f.txtState->toPlainText(), kSteadyReplyText);
    QVERIFY(w.messages.isEmpty());
}

void TestEndToEnd::baudRateChangeReopensPort() {
    // A sensor that answers at whatever rate the port is set to: the test is of the port.
    LiveWindow& w = start({QStringLiteral("--steady"), QStringLiteral("--any-rate")});
    FrmMain& f = w.f();

    // The operator steps the list from 9600 to 19200 with the keyboard, which picks it.
    f.Combo2->setFocus();
    QSignalSpy activated(f.Combo2, &QComboBox::activated);
    QTest::keyClick(f.Combo2, Qt::Key_Down);
    QCOMPARE(activated.size(), 1);
    QCOMPARE(f.Combo2->currentText(), QStringLiteral("19200"));
    QCOMPARE(f.CommRate, std::int16_t(19200));
    QVERIFY(w.portOpen());
    QCOMPARE(w.lineBaud(), std::optional<int>(19200));

    // The sensor paces its reply at the rate the line is set to, and the poll still works.
    w.click(f.comDoOnce);
    QTRY_COMPARE_WITH_TIMEOUT(w.rows(), kSteadyRows, 10000);
    QCOMPARE(f.txtState->toPlainText(), kSteadyReplyText);
    QVERIFY(w.messages.isEmpty());
}

void TestEndToEnd::hostileInput_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");  // empty: none
    QTest::addColumn<QByteArray>("onWire"); // empty: nothing sent

    const QString noMessage;
    QTest::newRow("station 300 goes out as 00")
        << "txtStationID" << "300" << "comDoOnce" << noMessage
        << WithCrc(QByteArray::fromHex("00 03 00 00 00 05")) + '\0';
    QTest::newRow("station ' 2.9 ' goes out as 02")
        << "txtStationID" << " 2.9 " << "comDoOnce" << noMessage
        << WithCrc(QByteArray::fromHex("02 03 00 00 00 05")) + '\0';
    QTest::newRow("count 9: the register-count range message, nothing sent")
        << "txtDataLength" << "9" << "comDoOnce"
        << QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-8!") << QByteArray();
    // Beyond every floating-point range: the number parser refuses it, so it is no number.
    QTest::newRow("value 1e400: the not-a-number message, nothing sent")
        << "txtValue2" << "1e400" << "cmdSet0"
        << QStringLiteral("你输入的值有误，请输入0-9的数据，不能含字母！") << QByteArray();
    // A number, but beyond single precision: out of range.
    QTest::newRow("value 1e39: the offset range message, nothing sent")
        << "txtValue2" << "1e39" << "cmdSet0"
        << QStringLiteral("你输入的值有误，正确的值范围为-10到10!") << QByteArray();
    QTest::newRow("baud 1e39: the baud-rate message, nothing sent")
        << "txtValue4" << "1e39" << "cmdSet2"
        << QStringLiteral("你输入的值有误，正确的值范围为2400,4800,9600或19200!") << QByteArray();
}

void TestEndToEnd::hostileInput() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, button);
    QFETCH(QString, message);
    QFETCH(QByteArray, onWire);

    LiveWindow& w = start();
    FrmMain& f = w.f();
    QLineEdit* edit = FieldNamed(f, field);
    QPushButton* press = ButtonNamed(f, button);
    QVERIFY(edit && press);
    const QString before = edit->text();

    w.type(edit, text);
    QCOMPARE(edit->text(), text);
    w.click(press);
    QCOMPARE(w.messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!onWire.isEmpty()) {
        QCOMPARE(f.txtCommand->toPlainText(), SentText(onWire));
        // The sensor logs one burst per gap in the line: let this one end first.
        QTRY_COMPARE_WITH_TIMEOUT(w.sensor.rxLines(), QStringList{QStringLiteral("rx ") + Spaced(onWire)}, 10000);
    }

    // A known poll afterwards marks the end: whatever reached the sensor before it is what
    // the hostile input sent.
    w.type(edit, before);
    w.click(f.comDoOnce);
    QTRY_VERIFY_WITH_TIMEOUT(w.sensor.rxLines().contains(kStartupPollRx), 10000);
    QStringList expected;
    if (!onWire.isEmpty())
        expected << QStringLiteral("rx ") + Spaced(onWire);
    expected << kStartupPollRx;
    QCOMPARE(w.sensor.rxLines(), expected);
    QCOMPARE(w.messages.size(), message.isEmpty() ? 0 : 1);
}

QTEST_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
