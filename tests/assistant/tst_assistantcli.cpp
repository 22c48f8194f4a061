// kv4627s-assistant run as a technician's script runs it, against the simulated sensor on a
// pseudo-terminal: what it prints, what it writes, its exit status.

#include "tests/assistant_support/simsensor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>

namespace {

// Runs the assistant as a child process and judges it from outside, by its exit status, its two
// output streams and the CSV file it writes. A test that needs a sensor starts SimSensor first and
// puts its port into the child's arguments. Run() covers a child that is simply left to end; a
// test that must act while the child runs holds an Assistant and calls finish() later, or kills
// the child itself. The functions ending in _data supply the rows for the test of the same name,
// and the tests share nothing but the constants and helpers here.
const QString kSimPath = QStringLiteral(KV_SIM_PATH);
const QString kAssistantPath = QStringLiteral(KV_ASSISTANT_PATH);

// What one run left behind. The streams are filled only when the child was seen to end, so after a
// timeout both are empty and status tells why.
struct RunResult {
    // -1 means the child never started or did not end in time, -2 that it crashed or was killed by
    // a signal. Neither can be mistaken for an exit status the program chose, which is 0 to 255.
    int status = -1;
    QString out;
    QString err;
};

// Owns one running child. It is declared after the simulator and the temporary directory in the
// tests, so it is destroyed before them and the child is gone before its port and its files are.
class Assistant {
public:
    // Returns without waiting for the child to start; a failed start shows up as status -1 from
    // finish(). inChild runs in the child between fork and exec, so it may make only calls that
    // are allowed there, such as setrlimit and signal.
    explicit Assistant(
        const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const std::function<void()>& inChild = {}) {
        m_process.setProcessEnvironment(environment);
        // The modifier has to be in place before start(), which is when the child is forked.
        if (inChild)
            m_process.setChildProcessModifier(inChild);
        m_process.start(kAssistantPath, arguments);
    }
    // A failed QVERIFY or QCOMPARE returns from the test at once, so a child can still be running
    // here. It is killed and given up to 5 seconds to be reaped, rather than left holding the
    // port.
    ~Assistant() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess& process() { return m_process; }

    // Waits for the end and then collects what QProcess buffered meanwhile. Call it once, on a
    // child not yet seen to end: waitForFinished() also returns false for a process that has
    // already finished, which would give -1. After a timeout the child keeps running until the
    // destructor kills it.
    RunResult finish(int timeoutMs = 120000) {
        RunResult result;
        if (!m_process.waitForFinished(timeoutMs))
            return result;
        // exitCode() means something only after a normal exit, so the way the child ended is asked
        // first.
        result.status = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
        result.out = QString::fromUtf8(m_process.readAllStandardOutput());
        result.err = QString::fromUtf8(m_process.readAllStandardError());
        return result;
    }

private:
    QProcess m_process;
};

// For runs that need nothing done in between. The temporary Assistant lives until finish() has
// returned its result, with the default limit of two minutes.
RunResult Run(const QStringList& arguments,
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    return Assistant(arguments, environment).finish();
}

// Drops empty parts, so the newline at the end adds no entry: "a\nb\n" gives two lines. An empty
// text gives an empty list, on which first() must not be called; the tests check the status or the
// size beforehand.
QStringList Lines(const QString& text) {
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A file that cannot be opened reads as empty. The tests that poll a log rely on it: until the
// child has created the file they see no lines and go on waiting.
QString ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Added to each timeout where a reply is expected: a loaded machine may hold the simulator
// back. The timeouts' own arithmetic is tested in tst_linkrequest.
const QString kSlack = QStringLiteral("300");
// A silent address costs the whole wait: 247 times 50 ms adds about 12 s per swept rate, where 300
// ms would add about 74 s of the 120 s that finish() allows.
const QString kSweepSlack = QStringLiteral("50"); // 247 probes wait it

// Nine columns, compared as a whole, so a renamed, moved or added column fails the log tests. The
// row endings written out in those tests follow the same order.
const QString kHeader = QStringLiteral("time,port,baud,address,temperature,humidity,"
                                       "temperature offset,humidity offset,status");

// An environment in which opening a window cannot succeed: no platform chosen and an X
// display that is not there. A program that tried would abort or wait, never exit 2.
QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
    return environment;
}

// log of the sensor at 9600 baud, address 1, every 100 ms into out.
QStringList LogCommand(SimSensor& sim, const QString& out) {
    // Leaves out --duration, which the callers append. The simulator must be running already, as
    // its port goes into the list here.
    return {QStringLiteral("log"),
            QStringLiteral("--port"),
            sim.port(),
            QStringLiteral("--baud"),
            QStringLiteral("9600"),
            QStringLiteral("--address"),
            QStringLiteral("1"),
            QStringLiteral("--interval"),
            QStringLiteral("100"),
            QStringLiteral("--out"),
            out,
            QStringLiteral("--extra-wait"),
            kSlack};
}

} // namespace

// Qt Test calls the private slots in the order declared and runs a slot once for each row of its
// _data partner. Each test builds its own simulator, files and child, so they can also be run one
// at a time by name.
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
    void unknownCommandExitsWithoutAWindow_data();
    void unknownCommandExitsWithoutAWindow();
    void windowOptionsStillOpenTheWindow();
    void logDuration_data();
    void logDuration();
    void logWhoseRowCannotBeWritten();
};

// One sensor away from address 1, with no rate given to find: rate and address must both come out
// of the search, and the last word says that the query sufficed and no sweep was needed.
void TestAssistantCli::findsOneSensorByQuery() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--baud"), QStringLiteral("4800"),
                       QStringLiteral("--address"), QStringLiteral("7"), QStringLiteral("--garble"),
                       QStringLiteral("--delivery"), QStringLiteral("usb16")}));
    const RunResult r = Run({QStringLiteral("find"), QStringLiteral("--port"), sim.port(),
                             QStringLiteral("--extra-wait"), kSlack});
    QCOMPARE(r.status, 0);
    // The whole of standard output is compared, so one extra line of progress or warning there
    // would fail the test.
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
    // In order of address as a number: 12 comes after 7, where sorting as text would put it first.
    QCOMPARE(Lines(r.out), QStringList({sim.port() + QStringLiteral(" 19200 3 sweep"),
                                        sim.port() + QStringLiteral(" 19200 7 sweep"),
                                        sim.port() + QStringLiteral(" 19200 12 sweep")}));
    // Why a sweep was made and how many sensors share the port go to standard error, which leaves
    // standard output to the result lines.
    QVERIFY2(r.err.contains(QLatin1String("no clean reply")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("3 sensors answer on this port")), qPrintable(r.err));
}

// The variable KV4627S_COM3 ties the name COM3 to the simulator's pseudo-terminal. The name is
// typed in small letters and must come back as COM3, not as typed and not as the path behind it.
void TestAssistantCli::findThroughTheComMap() {
    SimSensor sim(kSimPath);
    QVERIFY(
        sim.start({QStringLiteral("--baud"), QStringLiteral("9600"), QStringLiteral("--steady")}));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set in a copy handed to the child; the environment of the test program itself stays as it
    // was for the tests that follow.
    environment.insert(QStringLiteral("KV4627S_COM3"), sim.port());
    const RunResult named = Run({QStringLiteral("find"), QStringLiteral("--port"),
                                 QStringLiteral("com3"), QStringLiteral("--extra-wait"), kSlack},
                                environment);
    QCOMPARE(named.status, 0);
    QCOMPARE(named.out, QStringLiteral("COM3 9600 1 query\n"));
}

// A port that is not there is a failure at run time, status 1, and not a usage error, status 2.
// Nothing is found, so standard output stays empty.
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

    // Addresses and rates pair up by position: 1 at 9600, 5 and 6 at 19200. Alone at its rate, 1
    // answers the query cleanly; 5 and 6 answer together and garble it, so only 19200 is swept and
    // the short wait is used.
    QTest::newRow("1 at 9600, 5 and 6 at 19200: all three, 19200 swept")
        << QStringList{QStringLiteral("--address"), QStringLiteral("1,5,6"),
                       QStringLiteral("--baud"), QStringLiteral("9600,19200,19200")}
        << QStringList{QStringLiteral("--extra-wait"), kSweepSlack}
        << QStringList{QStringLiteral("9600 1 query"), QStringLiteral("19200 5 sweep"),
                       QStringLiteral("19200 6 sweep")}
        << QStringList{QStringLiteral("garbled replies to the address query at 19200 baud"),
                       QStringLiteral("3 sensors answer on this port")};
    // No two sensors share a rate, so each query gets one clean reply. Without a sweep the longer
    // wait costs little.
    QTest::newRow("1 at 9600 and 5 at 19200: two sensors, warned as for three")
        << QStringList{QStringLiteral("--address"), QStringLiteral("1,5"), QStringLiteral("--baud"),
                       QStringLiteral("9600,19200")}
        << QStringList{QStringLiteral("--extra-wait"), kSlack}
        << QStringList{QStringLiteral("9600 1 query"), QStringLiteral("19200 5 query")}
        << QStringList{QStringLiteral("2 sensors answer on this port")};
    // The rate is fixed because this device forces a sweep. The exception number is joined on with
    // hyphens, so the line still splits into four words.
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
    // The row's options come after --steady, which all rows share.
    QVERIFY(sim.start(QStringList{QStringLiteral("--steady")} + line));
    const RunResult r =
        Run(QStringList{QStringLiteral("find"), QStringLiteral("--port"), sim.port()} + options);
    QCOMPARE(r.status, 0);
    QStringList expected;
    // The name of the pseudo-terminal is known only now, so the table holds the rest of each line
    // and the port is put in front here.
    for (const QString& sensor : std::as_const(found))
        expected << sim.port() + QLatin1Char(' ') + sensor;
    QCOMPARE(Lines(r.out), expected);
    for (const QString& message : std::as_const(messages))
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // A single device must not set off the warning about several sensors. Of the rows above only
    // the one with exception 2 gets here.
    if (found.size() == 1)
        QVERIFY2(!r.err.contains(QLatin1String("sensors answer")), qPrintable(r.err));
}

// Errors found in the arguments alone, so neither row starts a simulator. The messages are
// fragments, searched for anywhere in standard error.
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

// Status 2 sets a mistyped call apart from a run that failed, status 1. Standard output stays
// empty, so a script reading it gets no usage text as data.
void TestAssistantCli::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const RunResult r = Run(arguments);
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
}

// A negative temperature with one decimal goes in and must come out as -3.50. At 200 ms, 1.5 s has
// room for about seven readings; asking for three leaves a slow machine some margin.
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
    // LC_ALL overrides LANG and the other LC_ variables, so a locale inherited from whoever runs
    // the tests cannot undo the German one.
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
    // Checks the time only, up to the first comma: milliseconds in three digits and a numeric
    // offset such as +02:00. A bare Z or a time without an offset does not match.
    static const QRegularExpression kRow(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d,"));
    for (const QString& line : lines.mid(1)) {
        QVERIFY2(kRow.match(line).hasMatch(), qPrintable(line));
        // The comma in front pins the start of the port field; without it a longer name with the
        // same ending would pass.
        QVERIFY2(
            line.endsWith(QStringLiteral(",%1,9600,5,-3.50,60.00,0.00,0.00,ok").arg(sim.port())),
            qPrintable(line));
    }
}

// No --interval is given, and the default is 1000 ms, longer than the half second logged. The one
// row asked for must therefore come from a reading made at the start, not after a first full
// interval.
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
        // The braces close the file before the assistant runs, so the line is on disk and not in
        // QFile's buffer when the child looks.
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
    // The refusal must come before the file is opened for writing: a file truncated first and
    // refused afterwards would fail the comparison of its contents below.
    const RunResult kept = Run(arguments);
    QCOMPARE(kept.status, 1);
    QVERIFY2(kept.err.contains(QLatin1String("exists")), qPrintable(kept.err));
    QCOMPARE(ReadAll(path), QStringLiteral("yesterday\n"));

    // The same arguments plus --overwrite, so nothing but that option can account for the
    // different outcome. The header as first line shows that the old text was replaced and not
    // added to.
    const RunResult replaced = Run(arguments + QStringList{QStringLiteral("--overwrite")});
    QCOMPARE(replaced.status, 0);
    QCOMPARE(Lines(ReadAll(path)).first(), kHeader);
}

// Two ways to lose the port: on a command to a simulator that can still answer, and by ending the
// simulator altogether. Both must end the log in the same way.
void TestAssistantCli::logOnAPulledLine_data() {
    QTest::addColumn<bool>("endSimulator"); // else the simulator's vanish command
    QTest::newRow("cable pulled (vanish)") << false;
    QTest::newRow("simulator ended by its PID") << true;
}

// The log gets no --duration, so losing the port is what has to end it. The port is taken away in
// mid-run, hence an Assistant and not Run().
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
    // The header and two rows must be in the file before the line is pulled; otherwise the later
    // check that logged rows stay would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(Lines(ReadAll(path)).size() >= 3, 30000);
    if (endSimulator)
        sim.stop();
    else
        QCOMPARE(sim.command(QStringLiteral("vanish")), QStringLiteral("ok vanish"));
    // A log that went on retrying for ever would run into this limit and come back as -1, not 1.
    const RunResult r = log.finish(30000);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QLatin1String("the port is gone")), qPrintable(r.err));
    // What was logged before stays.
    const QStringList lines = Lines(ReadAll(path));
    QVERIFY(lines.size() >= 3);
    QCOMPARE(lines.first(), kHeader);
    // Only the first row is held to ok. What the row nearest the pull says is left open.
    QVERIFY(lines.at(1).endsWith(QLatin1String(",ok")));
}

// The port stays open and only the replies stop. That must not end the log as a lost port does: it
// runs its time, writes a row for each failed reading and reports the total failure with a status
// of its own, 3.
void TestAssistantCli::logOfASilentSensor() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QVERIFY(sim.command(QStringLiteral("fault silent")).startsWith(QLatin1String("ok")));
    const RunResult r =
        Run({QStringLiteral("log"), QStringLiteral("--port"), sim.port(), QStringLiteral("--baud"),
             QStringLiteral("9600"), QStringLiteral("--address"), QStringLiteral("1"),
             QStringLiteral("--interval"), QStringLiteral("200"), QStringLiteral("--duration"),
             QStringLiteral("1"), QStringLiteral("--out"), QStringLiteral("-")});
    // Not one reading: a script must not take this log for a success.
    QCOMPARE(r.status, 3);
    // The header and at least two failed readings; with only one, the check that the message is
    // not repeated would be empty.
    const QStringList lines = Lines(r.out);
    QVERIFY(lines.size() >= 3);
    // The five commas after address 1 enclose four empty fields, the two values and the two
    // offsets. The row keeps its nine columns, and no 0.00 stands in for a reading that was not
    // made.
    for (const QString& line : lines.mid(1))
        QVERIFY2(line.endsWith(QLatin1String(",9600,1,,,,,no reply")), qPrintable(line));
    // Said once, not once a reading.
    QCOMPARE(r.err.count(QLatin1String("no reply")), 1);
    QVERIFY2(r.err.contains(QLatin1String("no reading succeeded during the whole log")),
             qPrintable(r.err));
}

// A misspelling close to a command gets a hint, anything else none. The rows without a hint end in
// a newline: as the text is compared from the start of standard error, a hint after the name would
// fail them.
void TestAssistantCli::unknownCommandExitsWithoutAWindow_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    QTest::newRow("lgo") << QStringList({QStringLiteral("lgo")})
                         << QStringLiteral("unknown command: lgo (did you mean log?)");
    QTest::newRow("Log, with its options")
        << QStringList({QStringLiteral("Log"), QStringLiteral("--port"), QStringLiteral("COM1")})
        << QStringLiteral("unknown command: Log (did you mean log?)");
    QTest::newRow("fnd") << QStringList({QStringLiteral("fnd")})
                         << QStringLiteral("unknown command: fnd (did you mean find?)");
    QTest::newRow("calibrate") << QStringList({QStringLiteral("calibrate")})
                               << QStringLiteral("unknown command: calibrate\n");
    QTest::newRow("--version") << QStringList({QStringLiteral("--version")})
                               << QStringLiteral("unknown command: --version\n");
}

void TestAssistantCli::unknownCommandExitsWithoutAWindow() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // With no display to be had, a program that tried to open a window would come back as -2 if it
    // aborted or as -1 if it hung for a minute, and neither passes for 2.
    const RunResult r = Assistant(arguments, WithoutDisplay()).finish(60000);
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QString());
    QVERIFY2(r.err.startsWith(QStringLiteral("kv4627s-assistant: ") + message), qPrintable(r.err));
    QVERIFY2(r.err.contains(QLatin1String("Usage:")), qPrintable(r.err));
}

void TestAssistantCli::windowOptionsStillOpenTheWindow() {
    // Qt's own options still open the window: it stays up, where a command would have ended.
    QTemporaryDir home;
    // The same environment without a display; here the -platform offscreen option has to reach Qt
    // for the program to start at all.
    QProcessEnvironment environment = WithoutDisplay();
    // Settings looked up through either variable land in the temporary directory, so the window
    // neither reads nor changes those of the person running the tests.
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    Assistant window({QStringLiteral("-platform"), QStringLiteral("offscreen"),
                      QStringLiteral("-style"), QStringLiteral("fusion"),
                      QStringLiteral("-reverse")},
                     environment);
    QVERIFY(window.process().waitForStarted(30000));
    // False means that 3 seconds passed without an end, but also that the process had already
    // ended. The state checked next tells the two apart.
    QVERIFY(!window.process().waitForFinished(3000));
    QCOMPARE(window.process().state(), QProcess::Running);
    QCOMPARE(window.process().readAllStandardOutput(), QByteArray());
}

// 4294967.396 s is 4294967396 ms; less 4294967296, which is 2^32, that leaves 100. 3000000 s is
// 3000000000 ms, above 2147483647, the largest 32-bit int. Both must leave the log running.
void TestAssistantCli::logDuration_data() {
    QTest::addColumn<QString>("duration");
    QTest::addColumn<bool>("ends"); // else still logging when killed

    // The 1200 in logDuration is this value in milliseconds; change the two together.
    QTest::newRow("1.2 s ends, not before") << QStringLiteral("1.2") << true;
    // 2^32 ms and 100 more: once taken for 100 ms.
    QTest::newRow("4294967.396 s still logs") << QStringLiteral("4294967.396") << false;
    // Past an int of milliseconds: once a timer that never fired.
    QTest::newRow("3000000 s still logs") << QStringLiteral("3000000") << false;
}

// A row that ends checks that the log did not stop early; a row that does not end watches the log
// run on well beyond what a wrapped duration would allow and then kills it.
void TestAssistantCli::logDuration() {
    QFETCH(QString, duration);
    QFETCH(bool, ends);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--steady")}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    QElapsedTimer clock;
    // Started before the child, so the time measured includes the child's start. It can come out
    // too long but never too short, and only the lower bound is checked.
    clock.start();
    Assistant log(LogCommand(sim, path) + QStringList{QStringLiteral("--duration"), duration});
    if (ends) {
        const RunResult r = log.finish(60000);
        QCOMPARE(r.status, 0);
        QVERIFY2(clock.elapsed() >= 1200, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(Lines(ReadAll(path)).size() >= 2);
        return;
    }
    // Eight readings at 100 ms: well past the tenth of a second the wrapped duration gave.
    QTRY_VERIFY_WITH_TIMEOUT(
        Lines(ReadAll(path)).size() >= 9 || log.process().state() == QProcess::NotRunning, 30000);
    // The wait above also stops when the child ends, so that an early end fails here at once and
    // not after 30 seconds.
    QCOMPARE(log.process().state(), QProcess::Running);
    // qWait() keeps the event loop turning, which lets QProcess notice an exit. After a plain
    // sleep, state() could still say Running.
    QTest::qWait(1000);
    QCOMPARE(log.process().state(), QProcess::Running);
    // kill() sends SIGKILL, which leaves the child no chance to flush anything on its way out.
    // What the file holds afterwards had been handed to the system before.
    log.process().kill(); // our own child, by its PID
    QVERIFY(log.process().waitForFinished(30000));
    // Each row was on disk as it was read.
    const QStringList lines = Lines(ReadAll(path));
    QCOMPARE(lines.first(), kHeader);
    QVERIFY(lines.size() >= 9);
    QVERIFY2(lines.last().endsWith(QLatin1String(",ok")), qPrintable(lines.last()));
}

// The header takes 86 bytes with its newline, and a row takes 73 when the port name has ten
// characters. Seven rows bring the file to 597 of the 600 bytes, and the eighth does not fit. At
// ten readings a second that happens long before the 60 s are over.
void TestAssistantCli::logWhoseRowCannotBeWritten() {
    // A volume that fills up after the header, played by a file size limit on the child:
    // the header and a few rows fit, a later row does not. SIGXFSZ is ignored, so the write
    // fails with EFBIG as it would with ENOSPC on a full disk.
    constexpr rlim_t kLimit = 600;
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--steady")}));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    Assistant log(LogCommand(sim, path) +
                      QStringList{QStringLiteral("--duration"), QStringLiteral("60")},
                  QProcessEnvironment::systemEnvironment(), [] {
                      // This runs in the child alone. The limit and the ignored signal both
                      // survive exec, so they hold for the assistant while the test program keeps
                      // its own. Without SIG_IGN the signal would kill the child before it could
                      // report the failed write.
                      const rlimit limit{kLimit, kLimit};
                      ::setrlimit(RLIMIT_FSIZE, &limit);
                      ::signal(SIGXFSZ, SIG_IGN);
                  });
    const RunResult r = log.finish(120000);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(path + QStringLiteral(": cannot write")), qPrintable(r.err));
    // The rows that were written stay, whole; the one that did not fit left nothing behind.
    const QString text = ReadAll(path);
    // A write that crosses the limit can store the bytes that still fit: at 597 bytes, three of
    // the next row. The log has to take such a piece away again, or the file would end in the
    // middle of a line.
    QVERIFY2(text.endsWith(QLatin1Char('\n')), qPrintable(text.right(100)));
    const QStringList lines = Lines(text);
    QCOMPARE(lines.first(), kHeader);
    QVERIFY(lines.size() >= 3);
    for (const QString& line : lines.mid(1))
        QVERIFY2(line.endsWith(QLatin1String(",9600,1,25.00,60.00,0.00,0.00,ok")),
                 qPrintable(line));
    QVERIFY(QFileInfo(path).size() <= qint64(kLimit));
}

// Builds a main() with a QCoreApplication and no window system, so the tests themselves run on a
// machine without a display.
QTEST_GUILESS_MAIN(TestAssistantCli)
#include "tst_assistantcli.moc"
