// What the serial control does with an error on its open port, over a real port to the
// simulated sensor: one device-lost event when the device has gone, whatever kind of error
// reports it, and a port that carries on after errors on a live line until too many come in
// a row with no byte between. The test raises each error through the control's own
// QSerialPort, as its backend would.
//
// Linux: the sensor on a pseudo-terminal, started here. Windows: COM1 mapped to the sensor by
// tests/windows_endtoend/run-windows-endtoend.sh under Wine, which names the sensor's command
// pipe and the file of its answers.
#include "serial/qtcommcontrol.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QTest>

#ifdef Q_OS_WIN
#include "tests/windows_endtoend/sensorcommands.h"
#else
#include <QProcess>
#include <QTemporaryDir>
#endif

namespace {

// The address query: every sensor answers it at 250, whatever its own address, with
// "<address> 03 02 00 <address> <CRC>".
const QByteArray kAddressQuery = QByteArray::fromHex("FA03000000019181");
constexpr int kAddressReplySize = 7;
constexpr int kReplyLimitMs = 20000; // Wine on a loaded machine

// The simulated sensor, told to vanish and return. Its commands are waited for without
// running the event loop: the port must hear of a vanished line only from what the test
// raises next.
class SimulatedSensor {
public:
    bool start() {
#ifdef Q_OS_WIN
        return m_commands.available();
#else
        const QString link = m_folder.filePath(QStringLiteral("com"));
        m_process.start(QStringLiteral(KV_SIM_PATH), {QStringLiteral("--link"), link});
        if (!m_process.waitForStarted(10000) || answer(10000).isEmpty())
            return false; // its first line is the port
        qputenv("KV4627S_COM1", link.toLocal8Bit());
        return true;
#endif
    }

    void stop() {
#ifndef Q_OS_WIN
        m_process.terminate(); // by its own PID
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
        qunsetenv("KV4627S_COM1");
#endif
    }

    // Sends the command; true once the sensor acknowledged it.
    bool command(const QString& line) {
#ifdef Q_OS_WIN
        return m_commands.send(line);
#else
        m_process.write(line.toUtf8() + '\n');
        return answer(30000).startsWith(QLatin1String("ok ") + line);
#endif
    }

private:
#ifdef Q_OS_WIN
    SensorCommands m_commands;
#else
    QString answer(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(static_cast<int>(qMax<qint64>(deadline.remainingTime(), 1)));
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    QTemporaryDir m_folder;
    QProcess m_process;
#endif
};

// Every OnComm's CommEvent, and the bytes the receive events took.
class EventRecorder : public QObject {
public:
    explicit EventRecorder(QtCommControl& control) {
        connect(&control, &CommControl::onComm, this, [this, &control] {
            kinds.append(control.commEvent().value_or(-1));
            if (kinds.last() == CommControl::kCommEventReceive)
                received.append(control.input().value_or(QByteArray()));
        });
    }
    QList<int> kinds;
    QByteArray received;
};

} // namespace

class TestSerialErrors : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void errorOnTheOpenPort_data();
    void errorOnTheOpenPort();

private:
    static bool addressQueryAnswered(QtCommControl& control, EventRecorder& recorder);

    SimulatedSensor m_sensor;
    bool m_vanished = false;
};

void TestSerialErrors::initTestCase() {
#ifdef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("KV_SIM_COMMANDS"))
        QSKIP("needs the simulated sensor behind COM1: run it through run-windows-endtoend.sh");
#endif
    QVERIFY(m_sensor.start());
}

void TestSerialErrors::cleanupTestCase() {
    m_sensor.stop();
}

void TestSerialErrors::cleanup() {
    if (m_vanished)
        QVERIFY(m_sensor.command(QStringLiteral("return")));
    m_vanished = false;
}

// The rows' errors are those QSerialPort gives on each platform (see QtCommControl::onError).
void TestSerialErrors::errorOnTheOpenPort_data() {
    QTest::addColumn<QSerialPort::SerialPortError>("error");
    QTest::addColumn<bool>("pulled");    // the line vanishes just before the errors
    QTest::addColumn<int>("inARow");     // errors raised one after another
    QTest::addColumn<int>("afterReply"); // then a reply, then this many more
    QTest::addColumn<bool>("lost");

    constexpr int budget = QtCommControl::kErrorsBeforeGivingUp;
    QTest::newRow("pulled, resource error (the driver ends the wait): lost once")
        << QSerialPort::ResourceError << true << 1 << 0 << true;
    QTest::newRow("pulled, permission error (access denied on a completion): lost once")
        << QSerialPort::PermissionError << true << 1 << 0 << true;
    QTest::newRow("pulled, read error (the hung-up line reads empty): lost once")
        << QSerialPort::ReadError << true << 1 << 0 << true;
    QTest::newRow("pulled, unknown error (a driver's own code): lost once")
        << QSerialPort::UnknownError << true << 1 << 0 << true;
    QTest::newRow("live, resource error (a purge aborted the read): carries on")
        << QSerialPort::ResourceError << false << 1 << 0 << false;
    QTest::newRow("live, permission error: carries on")
        << QSerialPort::PermissionError << false << 1 << 0 << false;
    QTest::newRow("live, read error (the input was discarded since its notice): carries on")
        << QSerialPort::ReadError << false << 1 << 0 << false;
    QTest::newRow("live, write error: carries on")
        << QSerialPort::WriteError << false << 1 << 0 << false;
    QTest::newRow("live, one short of the budget in a row: carries on")
        << QSerialPort::ReadError << false << budget - 1 << 0 << false;
    QTest::newRow("live, the budget in a row with no byte between: lost once")
        << QSerialPort::ResourceError << false << budget << 0 << true;
    QTest::newRow("live, one short of the budget, a reply, one short again: carries on")
        << QSerialPort::ReadError << false << budget - 1 << budget - 1 << false;
}

void TestSerialErrors::errorOnTheOpenPort() {
    QFETCH(QSerialPort::SerialPortError, error);
    QFETCH(bool, pulled);
    QFETCH(int, inARow);
    QFETCH(int, afterReply);
    QFETCH(bool, lost);

    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    QVERIFY(control.setRThreshold(kAddressReplySize));
    EventRecorder recorder(control);
    auto* port = control.findChild<QSerialPort*>();
    QVERIFY(port);
    const auto raise = [&](int times) {
        for (int i = 0; i < times && control.portOpen().value_or(false); ++i)
            emit port->errorOccurred(error);
    };
    QVERIFY(addressQueryAnswered(control, recorder));
    recorder.kinds.clear();

    if (pulled) {
        QVERIFY(m_sensor.command(QStringLiteral("vanish")));
        m_vanished = true;
    }
    raise(inARow);
    if (afterReply > 0) {
        QVERIFY(addressQueryAnswered(control, recorder));
        raise(afterReply);
    }

    if (lost) {
        // Closed by the error itself: left to the port's own later report, it might not come.
        QCOMPARE(control.portOpen(), std::optional<bool>(false));
        QTRY_COMPARE_WITH_TIMEOUT(recorder.kinds, QList<int>{CommControl::kCommEventDeviceLost},
                                  10000);
        QVERIFY(!control.lastError().isEmpty());
        QVERIFY(!control.output(kAddressQuery));
        QTest::qWait(500); // time for a second report, which must not come
        QCOMPARE(recorder.kinds, QList<int>{CommControl::kCommEventDeviceLost});
    } else {
        QCOMPARE(control.portOpen(), std::optional<bool>(true));
        QVERIFY2(addressQueryAnswered(control, recorder), "the port no longer hears the sensor");
        QCOMPARE(recorder.kinds.count(CommControl::kCommEventReceive), recorder.kinds.size());
    }
}

// Sends the address query and waits for the reply's receive event.
bool TestSerialErrors::addressQueryAnswered(QtCommControl& control, EventRecorder& recorder) {
    const qsizetype before = recorder.received.size();
    if (!control.setInBufferCount(0) || !control.output(kAddressQuery))
        return false;
    QDeadlineTimer deadline(kReplyLimitMs);
    while (recorder.received.size() < before + kAddressReplySize && !deadline.hasExpired())
        QTest::qWait(10);
    const QByteArray reply = recorder.received.mid(before);
    return reply.size() == kAddressReplySize && reply.mid(1, 3) == QByteArray::fromHex("030200");
}

#ifdef Q_OS_WIN
// Under Wine the serial helpers come as a generic Qt plugin, which only a GUI application loads.
QTEST_MAIN(TestSerialErrors)
#else
QTEST_GUILESS_MAIN(TestSerialErrors)
#endif
#include "tst_serialerrors.moc"
