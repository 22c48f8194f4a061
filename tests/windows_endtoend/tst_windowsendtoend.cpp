// The Windows build of the whole window on QSerialPort's Windows backend, run under Wine with
// COM1 and COM12 mapped to the simulated sensor's pseudo-terminal (run-windows-endtoend.sh
// starts the sensor, maps the ports and runs this). The sensor answers at address 7 and
// logs what it receives to a file whose Windows path is in KV_SIM_LOG.
//
// One operator's session, in order: start-up opens COM1, the address query, a poll, COM12
// picked and polled, then a calibration write answered.
//
// Not here, as Wine cannot show them: a port held by another program (Wine lets a second
// handle open a serial port that the first opened for itself alone), and a poll right after
// a write whose reply's last bytes come after its receive event (under Wine the port hears
// nothing more until it is reopened; on Linux the same session passes).
#include "serial/qtcommcontrol.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/operatorsession.h"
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

private:
    QStringList simReceived() const;
    FrmMain& f() { return m_window->form(); }

    std::unique_ptr<QtCommControl> m_port;
    std::unique_ptr<MainWindow> m_window;
    MessageRecorder m_messages;
};

void TestWindowsEndToEnd::initTestCase() {
    if (qEnvironmentVariableIsEmpty("KV_SIM_LOG"))
        QSKIP("needs the simulated sensor behind COM1: run it through run-windows-endtoend.sh");
    m_port = std::make_unique<QtCommControl>();
    m_window = std::make_unique<MainWindow>(*m_port);
    m_messages.recordMessagesOf(f());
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
    QTRY_VERIFY_WITH_TIMEOUT(simReceived().contains(QStringLiteral("rx FA 03 00 00 00 01 91 81")), kReplyLimitMs);
}

void TestWindowsEndToEnd::pollShowsTheSensorsValues() {
    QTest::qWait(200); // the address reply's last bytes come after its event
    const QString eventsBefore = f().lblErrCounter->text();
    QTest::mouseClick(f().comDoOnce, Qt::LeftButton);
    QCOMPARE(f().txtCommand->toPlainText(), kSteadyPollTo7);
    QTRY_COMPARE_WITH_TIMEOUT(RowTexts(f()), kSteadyRows, kReplyLimitMs);
    QCOMPARE(f().txtState->toPlainText(), QStringLiteral(" 07 03 0A 09 C4 17 70 00 00 00 00 25 80 B5 87"));
    // One receive event for the whole reply, however Windows hands the bytes over.
    QCOMPARE(f().lblErrCounter->text().toInt(), eventsBefore.toInt() + 1);
    QCOMPARE(FrontImageName(f()), QStringLiteral("imgConnected"));
    QTRY_VERIFY_WITH_TIMEOUT(simReceived().contains(QStringLiteral("rx 07 03 00 00 00 05 85 AF 00")), kReplyLimitMs);
    QVERIFY(m_messages.messages.isEmpty());
}

void TestWindowsEndToEnd::pickedCom12IsPolled() {
    QTest::qWait(200);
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
    QTest::qWait(200);
    TypeOver(f().txtValue[2], QStringLiteral("1.5"));
    QTest::mouseClick(f().cmdSet[0], Qt::LeftButton);
    // 1.5 × 100 = 150 = 00 96 into register 0A00 of device 250.
    QCOMPARE(f().txtCommand->toPlainText(), QStringLiteral("FA 06 0A 00 00 96 1F F7 "));
    QTRY_VERIFY_WITH_TIMEOUT(simReceived().contains(QStringLiteral("rx FA 06 0A 00 00 96 1F F7")), kReplyLimitMs);
    // The sensor answers from its own address 7; six of the eight bytes raise the event.
    QTRY_VERIFY_WITH_TIMEOUT(f().txtState->toPlainText().startsWith(QLatin1String(" 07 06 0A 00 00 96")), kReplyLimitMs);
    QCOMPARE(f().txtStationID->text(), QStringLiteral("7"));
    QVERIFY(m_messages.messages.isEmpty());
}

QStringList TestWindowsEndToEnd::simReceived() const {
    QFile log(qEnvironmentVariable("KV_SIM_LOG"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList received;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.startsWith("rx "))
            received.append(QString::fromLatin1(line.trimmed()));
    }
    return received;
}

QTEST_MAIN(TestWindowsEndToEnd)
#include "tst_windowsendtoend.moc"
