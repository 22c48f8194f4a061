// The Windows build of the whole window on QSerialPort's Windows backend, run under Wine with
// COM1 and COM12 mapped to the simulated sensor's pseudo-terminal (run-windows-endtoend.sh
// starts the sensor, maps the ports and runs this). The sensor answers at address 7 and
// logs what it receives to a file whose Windows path is in KV_SIM_LOG.
//
// One operator's session, in order: start-up opens COM1, the address query, a poll, COM12
// picked and polled, a calibration write answered and the poll after it, then the cable
// pulled while polling cyclically.
//
// Not here, as Wine cannot show it: a port held by another program (Wine lets a second
// handle open a serial port that the first opened for itself alone).
#include "serial/qtcommcontrol.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/operatorsession.h"
#include "tests/windows_endtoend/sensorcommands.h"
#include "window/frmmain.h"
#include "window/mainwindow.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QString kSteadyPollTo7 = QStringLiteral("07 03 00 00 00 05 85 AF 00 ");
constexpr int kReplyLimitMs = 20000; // Wine looks at the line every 10 ms, on a loaded machine

const QString kPortClosed = QStringLiteral("打开串口出错，请确定串口是否已被占用");

} // namespace

class TestWindowsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startupOpensCom1();
    void addressQueryIsAnswered();
    void pollShowsTheSensorsValues();
    void pickedCom12IsPolled();
    void calibrationWriteIsAnswered();
    void pollAfterTheWriteReadsTheOffset();
    void lineVanishesWhilePolling();

private:
    QStringList simReceived() const;
    QStringList simSent() const;
    QStringList simLogLines(const char* prefix) const;
    bool repliesHaveGone(int replies) const;
    FrmMain& f() { return m_window->form(); }

    std::unique_ptr<QtCommControl> m_port;
    std::unique_ptr<MainWindow> m_window;
    MessageRecorder m_messages;
    QList<int> m_commEvents;
    SensorCommands m_sensor;
};

void TestWindowsEndToEnd::initTestCase() {
    if (qEnvironmentVariableIsEmpty("KV_SIM_LOG"))
        QSKIP("needs the simulated sensor behind COM1: run it through run-windows-endtoend.sh");
    m_port = std::make_unique<QtCommControl>();
    m_window = std::make_unique<MainWindow>(*m_port);
    m_messages.recordMessagesOf(f());
    connect(m_port.get(), &CommControl::onComm, this,
            [this] { m_commEvents.append(m_port->commEvent().value_or(-1)); });
    m_window->load();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestWindowsEndToEnd::cleanupTestCase() {
    m_window.reset();
    m_port.reset();
}

void TestWindowsEndToEnd::startupOpensCom1() {
    QCOMPARE(f().Combo1->currentText(), QStringLiteral("COM1"));
    QVERIFY(m_port->portOpen().value_or(false));
    QVERIFY(f().LinkReady);
    QVERIFY(m_messages.messages.isEmpty());
}

void TestWindowsEndToEnd::addressQueryIsAnswered() {
    QTest::mouseClick(f().cmdReadAdd, Qt::LeftButton);
    QCOMPARE(f().txtCommand->toPlainText(), QStringLiteral("FA 03 00 00 00 01 91 81 "));
    QTRY_COMPARE_WITH_TIMEOUT(f().txtStationID->text(), QStringLiteral("7"), kReplyLimitMs);
    QCOMPARE(f().txtSetID[0]->text(), QStringLiteral("7"));
    QVERIFY(f().txtState->toPlainText().startsWith(QLatin1String(" 07 03 02 00 07")));
    QTRY_VERIFY_WITH_TIMEOUT(simReceived().contains(QStringLiteral("rx FA 03 00 00 00 01 91 81")),
                             kReplyLimitMs);
}

void TestWindowsEndToEnd::pollShowsTheSensorsValues() {
    QVERIFY(repliesHaveGone(1)); // the address reply's last bytes come after its event
    const QString eventsBefore = f().lblErrCounter->text();
    QTest::mouseClick(f().comDoOnce, Qt::LeftButton);
    QCOMPARE(f().txtCommand->toPlainText(), kSteadyPollTo7);
    QTRY_COMPARE_WITH_TIMEOUT(RowTexts(f()), kSteadyRows, kReplyLimitMs);
    QCOMPARE(f().txtState->toPlainText(),
             QStringLiteral(" 07 03 0A 09 C4 17 70 00 00 00 00 25 80 B5 87"));
    // One receive event for the whole reply, however Windows hands the bytes over.
    QCOMPARE(f().lblErrCounter->text().toInt(), eventsBefore.toInt() + 1);
    QCOMPARE(FrontImageName(f()), QStringLiteral("imgConnected"));
    QTRY_VERIFY_WITH_TIMEOUT(
        simReceived().contains(QStringLiteral("rx 07 03 00 00 00 05 85 AF 00")), kReplyLimitMs);
    QVERIFY(m_messages.messages.isEmpty());
}

void TestWindowsEndToEnd::pickedCom12IsPolled() {
    QVERIFY(repliesHaveGone(2));
    const int com12 = f().Combo1->findText(QStringLiteral("COM12"));
    QVERIFY(com12 >= 0);
    f().Combo1->setCurrentIndex(com12);
    emit f().Combo1->activated(com12); // as the operator's pick in the list
    QVERIFY(m_port->portOpen().value_or(false));
    QVERIFY(m_messages.messages.isEmpty());

    for (QLineEdit* row : f().txtValue)
        row->clear();
    QTest::mouseClick(f().comDoOnce, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f().txtValue[1]->text(), QStringLiteral("60.00"), kReplyLimitMs);
    QCOMPARE(f().txtValue[0]->text(), QStringLiteral("25.00"));
    QCOMPARE(FrontImageName(f()), QStringLiteral("imgConnected"));
}

void TestWindowsEndToEnd::calibrationWriteIsAnswered() {
    QVERIFY(repliesHaveGone(3));
    TypeOver(f().txtValue[2], QStringLiteral("1.5"));
    QTest::mouseClick(f().cmdSet[0], Qt::LeftButton);
    // 1.5 × 100 = 150 = 00 96 into register 0A00 of device 250.
    QCOMPARE(f().txtCommand->toPlainText(), QStringLiteral("FA 06 0A 00 00 96 1F F7 "));
    QTRY_VERIFY_WITH_TIMEOUT(simReceived().contains(QStringLiteral("rx FA 06 0A 00 00 96 1F F7")),
                             kReplyLimitMs);
    // The sensor answers from its own address 7; six of the eight bytes raise the event.
    QTRY_VERIFY_WITH_TIMEOUT(
        f().txtState->toPlainText().startsWith(QLatin1String(" 07 06 0A 00 00 96")), kReplyLimitMs);
    QCOMPARE(f().txtStationID->text(), QStringLiteral("7"));
    QVERIFY(m_messages.messages.isEmpty());
}

// The write's reply has eight bytes and raises its event at six: the last two come after it,
// and the poll's input reset meets them.
void TestWindowsEndToEnd::pollAfterTheWriteReadsTheOffset() {
    QVERIFY(repliesHaveGone(4));
    // The write's reply counted as an event: polls stay silent until their count catches up.
    for (int click = 0; click < 3 && f().txtCommand->toPlainText() != kSteadyPollTo7; ++click)
        QTest::mouseClick(f().comDoOnce, Qt::LeftButton);
    QCOMPARE(f().txtCommand->toPlainText(), kSteadyPollTo7);
    const QString pollRx = QStringLiteral("rx ") + kSteadyPollTo7.trimmed();
    QTRY_COMPARE_WITH_TIMEOUT(simReceived().count(pollRx), 3, kReplyLimitMs);
    QVERIFY(repliesHaveGone(5));
    // The sensor adds the new offset to the temperature it reports.
    QTRY_COMPARE_WITH_TIMEOUT(
        RowTexts(f()),
        (QStringList{QStringLiteral("26.50"), QStringLiteral("60.00"), QStringLiteral("1.50"),
                     QStringLiteral("0.00"), QStringLiteral("9600")}),
        kReplyLimitMs);
    QVERIFY(m_messages.messages.isEmpty());
}

// The cable pulled while the tool polls cyclically: the port is lost once, the next tick finds
// it closed and says so once, the cycle stalls, and the window still answers.
void TestWindowsEndToEnd::lineVanishesWhilePolling() {
    QVERIFY(m_sensor.available());
    const qsizetype messagesBefore = m_messages.messages.size();
    TypeOver(f().txtTimerSet, QStringLiteral("100"));
    QTest::mouseClick(f().cmdOneM, Qt::LeftButton);
    const qsizetype requestsBefore = simReceived().size();
    QTRY_VERIFY_WITH_TIMEOUT(simReceived().size() >= requestsBefore + 3, kReplyLimitMs);

    QVERIFY(m_sensor.send(QStringLiteral("vanish")));
    QTRY_VERIFY_WITH_TIMEOUT(!m_port->portOpen().value_or(true), kReplyLimitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_messages.messages.size(), messagesBefore + 1, kReplyLimitMs);
    QCOMPARE(m_messages.messages.last().text, kPortClosed);
    QCOMPARE(m_commEvents.count(CommControl::kCommEventDeviceLost), 1);
    QCOMPARE(FrontImageName(f()), QStringLiteral("imgNotConnected"));
    const QString polls = f().lblCounter->text();
    QTest::qWait(1000); // ten ticks: no further box, no poll
    QCOMPARE(m_messages.messages.size(), messagesBefore + 1);
    QCOMPARE(f().lblCounter->text(), polls);
    QCOMPARE(m_commEvents.count(CommControl::kCommEventDeviceLost), 1);

    QTest::mouseClick(f().cmdStopOnce, Qt::LeftButton);
    QTest::mouseClick(f().comDoOnce, Qt::LeftButton);
    QCOMPARE(m_messages.messages.size(), messagesBefore + 2);
    QCOMPARE(m_messages.messages.last().text, kPortClosed);
}

QStringList TestWindowsEndToEnd::simReceived() const {
    return simLogLines("rx ");
}

// The replies the sensor has put on the line to the last byte: it logs each once it has gone.
QStringList TestWindowsEndToEnd::simSent() const {
    return simLogLines("tx ");
}

// Waited for before the next request: its input reset would otherwise race the last bytes of
// a reply whose receive event came before them.
bool TestWindowsEndToEnd::repliesHaveGone(int replies) const {
    return QTest::qWaitFor([&] { return simSent().size() >= replies; }, kReplyLimitMs);
}

QStringList TestWindowsEndToEnd::simLogLines(const char* prefix) const {
    QFile log(qEnvironmentVariable("KV_SIM_LOG"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.startsWith(prefix))
            lines.append(QString::fromLatin1(line.trimmed()));
    }
    return lines;
}

QTEST_MAIN(TestWindowsEndToEnd)
#include "tst_windowsendtoend.moc"
