// kv4627s-assistant history as a script and a person run it: the table, the CSV, an account
// with no history, a history it cannot read, and its usage errors.

#include "records/historydatabase.h"
#include "records/historystore.h"
#include "tests/records/batchfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Starts the assistant executable as a child process and judges it only by its exit code, standard
// output and standard error. The environment built in init() goes through Run() to the child, and
// a RunResult brings back what the checks compare. The cases expect 0 when a history is shown or
// is empty, 1 when it cannot be read and 2 for wrong arguments.
const QString kAssistantPath = QStringLiteral(KV_ASSISTANT_PATH);

struct RunResult {
    // Stays -1 when the program never started or ran out of time, and Run() sets -2 after a crash.
    // Neither equals the 0, 1 or 2 that the tests expect.
    int status = -1;
    QString out;
    QString err;
};

RunResult Run(const QStringList& arguments, const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(kAssistantPath, arguments);
    RunResult result;
    // Also false when the program could not be started. After a timeout, the QProcess destructor
    // kills the child on return.
    if (!process.waitForFinished(120000))
        return result;
    // The exit code means nothing after a crash, so the kind of exit is asked first.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    // A console on Windows ends its lines with CR LF.
    result.out = QString::fromUtf8(process.readAllStandardOutput()).replace(u"\r\n"_s, u"\n"_s);
    result.err = QString::fromUtf8(process.readAllStandardError()).replace(u"\r\n"_s, u"\n"_s);
    return result;
}

// Holds no line end, so it serves both as a prefix of the raw output and as one whole line after a
// split.
const QString kHeader = u"tag,port,address,due,overdue,batch,certificate,calibrated,quantity,"
                        "reference,as found,as left,verdict,drift per year"_s;

} // namespace

class TestHistoryCli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void accountWithNoHistory_data();
    void accountWithNoHistory();
    void tableAndCsv();
    void historyThatCannotBeRead_data();
    void historyThatCannotBeRead();
    void usageErrors_data();
    void usageErrors();

private:
    // An account of its own: the data folder and the variable point into the test's folder.
    QProcessEnvironment m_environment;
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each data row as well as each plain test, so no row sees a file left
// by another. Replacing m_dir deletes the previous folder.
void TestHistoryCli::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.insert(u"HOME"_s, m_dir->path());
    m_environment.insert(u"XDG_DATA_HOME"_s, m_dir->filePath(u"data"_s));
    // A value inherited from the shell that runs the tests would name some other history.
    m_environment.remove(u"KV4627S_HISTORY"_s);
}

void TestHistoryCli::accountWithNoHistory_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");
    QTest::newRow("--csv: the header alone") << QStringList{u"history"_s, u"--csv"_s} << kHeader;
    QTest::newRow("a person is told")
        << QStringList{u"history"_s} << u"No calibrations in the history ("_s;
    QTest::newRow("a tag that was never calibrated")
        << QStringList{u"history"_s, u"--tag"_s, u"T-99"_s}
        << u"No calibrations of T-99 in the history ("_s;
}

void TestHistoryCli::accountWithNoHistory() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    const RunResult r = Run(arguments, m_environment);
    // Compared before the status, so that a failure shows the child's own message.
    QCOMPARE(r.err, QString());
    QCOMPARE(r.status, 0);
    QVERIFY2(r.out.startsWith(out), qPrintable(r.out));
    QVERIFY(r.out.endsWith(u'\n'));
    // Asking made no file.
    QVERIFY(!QFile::exists(m_dir->filePath(u"data/kv4627s/kv4627s-assistant/history.sqlite"_s)));
    // Stricter than the check above: not even a parent folder may be left behind.
    QVERIFY(!QDir(m_dir->filePath(u"data"_s)).exists());
}

void TestHistoryCli::tableAndCsv() {
#ifdef Q_OS_WIN
    // Windows keeps an account's data folder where no variable moves it: the file named instead.
    const QString own = m_dir->filePath(u"history.sqlite"_s);
    m_environment.insert(u"KV4627S_HISTORY"_s, own);
#else
    // The window's file in the account's data folder, as the window makes it.
    const QString own = m_dir->filePath(u"data/kv4627s/kv4627s-assistant/history.sqlite"_s);
#endif
    {
        // The block destroys the store and then the database before the child opens the file and
        // before it is copied.
        HistoryDatabase database;
        QVERIFY2(database.open(own), qPrintable(database.errorText()));
        HistoryStore store(database);
        QVERIFY(store.save(batchfixture::Load(3)));
    }
    const RunResult csv = Run({u"history"_s, u"--csv"_s, u"--tag"_s, u"T-01"_s}, m_environment);
    QCOMPARE(csv.status, 0);
    QStringList lines = csv.out.split(u'\n');
    // The output ends with a line end, so the split leaves an empty last piece. Without it, the
    // header and one row per quantity remain.
    QCOMPARE(lines.takeLast(), QString());
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), kHeader);
    // With no --interval the due date is a year after calibration: 2026-12-18 gives 2027-12-18.
    // The closing comma leaves the drift field empty.
    QCOMPARE(lines.at(1), u"T-01,/dev/ttyUSB0,3,2027-12-18,no,20261218-01,20261218-01-01,"
                          "2026-12-18T11:30:00.000+08:00,temperature,25.00,25.31,25.02,pass,"_s);
    QVERIFY(lines.at(2).contains(u",humidity,50.00,51.20,49.70,pass,"_s));

    // The variable and --database name other files; --interval moves the due date.
    const QString other = m_dir->filePath(u"elsewhere.sqlite"_s);
    QVERIFY(QFile::copy(own, other));
    QProcessEnvironment environment = m_environment;
    environment.insert(u"KV4627S_HISTORY"_s, other);
    // With the original gone, a run that ignored the variable or the option could not find these
    // rows.
    QFile::remove(own);
    const RunResult viaVariable =
        Run({u"history"_s, u"--csv"_s, u"--interval"_s, u"3"_s}, environment);
    QCOMPARE(viaVariable.status, 0);
    // Three months after 2026-12-18.
    QVERIFY2(viaVariable.out.contains(u"T-01,/dev/ttyUSB0,3,2027-03-18,"_s),
             qPrintable(viaVariable.out));
    // T-02 never took its write: due at once, first in the list.
    QVERIFY2(viaVariable.out.section(u'\n', 1, 1)
                 .startsWith(u"\"T-02, spare\",/dev/ttyUSB0,4,"
                             "2026-12-18,yes,"_s),
             qPrintable(viaVariable.out));
    // Only the option names the copy here. On Windows the variable still names the removed file,
    // so the option has to win over it.
    const RunResult viaOption = Run({u"history"_s, u"--database"_s, other}, m_environment);
    QCOMPARE(viaOption.status, 0);
    QVERIFY2(viaOption.out.startsWith(u"T-02, spare  /dev/ttyUSB0 address 4  OVERDUE: never "
                                      "passed\n"_s),
             qPrintable(viaOption.out));
    QVERIFY(viaOption.out.contains(u"T-01  /dev/ttyUSB0 address 3  "_s));
    QVERIFY(viaOption.out.contains(u"20261218-01-01  temperature  25.00      25.31     25.02"_s));
}

void TestHistoryCli::historyThatCannotBeRead_data() {
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("message");
    QTest::newRow("written by a newer assistant")
        << u"newer"_s << u"schema version 99, newer than the"_s;
    QTest::newRow("not an SQLite file") << u"text"_s << u"cannot read"_s;
    QTest::newRow("a folder") << u"folder"_s << u"is a folder"_s;
}

void TestHistoryCli::historyThatCannotBeRead() {
    QFETCH(QString, setUp);
    QFETCH(QString, message);
    const QString path = m_dir->filePath(u"history.sqlite"_s);
    if (setUp == u"newer"_s) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"newer"_s);
            db.setDatabaseName(path);
            QVERIFY(db.open());
            // Writing the version creates the file: a valid database whose number alone is the
            // obstacle. The temporary query is gone before close().
            QVERIFY(QSqlQuery(db).exec(u"PRAGMA user_version = 99"_s));
            db.close();
        }
        // Outside the inner block because Qt wants no QSqlDatabase object alive when its
        // connection is removed.
        QSqlDatabase::removeDatabase(u"newer"_s);
    } else if (setUp == u"text"_s) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Must not be empty, since SQLite accepts a file of zero length as a new database. Leaving
        // the branch closes the file and flushes it before the child runs.
        file.write(QByteArray("tag,port\n").repeated(100));
    } else {
        QVERIFY(QDir(m_dir->path()).mkdir(u"history.sqlite"_s));
    }
    // Both output forms must fail alike, with nothing on standard output that a script could take
    // for data.
    for (const bool csv : {false, true}) {
        QStringList arguments{u"history"_s, u"--database"_s, path};
        if (csv)
            arguments << u"--csv"_s;
        const RunResult r = Run(arguments, m_environment);
        QCOMPARE(r.status, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(u"history: "_s) && r.err.contains(message), qPrintable(r.err));
    }
}

void TestHistoryCli::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // The value just below the lowest one allowed.
    QTest::newRow("interval 0") << QStringList{u"history"_s, u"--interval"_s, u"0"_s}
                                << u"--interval takes 1 to 120 (months), not 0"_s;
    QTest::newRow("an unknown option")
        << QStringList{u"history"_s, u"--all"_s} << u"Unknown option 'all'."_s;
    QTest::newRow("a tag without the option")
        << QStringList{u"history"_s, u"T-01"_s} << u"unexpected argument: T-01"_s;
}

void TestHistoryCli::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const RunResult r = Run(arguments, m_environment);
    QCOMPARE(r.status, 2);
    QCOMPARE(r.out, QString());
    // The added line end makes this match the whole first line, not just its beginning.
    QVERIFY2(r.err.startsWith(u"kv4627s-assistant: "_s + message + u'\n'), qPrintable(r.err));
    QVERIFY(r.err.contains(u"kv4627s-assistant history [--tag T]"_s));
}

QTEST_GUILESS_MAIN(TestHistoryCli)
#include "tst_historycli.moc"
