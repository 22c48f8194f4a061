// kv4627s-assistant run as a technician's script runs it, against the simulated sensor on a
// pseudo-terminal: what it prints, what it writes, its exit status.

#include "tests/assistant_support/simsensor.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString kSimPath = QStringLiteral(KV_SIM_PATH);
const QString kAssistantPath = QStringLiteral(KV_ASSISTANT_PATH);

struct RunResult {
    int status = -1;
    QString out;
    QString err;
};

class Assistant {
public:
    explicit Assistant(const QStringList& arguments, const QProcessEnvironment& environment =
                                                         QProcessEnvironment::systemEnvironment()) {
        m_process.setProcessEnvironment(environment);
        m_process.start(kAssistantPath, arguments);
    }
    ~Assistant() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess& process() { return m_process; }

    RunResult finish(int timeoutMs = 120000) {
        RunResult result;
        if (!m_process.waitForFinished(timeoutMs))
            return result;
        result.status = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
        result.out = QString::fromUtf8(m_process.readAllStandardOutput());
        result.err = QString::fromUtf8(m_process.readAllStandardError());
        return result;
    }

private:
    QProcess m_process;
};

RunResult Run(const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    return Assistant(arguments, environment).finish();
}

QStringList Lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Added to each timeout where a reply is expected: a loaded machine may hold the simulator
// back. The timeouts' own arithmetic is tested in tst_linkrequest.
const QString kSlack = QStringLiteral("300");
const QString kSweepSlack = QStringLiteral("50"); // 247 probes wait it

const QString kHeader = QStringLiteral("time,port,baud,address,temperature,humidity,"
                                       "temperature offset,humidity offset,status");

} // namespace

class TestAssistantCli : public QObject {
    Q_OBJECT

private slots:
    void findsOneSensorByQuery();
    void findsThreeSensorsBySweep();
    void findThroughTheComMap();
    void findWithNoPort();
    void findOnASharedLine_data();
    void findOnASharedLine();
    void usageErrors_data();
    void usageErrors();
    void logWritesCsv();
    void logToStandardOutput();
    void logKeepsAnExistingFile();
    void logOnAPulledLine_data();
    void logOnAPulledLine();
    void logOfASilentSensor();
};

void TestAssistantCli::findsOneSensorByQuery() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--baud"), QStringLiteral("4800"),
                       QStringLiteral("--address"), QStringLiteral("7"), QStringLiteral("--garble"),
                       QStringLiteral("--delivery"), QStringLiteral("usb16")}));
    const RunResult r = Run({QStringLiteral("find"), QStringLiteral("--port"), sim.port(),
                             QStringLiteral("--extra-wait"), kSlack});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, sim.port() + QStringLiteral(" 4800 7 query\n"));
}

void TestAssistantCli::findsThreeSensorsBySweep() {
    // Three sensors answer the address query at once and garble it, so only a sweep finds
    // them. One rate keeps the run short: 247 probes at 19200.
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--baud"), QStringLiteral("19200"),
                       QStringLiteral("--address"), QStringLiteral("3,7,12")}));
    const RunResult r =
        Run({QStringLiteral("find"), QStringLiteral("--port"), sim.port(), QStringLiteral("--baud"),
             QStringLiteral("19200"), QStringLiteral("--extra-wait"), kSweepSlack});
    QCOMPARE(r.status, 0);
    QCOMPARE(Lines(r.out), QStringList({sim.port() + QStringLiteral(" 19200 3 sweep"),
                                        sim.port() + QStringLiteral(" 19200 7 sweep"),
                                        sim.port() + QStringLiteral(" 19200 12 sweep")}));
    QVERIFY2(r.err.contains(QLatin1String("no clean reply")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("3 sensors answer on this port")), qPrintable(r.err));
}

void TestAssistantCli::findThroughTheComMap() {
    SimSensor sim(kSimPath);
    QVERIFY(
        sim.start({QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--steady")}));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KV4627S_COM3"), sim.port());
    const RunResult named = Run({QStringLiteral("find"), QStringLiteral("--port"),
                                 QStringLiteral("com3"), QStringLiteral("--extra-wait"), kSlack},
                                environment);
    QCOMPARE(named.status, 0);
    QCOMPARE(named.out, QStringLiteral("COM3 9600 1 query\n"));
}

void TestAssistantCli::findWithNoPort() {
    const RunResult r = Run({QStringLiteral("find"), QStringLiteral("--port"),
                             QStringLiteral("/dev/kv4627s-no-such-port")});
    QCOMPARE(r.status, 1);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(QLatin1String("/dev/kv4627s-no-such-port: no such port")),
             qPrintable(r.err));
}

void TestAssistantCli::findOnASharedLine_data() {
    QTest::addColumn<QStringList>("line");     // the simulator's options
    QTest::addColumn<QStringList>("options");  // find's, besides --port
    QTest::addColumn<QStringList>("found");    // "RATE ADDRESS HOW", after the port
    QTest::addColumn<QStringList>("messages"); // parts of stderr

    QTest::newRow("1 at 9600, 5 and 6 at 19200: all three, 19200 swept")
        << QStringList{QStringLiteral("--address"), QStringLiteral("1,5,6"),
                       QStringLiteral("--baud"), QStringLiteral("9600,19200,19200")}
        << QStringList{QStringLiteral("--extra-wait"), kSweepSlack}
        << QStringList{QStringLiteral("9600 1 query"), QStringLiteral("19200 5 sweep"),
                       QStringLiteral("19200 6 sweep")}
        << QStringList{QStringLiteral("garbled replies to the address query at 19200 baud"),
                       QStringLiteral("3 sensors answer on this port")};
    QTest::newRow("1 at 9600 and 5 at 19200: two sensors, warned as for three")
        << QStringList{QStringLiteral("--address"), QStringLiteral("1,5"), QStringLiteral("--baud"),
                       QStringLiteral("9600,19200")}
        << QStringList{QStringLiteral("--extra-wait"), kSlack}
        << QStringList{QStringLiteral("9600 1 query"), QStringLiteral("19200 5 query")}
        << QStringList{QStringLiteral("2 sensors answer on this port")};
    QTest::newRow("a device answering only with exception 2: HOW says so")
        << QStringList{QStringLiteral("--address"), QStringLiteral("7"), QStringLiteral("--fault"),
                       QStringLiteral("exception 2")}
        << QStringList{QStringLiteral("--baud"), QStringLiteral("9600"),
                       QStringLiteral("--extra-wait"), kSweepSlack}
        << QStringList{QStringLiteral("9600 7 sweep-exception-2")}
        << QStringList{QStringLiteral("no clean reply")};
}

// Several sensors on one port, found where each is and said on stderr; a device that is no
// KV4627S marked in the HOW column, one word a script splits off.
void TestAssistantCli::findOnASharedLine() {
    QFETCH(QStringList, line);
    QFETCH(QStringList, options);
    QFETCH(QStringList, found);
    QFETCH(QStringList, messages);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start(QStringList{QStringLiteral("--steady")} + line));
    const RunResult r =
        Run(QStringList{QStringLiteral("find"), QStringLiteral("--port"), sim.port()} + options);
    QCOMPARE(r.status, 0);
    QStringList expected;
    for (const QString& sensor : std::as_const(found))
        expected << sim.port() + QLatin1Char(' ') + sensor;
    QCOMPARE(Lines(r.out), expected);
    for (const QString& message : std::as_const(messages))
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    if (found.size() == 1)
        QVERIFY2(!r.err.contains(QLatin1String("sensors answer")), qPrintable(r.err));
}

void TestAssistantCli::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("log without --out")
        << QStringList({QStringLiteral("log"), QStringLiteral("--port"), QStringLiteral("COM1"),
                        QStringLiteral("--baud"), QStringLiteral("9600"),
                        QStringLiteral("--address"), QStringLiteral("1")})
        << QStringLiteral("log needs --out");
    QTest::newRow("find at 1200 baud")
        << QStringList({QStringLiteral("find"), QStringLiteral("--baud"), QStringLiteral("1200")})
        << QStringLiteral("--baud takes");
}

void TestAssistantCli::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const RunResult r = Run(arguments);
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

void TestAssistantCli::logWritesCsv() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--steady"), QStringLiteral("--baud"), QStringLiteral("9600"),
                       QStringLiteral("--address"), QStringLiteral("5"), QStringLiteral("--temp"),
                       QStringLiteral("-3.5")}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    // A comma locale must not turn the numbers into "−3,50".
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    const RunResult r =
        Run({QStringLiteral("log"), QStringLiteral("--port"), sim.port(), QStringLiteral("--baud"),
             QStringLiteral("9600"), QStringLiteral("--address"), QStringLiteral("5"),
             QStringLiteral("--interval"), QStringLiteral("200"), QStringLiteral("--duration"),
             QStringLiteral("1.5"), QStringLiteral("--extra-wait"), kSlack, QStringLiteral("--out"),
             path},
            environment);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, QString());
    const QStringList lines = Lines(ReadAll(path));
    QVERIFY(lines.size() >= 4); // the header and at least three readings in 1.5 s
    QCOMPARE(lines.first(), kHeader);
    static const QRegularExpression kRow(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d,"));
    for (const QString& line : lines.mid(1)) {
        QVERIFY2(kRow.match(line).hasMatch(), qPrintable(line));
        QVERIFY2(
            line.endsWith(QStringLiteral(",%1,9600,5,-3.50,60.00,0.00,0.00,ok").arg(sim.port())),
            qPrintable(line));
    }
}

void TestAssistantCli::logToStandardOutput() {
    SimSensor sim(kSimPath);
    QVERIFY(
        sim.start({QStringLiteral("--steady"), QStringLiteral("--baud"), QStringLiteral("2400")}));
    const RunResult r =
        Run({QStringLiteral("log"), QStringLiteral("--port"), sim.port(), QStringLiteral("--baud"),
             QStringLiteral("2400"), QStringLiteral("--address"), QStringLiteral("1"),
             QStringLiteral("--duration"), QStringLiteral("0.5"), QStringLiteral("--extra-wait"),
             kSlack, QStringLiteral("--out"), QStringLiteral("-")});
    QCOMPARE(r.status, 0);
    const QStringList lines = Lines(r.out);
    QVERIFY(lines.size() >= 2);
    QCOMPARE(lines.first(), kHeader);
    QVERIFY2(lines.at(1).endsWith(QLatin1String(",2400,1,25.00,60.00,0.00,0.00,ok")),
             qPrintable(lines.at(1)));
}

void TestAssistantCli::logKeepsAnExistingFile() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("yesterday\n");
    }
    const QStringList arguments = {QStringLiteral("log"),
                                   QStringLiteral("--port"),
                                   sim.port(),
                                   QStringLiteral("--baud"),
                                   QStringLiteral("9600"),
                                   QStringLiteral("--address"),
                                   QStringLiteral("1"),
                                   QStringLiteral("--duration"),
                                   QStringLiteral("0.3"),
                                   QStringLiteral("--out"),
                                   path};
    const RunResult kept = Run(arguments);
    QCOMPARE(kept.status, 1);
    QVERIFY2(kept.err.contains(QLatin1String("exists")), qPrintable(kept.err));
    QCOMPARE(ReadAll(path), QStringLiteral("yesterday\n"));

    const RunResult replaced = Run(arguments + QStringList{QStringLiteral("--overwrite")});
    QCOMPARE(replaced.status, 0);
    QCOMPARE(Lines(ReadAll(path)).first(), kHeader);
}

void TestAssistantCli::logOnAPulledLine_data() {
    QTest::addColumn<bool>("endSimulator"); // else the simulator's vanish command
    QTest::newRow("cable pulled (vanish)") << false;
    QTest::newRow("simulator ended by its PID") << true;
}

void TestAssistantCli::logOnAPulledLine() {
    QFETCH(bool, endSimulator);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    Assistant log({QStringLiteral("log"), QStringLiteral("--port"), sim.port(),
                   QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--address"),
                   QStringLiteral("1"), QStringLiteral("--interval"), QStringLiteral("100"),
                   QStringLiteral("--extra-wait"), kSlack, QStringLiteral("--out"), path});
    QTRY_VERIFY_WITH_TIMEOUT(Lines(ReadAll(path)).size() >= 3, 30000);
    if (endSimulator)
        sim.stop();
    else
        QCOMPARE(sim.command(QStringLiteral("vanish")), QStringLiteral("ok vanish"));
    const RunResult r = log.finish(30000);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QLatin1String("the port is gone")), qPrintable(r.err));
    // What was logged before stays.
    const QStringList lines = Lines(ReadAll(path));
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.first(), kHeader);
    QVERIFY(lines.at(1).endsWith(QLatin1String(",ok")));
}

void TestAssistantCli::logOfASilentSensor() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QVERIFY(sim.command(QStringLiteral("fault silent")).startsWith(QLatin1String("ok")));
    const RunResult r =
        Run({QStringLiteral("log"), QStringLiteral("--port"), sim.port(), QStringLiteral("--baud"),
             QStringLiteral("9600"), QStringLiteral("--address"), QStringLiteral("1"),
             QStringLiteral("--interval"), QStringLiteral("200"), QStringLiteral("--duration"),
             QStringLiteral("1"), QStringLiteral("--out"), QStringLiteral("-")});
    QCOMPARE(r.status, 0);
    const QStringList lines = Lines(r.out);
    QVERIFY(lines.size() >= 3);
    for (const QString& line : lines.mid(1))
        QVERIFY2(line.endsWith(QLatin1String(",9600,1,,,,,no reply")), qPrintable(line));
    // Said once, not once a reading.
    QCOMPARE(r.err.count(QLatin1String("no reply")), 1);
}

QTEST_GUILESS_MAIN(TestAssistantCli)
#include "tst_assistantcli.moc"
