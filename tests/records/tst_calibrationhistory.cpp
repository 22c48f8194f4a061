// The history as the technician asks for it: runs by tag, drift per year, the next due date
// from the calibration interval, overdue sensors first, and its CSV.

#include "records/calibrationhistory.h"
#include "records/historydatabase.h"
#include "records/historystore.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// leftT and verdict are empty together in D's row, and LoadOf passes them on as they are, so the
// saved quantity then has neither an as-left value nor a verdict.
struct Run {
    QString tag;
    QDate day;
    double foundT;
    std::optional<double> leftT;
    std::optional<Verdict> verdict;
};

// Each run one load of its own: the history joins them by tag.
BatchRecord LoadOf(const Run& run, int number) {
    BatchRecord r;
    // The number is the run's place in kRuns, counted over all days and not per day: B is the
    // fourth row, so its batch is 20261101-04. Two digits with a leading zero keep the width that
    // the expected strings are written with.
    r.batchNumber =
        u"%1-%2"_s.arg(run.day.toString(u"yyyyMMdd"_s)).arg(number, 2, 10, QLatin1Char('0'));
    // A fixed offset of eight hours, not the machine's zone, so that the finish three hours later
    // is 12:00+08:00 wherever the test runs, as csv() expects.
    r.started = QDateTime(run.day, QTime(9, 0), QTimeZone(8 * 3600));
    r.finished = r.started.addSecs(3 * 3600);
    r.port = u"COM3"_s;
    BatchSensor s;
    s.tag = run.tag;
    s.address = 5;
    BatchQuantity t;
    t.calibrated.reference = 25.0;
    t.calibrated.tolerance = 0.2;
    t.calibrated.asFound = run.foundT;
    t.calibrated.asLeft = run.leftT;
    t.calibrated.verdict = run.verdict;
    s.temperature = t;
    // D has no verdict and so gets no humidity: it makes one CSV line where B makes two.
    if (run.verdict) {
        BatchQuantity h;
        h.calibrated.reference = 50.0;
        // Found at +1.0 and left at +0.2 in each judged run, so from one run of A to the next
        // humidity drifts by 0.8.
        h.calibrated.asFound = 51.0;
        h.calibrated.asLeft = 50.2;
        h.calibrated.verdict = Verdict::Pass;
        s.humidity = h;
    }
    r.sensors << s;
    return r;
}

// LoadOf numbers the runs by their order here, so a row put in before another changes the batch
// and certificate numbers that driftPerYear and csv expect. Add new rows at the end.
const QList<Run> kRuns{
    // A: passed a year ago, and drifted +0.20 °C over the 365 days since.
    {u"A"_s, QDate(2025, 1, 10), 25.30, 25.02, Verdict::Pass},
    {u"A"_s, QDate(2026, 1, 10), 25.2165, 25.01, Verdict::Pass},
    // A run repeated two days later gives no drift: too short to tell from noise.
    {u"A"_s, QDate(2026, 1, 12), 25.05, 25.00, Verdict::Pass},
    // B passed lately.
    {u"B, spare"_s, QDate(2026, 11, 1), 25.10, 25.00, Verdict::Pass},
    // C never passed: its as-left failed.
    {u"C"_s, QDate(2026, 6, 1), 25.60, 25.30, Verdict::Fail},
    // D ended before its verdict.
    {u"D"_s, QDate(2026, 12, 1), 24.70, std::nullopt, std::nullopt},
};

// One line per sensor, such as "C 2026-06-01 overdue", so that a single comparison checks the
// order, the due dates and the overdue marks together.
QStringList Tags(const QList<SensorHistory>& history) {
    QStringList tags;
    for (const SensorHistory& h : history)
        tags << u"%1 %2%3"_s.arg(h.tag, h.due.toString(Qt::ISODate),
                                 h.overdue ? u" overdue"_s : QString());
    return tags;
}

} // namespace

// The slots read one database that initTestCase fills once, so a slot that saved to it would
// change what the later ones find. emptyHistory makes a database of its own for that reason.
class TestCalibrationHistory : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void overdueFirst_data();
    void overdueFirst();
    void driftPerYear();
    void oneTag();
    void csv();
    void emptyHistory();

private:
    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it: the database is gone by the time its folder
    // is removed.
    HistoryDatabase m_database;
};

void TestCalibrationHistory::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(m_database.open(m_dir.filePath(u"history.sqlite"_s)));
    HistoryStore store(m_database);
    int number = 0;
    for (const Run& run : kRuns)
        QVERIFY2(store.save(LoadOf(run, ++number)), qPrintable(store.errorText()));
}

void TestCalibrationHistory::overdueFirst_data() {
    QTest::addColumn<int>("months");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("order");
    // A's latest pass, 2026-01-12, plus 12 months is 2027-01-12, one day before today. C and D
    // have no pass to count from, so they are due on the day of their own run.
    QTest::newRow("12 months, A's year just over")
        << 12 << QDate(2027, 1, 13)
        << QStringList{u"C 2026-06-01 overdue"_s, u"D 2026-12-01 overdue"_s,
                       u"A 2027-01-12 overdue"_s, u"B, spare 2027-11-01"_s};
    // Overdue means that the due day is past, so A loses its mark on 2027-01-12 itself. The order
    // stays the same, as it follows the due dates.
    QTest::newRow("12 months, on A's due day it is not yet overdue")
        << 12 << QDate(2027, 1, 12)
        << QStringList{u"C 2026-06-01 overdue"_s, u"D 2026-12-01 overdue"_s, u"A 2027-01-12"_s,
                       u"B, spare 2027-11-01"_s};
    // With 6 months A's due day moves from 2027-01-12 to 2026-07-12 and so ahead of D's. C and D
    // stay where they were, because the interval does not enter into their dates.
    QTest::newRow("6 months: B comes due before A's next")
        << 6 << QDate(2026, 12, 18)
        << QStringList{u"C 2026-06-01 overdue"_s, u"A 2026-07-12 overdue"_s,
                       u"D 2026-12-01 overdue"_s, u"B, spare 2027-05-01"_s};
}

void TestCalibrationHistory::overdueFirst() {
    QFETCH(int, months);
    QFETCH(QDate, today);
    QFETCH(QStringList, order);
    // An empty tag asks for all the sensors.
    const auto history = LoadCalibrationHistory(m_database, QString(), months, today);
    QVERIFY(history);
    QCOMPARE(Tags(*history), order);
}

void TestCalibrationHistory::driftPerYear() {
    const auto history = LoadCalibrationHistory(m_database, u"A"_s, 12, QDate(2026, 12, 18));
    QVERIFY(history);
    QCOMPARE(history->size(), 1);
    const QList<PastRun>& runs = history->at(0).runs;
    QCOMPARE(runs.size(), 3);
    // The runs come oldest first, and the first has no earlier as-left value to drift from.
    const PastQuantity& first = runs.at(0).quantities.at(0);
    QCOMPARE(first.quantity, Quantity::Temperature);
    QVERIFY(!first.driftPerYear);
    // (25.2165 − 25) − (25.02 − 25) over 365 days.
    const auto drift = runs.at(1).quantities.at(0).driftPerYear;
    QVERIFY(drift);
    // The as-left error of the earlier run is taken from the as-found error of the later one:
    // 0.2165 − 0.02 = 0.1965, which a year of 365.25 days makes 0.1966.
    QVERIFY2(qAbs(*drift - 0.1965 * 365.25 / 365.0) < 1e-9, qPrintable(QString::number(*drift)));
    // Two days would turn 0.05 − 0.01 = 0.04 °C into about 7.3 °C a year.
    QVERIFY(!runs.at(2).quantities.at(0).driftPerYear);
    // Humidity is judged the same way, its own drift apart.
    QCOMPARE(runs.at(1).quantities.at(1).quantity, Quantity::Humidity);
    QVERIFY(qAbs(*runs.at(1).quantities.at(1).driftPerYear - 0.8 * 365.25 / 365.0) < 1e-9);
    QCOMPARE(runs.at(1).certificate, u"20260110-02-01"_s);
}

void TestCalibrationHistory::oneTag() {
    const auto history = LoadCalibrationHistory(m_database, u"B, spare"_s, 12, QDate(2026, 12, 18));
    QVERIFY(history);
    QCOMPARE(Tags(*history), QStringList{u"B, spare 2027-11-01"_s});
    // A tag without runs is no error: the result holds a value, and that value is an empty list.
    const auto none = LoadCalibrationHistory(m_database, u"Z"_s, 12, QDate(2026, 12, 18));
    QVERIFY(none && none->isEmpty());
}

void TestCalibrationHistory::csv() {
    QCOMPARE(CalibrationHistoryCsvHeader(),
             u"tag,port,address,due,overdue,batch,certificate,calibrated,quantity,reference,"
             "as found,as left,verdict,drift per year"_s);
    const auto b = LoadCalibrationHistory(m_database, u"B, spare"_s, 12, QDate(2026, 12, 18));
    // Each quantity has its own line, temperature first. The tag is quoted for its comma, and the
    // drift is empty because B has one run.
    QCOMPARE(CalibrationHistoryCsvLines(*b),
             (QStringList{u"\"B, spare\",COM3,5,2027-11-01,no,20261101-04,20261101-04-01,"
                          "2026-11-01T12:00:00.000+08:00,temperature,25.00,25.10,25.00,pass,"_s,
                          u"\"B, spare\",COM3,5,2027-11-01,no,20261101-04,20261101-04-01,"
                          "2026-11-01T12:00:00.000+08:00,humidity,50.00,51.00,50.20,pass,"_s}));
    const auto d = LoadCalibrationHistory(m_database, u"D"_s, 12, QDate(2026, 12, 18));
    // As left, verdict and drift are empty cells, not zeros, so the line ends in bare commas.
    QCOMPARE(CalibrationHistoryCsvLines(*d),
             QStringList{u"D,COM3,5,2026-12-01,yes,20261201-06,20261201-06-01,"
                         "2026-12-01T12:00:00.000+08:00,temperature,25.00,24.70,,,"_s});
    const auto a = LoadCalibrationHistory(m_database, u"A"_s, 12, QDate(2026, 12, 18));
    // Each of A's runs gives two lines, so index 2 is the second run's temperature; its drift of
    // 0.1966 is printed as 0.20.
    QVERIFY(CalibrationHistoryCsvLines(*a).at(2).endsWith(u",pass,0.20"_s));
    const QString table = CalibrationHistoryTable(*a, QDate(2026, 12, 18));
    // From 18 December to 12 January is 13 + 12 = 25 days.
    QVERIFY2(table.contains(u"A  COM3 address 5  due 2027-01-12 (in 25 days)"_s),
             qPrintable(table));
    QVERIFY2(table.contains(u"+0.20 °C"_s), qPrintable(table));
}

// A file just made, with no runs in it, must give an empty list and not a failure. The CSV then
// has no lines, as its header comes from a function of its own.
void TestCalibrationHistory::emptyHistory() {
    QTemporaryDir dir;
    HistoryDatabase database;
    QVERIFY(database.open(dir.filePath(u"empty.sqlite"_s)));
    const auto history = LoadCalibrationHistory(database, QString(), 12, QDate(2026, 12, 18));
    QVERIFY(history && history->isEmpty());
    QVERIFY(CalibrationHistoryCsvLines(*history).isEmpty());
}

QTEST_GUILESS_MAIN(TestCalibrationHistory)
#include "tst_calibrationhistory.moc"
