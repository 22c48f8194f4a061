// The Windows build of the whole window on QSerialPort's Windows backend, run under Wine with
// COM1 and COM12 mapped to the simulated sensor's pseudo-terminal (run-windows-endtoend.sh
// starts the sensor, maps the ports and runs this). The sensor answers at address 7 and
// logs what it receives to a file whose Windows path is in KV_SIM_LOG.
//
// One operator's session, in order: start-up opens COM1, the address query, a poll, a
// calibration write and the poll that reads it back, COM12 picked and polled, then COM12
// taken by another program while the tool had it closed.
#include "serial/qtcommcontrol.h"
#include "tests/support/messagerecorder.h"
#include "window/frmmain.h"
#include "window/mainwindow.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSerialPort>
#include <QTest>

#include <memory>

namespace {

const QString kSteadyPollTo7 = QStringLiteral("07 03 00 00 00 05 85 AF 00 ");
const QStringList kSteadyRows{QStringLiteral("25.00"), QStringLiteral("60.00"), QStringLiteral("0.00"),
                              QStringLiteral("0.00"), QStringLiteral("9600")};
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
    void calibrationWriteIsReadBack();
    void pickedCom12IsPolled();
    void portHeldByAnotherProgram();

private:
    QStringList simReceived() const;
    QStringList rows() const;
    void type(QLineEdit* field, const QString& text);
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
    QTRY_COMPARE_WITH_TIMEOUT(rows(), kSteadyRows, kReplyLimitMs);
    QCOMPARE(f().txtState->toPlainText(), QStringLiteral(" 07 03 0A 09 C4 17 70 00 00 00 00 25 80 B5 87"));
    // One receive event for the whole reply, however Windows hands the bytes over.
    QCOMPARE(f().lblErrCounter->text().toInt(), eventsBefore.toInt() + 1);
    QCOMPARE(FrontImageName(f()), QStringLiteral("imgConnected"));
    QTRY_VERIFY_WITH_TIMEOUT(simReceived().contains(QStringLiteral("rx 07 03 00 00 00 05 85 AF 00")), kReplyLimitMs);
    QVERIFY(m_messages.messages.isEmpty());
}

void TestWindowsEndToEnd::calibrationWriteIsReadBack() {
    type(f().txtValue[2], QStringLiteral("1.5"));
    QTest::mouseClick(f().cmdSet[0], Qt::LeftButton);
    // 1.5 × 100 = 150 = 00 96 into register 0A00 of device 250.
    QCOMPARE(f().txtCommand->toPlainText(), QStringLiteral("FA 06 0A 00 00 96 1F F7 "));
    QTRY_VERIFY_WITH_TIMEOUT(f().txtState->toPlainText().startsWith(QLatin1String(" 07 06 0A 00 00 96")), kReplyLimitMs);
    QTRY_VERIFY_WITH_TIMEOUT(simReceived().contains(QStringLiteral("rx FA 06 0A 00 00 96 1F F7")), kReplyLimitMs);

    QTest::qWait(200);
    QTest::mouseClick(f().comDoOnce, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f().txtValue[0]->text(), QStringLiteral("26.50"), kReplyLimitMs);
    QCOMPARE(f().txtValue[2]->text(), QStringLiteral("1.50"));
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
    QCOMPARE(f().txtValue[2]->text(), QStringLiteral("1.50"));
    QCOMPARE(FrontImageName(f()), QStringLiteral("imgConnected"));
}

void TestWindowsEndToEnd::portHeldByAnotherProgram() {
    QTest::mouseClick(f().Command1, Qt::LeftButton);
    QVERIFY(!m_port->portOpen().value_or(true));
    QSerialPort other(QStringLiteral("COM12"));
    QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));

    QTest::mouseClick(f().cmdCom, Qt::LeftButton);
    QCOMPARE(m_messages.messageTexts(), QStringList{QStringLiteral("串口已打开或被占用！")});
    QCOMPARE(FrontImageName(f()), QStringLiteral("imgNotConnected"));

    other.close();
    QTest::mouseClick(f().cmdCom, Qt::LeftButton);
    QVERIFY(m_port->portOpen().value_or(false));
    QCOMPARE(m_messages.messages.size(), 1);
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

QStringList TestWindowsEndToEnd::rows() const {
    QStringList texts;
    for (const QLineEdit* row : m_window->form().txtValue)
        texts.append(row->text());
    return texts;
}

// Replaces a field's text the way an operator does: select all, type over it.
void TestWindowsEndToEnd::type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, text);
}

QTEST_MAIN(TestWindowsEndToEnd)
#include "tst_windowsendtoend.moc"
