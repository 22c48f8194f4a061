// The History step on real widgets over a real SQLite history that the test fills through the
// history store: sensors overdue first, then by due date; the runs of the sensor picked; the
// filter by tag; the CSV export, byte for byte what `kv4627s-assistant history --csv` prints;
// a history that cannot be opened said plainly; the lab's details remembered and read back
// without widgets; the step refreshed when the technician opens it.

#include "assistantwindow/assistantsettings.h"
#include "assistantwindow/assistantwindow.h"
#include "assistantwindow/historypage.h"
#include "records/historydatabase.h"
#include "records/historystore.h"
#include "tests/assistant_window/recordingmessenger.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

const QDate kToday(2026, 12, 18);

struct Run {
    QString tag;
    QDate day;
    double foundT;
    double leftT;
    Verdict verdict;
};

// Each run a load of its own, one sensor at address 5 on COM3.
BatchRecord LoadOf(const Run& run, int number) {
    BatchRecord r;
    r.batchNumber =
        u"%1-%2"_s.arg(run.day.toString(u"yyyyMMdd"_s)).arg(number, 2, 10, QLatin1Char('0'));
    r.started = QDateTime(run.day, QTime(9, 0), QTimeZone(8 * 3600));
    r.finished = r.started.addSecs(3 * 3600);
    r.port = u"COM3"_s;
    r.outcome = RunOutcome::Judged;
    BatchSensor s;
    s.tag = run.tag;
    s.address = 5;
    s.state = BatchSensorState::Calibrated;
    for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
        BatchQuantity b;
        const bool t = q == Quantity::Temperature;
        b.calibrated.reference = t ? 25.0 : 50.0;
        b.calibrated.tolerance = t ? 0.2 : 1.5;
        b.calibrated.asFound = t ? run.foundT : 51.0;
        b.calibrated.asLeft = t ? run.leftT : 50.2;
        b.calibrated.verdict = t ? run.verdict : Verdict::Pass;
        s.quantity(q) = b;
    }
    r.sensors << s;
    return r;
}

// T-10 last passed two years ago: overdue. T-03 passed eleven months ago: due next month. P-7
// passed last month. T-22 failed last year and never passed: due from that run, overdue.
// T-10 was calibrated twice, a year apart, and drifted +0.20 °C in that year.
const QList<Run> kRuns{
    {u"T-10"_s, QDate(2023, 12, 1), 25.30, 25.02, Verdict::Pass},
    {u"T-10"_s, QDate(2024, 11, 30), 25.22, 25.01, Verdict::Pass},
    {u"T-03"_s, QDate(2026, 1, 20), 25.10, 25.00, Verdict::Pass},
    {u"P-7"_s, QDate(2026, 11, 2), 25.05, 25.01, Verdict::Pass},
    {u"T-22"_s, QDate(2025, 3, 5), 25.90, 25.40, Verdict::Fail},
};

QStringList Column(const QTableWidget* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return texts;
}

} // namespace

class TestHistoryPage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sensorsOverdueFirstWithTheirRuns();
    void filterByTag_data();
    void filterByTag();
    void exportWritesTheCommandLinesCsv();
    void aHistoryThatCannotBeOpenedIsSaid_data();
    void aHistoryThatCannotBeOpenedIsSaid();
    void labDetailsRoundTrip();
    void theIntervalMovesTheDueDates();
    void theStepRefreshesWhenOpened();

private:
    void fill(const QList<Run>& runs);
    std::unique_ptr<HistoryPage> page();

    QTemporaryDir m_dir;
    QString m_path;
    RecordingMessenger m_messenger;
};

void TestHistoryPage::initTestCase() {
    QVERIFY(m_dir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(u"settings"_s));
    QApplication::setOrganizationName(u"kv4627s-test"_s);
    QApplication::setApplicationName(u"kv4627s-assistant"_s);
}

void TestHistoryPage::init() {
    QSettings().clear();
    m_path = m_dir.filePath(u"%1.sqlite"_s.arg(QString::fromLatin1(QTest::currentTestFunction())));
    QFile::remove(m_path);
    qputenv("KV4627S_HISTORY", m_path.toLocal8Bit());
    m_messenger = RecordingMessenger();
}

void TestHistoryPage::cleanup() {
    qunsetenv("KV4627S_HISTORY");
}

void TestHistoryPage::fill(const QList<Run>& runs) {
    HistoryDatabase database;
    QVERIFY2(database.open(m_path), qPrintable(database.errorText()));
    HistoryStore store(database);
    int number = 0;
    for (const Run& run : runs)
        QVERIFY2(store.save(LoadOf(run, ++number)), qPrintable(store.errorText()));
}

std::unique_ptr<HistoryPage> TestHistoryPage::page() {
    auto shown = std::make_unique<HistoryPage>(&m_messenger);
    shown->setToday(kToday);
    shown->resize(1100, 700);
    shown->show();
    shown->refresh();
    return shown;
}

void TestHistoryPage::sensorsOverdueFirstWithTheirRuns() {
    fill(kRuns);
    const auto p = page();
    QTableWidget* sensors = p->sensorTable();
    // Overdue first (by due date), then by due date.
    QCOMPARE(Column(sensors, 0), (QStringList{u"T-22"_s, u"T-10"_s, u"T-03"_s, u"P-7"_s}));
    QCOMPARE(Column(sensors, 5),
             (QStringList{u"2025-03-05"_s, u"2025-11-30"_s, u"2027-01-20"_s, u"2027-11-02"_s}));
    QCOMPARE(Column(sensors, 6), (QStringList{u"从未合格"_s, u"已过期"_s, u"有效"_s, u"有效"_s}));
    QCOMPARE(Column(sensors, 3), (QStringList{u"1"_s, u"2"_s, u"1"_s, u"1"_s}));
    QCOMPARE(Column(sensors, 4).first(), u"无"_s);
    QVERIFY(sensors->item(1, 0)->font().bold());
    QVERIFY(!sensors->item(2, 0)->font().bold());
    QVERIFY(p->state()->text().contains(u"4 个传感器，其中 2 个已过期"_s));

    // T-10's runs, the latest first, one row per quantity: its temperature drifted +0.20 °C
    // over the year (as-found 25.22 against as-left 25.02 at the run before).
    sensors->selectRow(1);
    QTableWidget* runs = p->runTable();
    QCOMPARE(runs->rowCount(), 4);
    QCOMPARE(Column(runs, 0).first(),
             QDateTime(QDate(2024, 11, 30), QTime(12, 0), QTimeZone(8 * 3600))
                 .toLocalTime()
                 .toString(u"yyyy-MM-dd HH:mm"_s));
    QCOMPARE(Column(runs, 1).first(), u"20241130-02"_s);
    QCOMPARE(Column(runs, 2), (QStringList{u"温度"_s, u"湿度"_s, u"温度"_s, u"湿度"_s}));
    QCOMPARE(runs->item(0, 4)->text(), u"25.22 °C"_s);
    QCOMPARE(runs->item(0, 5)->text(), u"25.01 °C"_s);
    QCOMPARE(runs->item(0, 6)->text(), u"+0.20 °C"_s);
    QCOMPARE(runs->item(2, 6)->text(), u"—"_s); // the first run has nothing to drift from
    QCOMPARE(runs->item(0, 7)->text(), u"合格"_s);
    QCOMPARE(runs->item(1, 4)->text(), u"51.00 %RH"_s);

    // T-22's one run failed.
    sensors->selectRow(0);
    QCOMPARE(runs->rowCount(), 2);
    QCOMPARE(runs->item(0, 7)->text(), u"不合格"_s);
}

void TestHistoryPage::filterByTag_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("part of a tag, any case")
        << u"t-"_s << QStringList{u"T-22"_s, u"T-10"_s, u"T-03"_s};
    QTest::newRow("one tag") << u"P-7"_s << QStringList{u"P-7"_s};
    QTest::newRow("none") << u"X"_s << QStringList();
    QTest::newRow("cleared") << QString() << QStringList{u"T-22"_s, u"T-10"_s, u"T-03"_s, u"P-7"_s};
}

void TestHistoryPage::filterByTag() {
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    fill(kRuns);
    const auto p = page();
    QTest::keyClicks(p->filterField(), u"T-1"_s);
    QCOMPARE(Column(p->sensorTable(), 0), QStringList{u"T-10"_s});
    p->filterField()->clear();
    QTest::keyClicks(p->filterField(), typed);
    QCOMPARE(Column(p->sensorTable(), 0), shown);
    // The runs shown belong to a sensor shown.
    QCOMPARE(p->runTable()->rowCount() > 0, !shown.isEmpty());
}

void TestHistoryPage::exportWritesTheCommandLinesCsv() {
    fill(kRuns);
    QProcess cli;
    cli.start(QStringLiteral(KV_ASSISTANT_PATH),
              {u"history"_s, u"--csv"_s, u"--database"_s, m_path});
    QVERIFY(cli.waitForFinished(60000));
    QCOMPARE(cli.exitCode(), 0);
    const QByteArray printed = cli.readAllStandardOutput();
    QCOMPARE(printed.count('\n'), qsizetype(11)); // the header and 5 runs of two quantities

    auto p = std::make_unique<HistoryPage>(&m_messenger);
    p->refresh(); // judged today, as the command line judges
    const QString csv = m_dir.filePath(u"exported.csv"_s);
    QFile::remove(csv);
    m_messenger.files << csv;
    p->exportButton()->click();
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), printed);
    file.close();
    QVERIFY(m_messenger.asked.isEmpty());
    QVERIFY(m_messenger.warned.isEmpty());

    // Filtered, the file holds the sensors shown; over an existing file only when told so.
    QTest::keyClicks(p->filterField(), u"P-7"_s);
    m_messenger.files << csv;
    m_messenger.answers << false;
    p->exportButton()->click();
    QCOMPARE(m_messenger.asked.size(), 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), printed);
    file.close();
    m_messenger.files << csv;
    m_messenger.answers << true;
    p->exportButton()->click();
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), qsizetype(4)); // header, two rows, and the end of the last line
    QVERIFY(lines.at(1).startsWith("P-7,"));
    QVERIFY(lines.at(2).startsWith("P-7,"));

    // A folder that cannot take the file: said, nothing half-written.
    m_messenger.files << m_dir.filePath(u"no-such-folder/history.csv"_s);
    p->exportButton()->click();
    QCOMPARE(m_messenger.warned.size(), 1);
    QVERIFY2(m_messenger.warned.first().startsWith(u"无法导出校准历史"_s),
             qPrintable(m_messenger.warned.first()));
}

void TestHistoryPage::aHistoryThatCannotBeOpenedIsSaid_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("not a database") << u"garbage"_s << u"无法打开校准历史"_s;
    QTest::newRow("written by a newer program") << u"newer"_s << u"无法打开校准历史"_s;
    QTest::newRow("a folder") << u"folder"_s << u"无法打开校准历史"_s;
    QTest::newRow("none yet") << u"missing"_s << u"校准历史里还没有记录"_s;
}

void TestHistoryPage::aHistoryThatCannotBeOpenedIsSaid() {
    QFETCH(QString, kind);
    QFETCH(QString, said);
    if (kind == u"garbage"_s) {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'x'));
    } else if (kind == u"newer"_s) {
        fill(kRuns.mid(0, 1));
        {
            auto db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"newer"_s);
            db.setDatabaseName(m_path);
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(u"PRAGMA user_version = 999"_s));
            db.close();
        }
        QSqlDatabase::removeDatabase(u"newer"_s);
    } else if (kind == u"folder"_s) {
        QVERIFY(QDir().mkpath(m_path));
    }
    const auto p = page();
    QVERIFY2(p->state()->text().startsWith(said), qPrintable(p->state()->text()));
    QVERIFY(p->state()->text().contains(QDir::toNativeSeparators(m_path)));
    QCOMPARE(p->sensorTable()->rowCount(), 0);
    QCOMPARE(p->runTable()->rowCount(), 0);
    QCOMPARE(p->exportButton()->isEnabled(), kind == u"missing"_s);
    // Looking made no file.
    QCOMPARE(QFileInfo::exists(m_path), kind != u"missing"_s);
    if (kind == u"folder"_s)
        QDir(m_path).removeRecursively();
}

void TestHistoryPage::labDetailsRoundTrip() {
    QCOMPARE(CalibrationIntervalMonths(), 12);
    {
        const auto p = page();
        QTest::keyClicks(p->labNameField(), u"Lab of Example"_s);
        QTest::keyClicks(p->labAddressField(), u"12 Meter Road, Suzhou"_s);
        p->calibratedByField()->insert(u"李伟"_s); // typed with an input method
        QTest::keyClicks(p->approvedByField(), u"Zhang Min "_s);
        p->intervalField()->setValue(6);
    }
    // Read without widgets, as the chamber step reads it for the certificates.
    const CalibrationLab lab = LabSettings();
    QCOMPARE(lab.name, u"Lab of Example"_s);
    QCOMPARE(lab.address, u"12 Meter Road, Suzhou"_s);
    QCOMPARE(lab.customer, QString()); // optional
    QCOMPARE(lab.calibratedBy, u"李伟"_s);
    QCOMPARE(lab.approvedBy, u"Zhang Min"_s);
    QCOMPARE(CalibrationIntervalMonths(), 6);
    // A new window shows them again.
    const auto again = page();
    QCOMPARE(again->labNameField()->text(), u"Lab of Example"_s);
    QCOMPARE(again->approvedByField()->text(), u"Zhang Min"_s);
    QCOMPARE(again->intervalField()->value(), 6);

    // An interval edited by hand into nonsense falls back to 12 months.
    for (const QVariant& bad : {QVariant(0), QVariant(121), QVariant(u"a year"_s)}) {
        QSettings().setValue(u"lab/intervalMonths"_s, bad);
        QCOMPARE(CalibrationIntervalMonths(), 12);
    }
}

void TestHistoryPage::theIntervalMovesTheDueDates() {
    fill(kRuns);
    const auto p = page();
    QCOMPARE(Column(p->sensorTable(), 6).count(u"已过期"_s), 1);
    // Over three years T-10 is in time and due before the others; T-22 never passed and stays
    // overdue.
    p->intervalField()->setValue(36);
    QCOMPARE(Column(p->sensorTable(), 0), (QStringList{u"T-22"_s, u"T-10"_s, u"T-03"_s, u"P-7"_s}));
    QCOMPARE(Column(p->sensorTable(), 6),
             (QStringList{u"从未合格"_s, u"有效"_s, u"有效"_s, u"有效"_s}));
    QCOMPARE(Column(p->sensorTable(), 5).at(1), u"2027-11-30"_s);
    QVERIFY(!p->sensorTable()->item(1, 0)->font().bold());
}

void TestHistoryPage::theStepRefreshesWhenOpened() {
    QSettings().setValue(u"window/step"_s, 0);
    auto messenger = std::make_unique<RecordingMessenger>();
    AssistantWindow window(std::move(messenger));
    window.loadSettings();
    window.show();
    QTabWidget* steps = window.steps();
    const int at = steps->indexOf(window.historyPage());
    QVERIFY(at >= 0);
    QCOMPARE(steps->tabText(at), u"历史"_s);
    // A run ends while another step is shown; opening History shows it.
    fill(kRuns.mid(3, 1));
    QCOMPARE(window.historyPage()->sensorTable()->rowCount(), 0);
    steps->setCurrentIndex(at);
    QCOMPARE(Column(window.historyPage()->sensorTable(), 0), QStringList{u"P-7"_s});
}

QTEST_MAIN(TestHistoryPage)
#include "tst_historypage.moc"
