/*
 * Builds one batch record in memory, saves it to a fresh SQLite file after each change a
 * calibration run would make, and turns the timings into table rows. The same record is changed in
 * place throughout, so each save hands the store the complete load while only a small part differs
 * from the save before. The log is emptied before every save, which makes its size afterwards
 * belong to that save alone. The steps must keep their order: the as-left traces continue the
 * as-found ones, and the read-back at the end is compared with the record as last saved.
 */
#include "bench/historyscenario.h"

#include "bench/console.h"
#include "bench/processclock.h"
#include "records/historydatabase.h"
#include "records/historystore.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The row labels and the section title spell these numbers out (32 sensors, 14,400 readings, 64
// offsets, 30 min), so a change here needs the texts in AddHistoryRows changed too.
constexpr int kSensors = 32;
constexpr int kFoundReadings = 4 * 3600; // four hours at one reading a second
constexpr int kLeftReadings = 30 * 60;   // the as-left settling after the writes
constexpr int kFloorCommits = 10;

// A first-order approach read once a second from second `from`, at minutes since the load's
// first reading, with a wobble in the last digit so that no two points are alike.
void AppendSettling(QList<QPointF>& trace, double start, double final, double tauSeconds, int from,
                    int count) {
    trace.reserve(trace.size() + count);
    for (int i = 0; i < count; ++i) {
        const int second = from + i;
        // At i = 0 this is start, and after tauSeconds about 63 % of the way is covered: from 20.0
        // to 25.3 with a tau of 900, reading 900 is about 23.35 before the wobble. The wobble
        // repeats every five seconds as -0.02, 0.02, 0.01, 0, -0.01. The product stays within int:
        // the last second used is 16,199, giving about 128 million.
        const double value = final - (final - start) * std::exp(-i / tauSeconds) +
                             0.01 * static_cast<double>((second * 7919) % 5 - 2);
        trace.append(QPointF(second / 60.0, value));
    }
}

BatchRecord FoundLoad() {
    BatchRecord r;
    r.batchNumber = u"20261218-07"_s;
    r.started = QDateTime(QDate(2026, 12, 18), QTime(8, 0), QTimeZone(8 * 3600));
    r.port = u"/dev/ttyUSB0"_s;
    r.baud = 9600;
    r.reference = {u"Chilled-mirror hygrometer"_s,
                   u"SN 4711"_s,
                   u"CNAS-2026-0815"_s,
                   QDate(2027, 6, 30),
                   0.10,
                   0.80};
    r.lab = {u"Lab"_s, u"12 Meter Road"_s, QString(), u"Li Wei"_s, u"Zhang Min"_s};
    r.room = {21.5, 45.0, u"entered"_s};
    r.temperatureTolerance = 0.2;
    r.humidityTolerance = 1.5;
    r.rule = DecisionRule::GuardBanded;
    r.outcome = RunOutcome::Partial;
    for (int i = 0; i < kSensors; ++i) {
        BatchSensor s;
        s.tag = u"T-%1"_s.arg(i + 1, 2, 10, QLatin1Char('0'));
        s.address = i + 1;
        for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
            const bool t = q == Quantity::Temperature;
            BatchQuantity b;
            b.calibrated.reference = t ? 25.0 : 50.0;
            b.calibrated.tolerance = t ? r.temperatureTolerance : r.humidityTolerance;
            // Each sensor is off by a slightly different amount. Temperature runs from 25.30 on
            // the first sensor to 25.61 on the last, so the offsets meant run from -0.30 to -0.61;
            // humidity runs from 48.80 to 49.11, with offsets from 1.20 down to 0.89.
            b.calibrated.asFound = b.calibrated.reference + (t ? 0.3 : -1.2) + 0.01 * i;
            b.calibrated.offsetMeant = b.calibrated.reference - b.calibrated.asFound;
            b.asFoundUncertainty = UncertaintyBudget{0.05, 0.003, 0.01, 0.0, 0.11};
            s.quantity(q) = b;
            // The trace settles on this quantity's own as-found value, so the curve and the figure
            // agree.
            AppendSettling(t ? s.temperatureTrace : s.humidityTrace, t ? 20.0 : 40.0,
                           b.calibrated.asFound, t ? 900.0 : 1500.0, 0, kFoundReadings);
        }
        // The last five minutes of the trace, in minutes like its x values: 235 to 240.
        s.asFoundWindow = std::pair((kFoundReadings - 300) / 60.0, kFoundReadings / 60.0);
        r.sensors << s;
    }
    return r;
}

// Empties the write-ahead log into the file, so that the next step's log is its own.
void Checkpoint(HistoryDatabase& database) {
    QSqlQuery q(database.connection());
    if (!q.exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s))
        fail(u"cannot checkpoint the bench's history"_s);
}

struct Step {
    double ms = 0;
    double walKb = 0;
};

Step Save(HistoryDatabase& database, HistoryStore& store, const BatchRecord& record) {
    // Done before the clock starts, so that moving the previous step's pages into the file is not
    // charged to this one.
    Checkpoint(database);
    const std::int64_t t0 = MonotonicNs();
    if (!store.save(record))
        fail(u"the bench's history was not saved: "_s + store.errorText());
    Step step;
    // The clock is read before the log's size is looked up, which keeps the lookup out of the
    // time. The size counts whole pages with their headers, as SQLite logs them, not just the
    // bytes that changed.
    step.ms = static_cast<double>(MonotonicNs() - t0) / 1e6;
    step.walKb = static_cast<double>(QFileInfo(database.path() + u"-wal"_s).size()) / 1024.0;
    return step;
}

QString Size(double kb) {
    return kb >= 1024.0 ? Fixed(kb / 1024.0, 1) + u" MB"_s : Fixed(kb, 0) + u" kB"_s;
}

QString StepText(const Step& step) {
    return Fixed(step.ms, 1) + u" ms, "_s + Size(step.walKb) + u" to the WAL"_s;
}

// Point for point, to the last bit (QPointF's own == is fuzzy).
bool Same(const QList<QPointF>& a, const QList<QPointF>& b) {
    // The sizes must be compared first: this form of std::equal reads as many points from b as a
    // has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const QPointF& p, const QPointF& q) {
               return p.x() == q.x() && p.y() == q.y();
           });
}

} // namespace

void AddHistoryRows(FigureTable& table, const std::string& scratch) {
    const QString path = QString::fromStdString(scratch) + u"/history-bench.sqlite"_s;
    // A file left by an earlier run would already hold this batch, and the first save would then
    // not be a first one.
    QFile::remove(path);
    HistoryDatabase database;
    if (!database.open(path))
        fail(u"cannot open the bench's history: "_s + database.errorText());
    HistoryStore store(database);
    BatchRecord record = FoundLoad();

    const Step first = Save(database, store, record);
    // Each offset written and read back: one quantity of one sensor changes.
    std::vector<double> writeMs;
    std::vector<double> writeKb;
    for (BatchSensor& sensor : record.sensors) {
        for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
            // A reference into the record, so the next save sees the change. The loops make 32 × 2
            // = 64 saves, each with one more quantity written than the last.
            CalibratedQuantity& c = sensor.quantity(q)->calibrated;
            c.fate = WriteFate::ReadBackEqual;
            c.offsetNow = c.offsetMeant;
            const Step step = Save(database, store, record);
            writeMs.push_back(step.ms);
            writeKb.push_back(step.walKb);
        }
    }
    // All settled again and judged: each trace goes on with the as-left settling.
    for (BatchSensor& sensor : record.sensors) {
        for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
            const bool t = q == Quantity::Temperature;
            BatchQuantity& b = *sensor.quantity(q);
            b.calibrated.asLeft = b.calibrated.reference + 0.01;
            b.calibrated.verdict = Verdict::Pass;
            b.asLeftUncertainty = b.asFoundUncertainty;
            QList<QPointF>& trace = t ? sensor.temperatureTrace : sensor.humidityTrace;
            // Starts from the last as-found reading, so the curve has no jump, and from second
            // 14,400, so x goes on at 240 minutes. With a tau of 120 s, the 1,800 readings span 15
            // time constants and end at the as-left value but for the wobble.
            AppendSettling(trace, trace.constLast().y(), *b.calibrated.asLeft, 120.0,
                           kFoundReadings, kLeftReadings);
        }
        sensor.state = BatchSensorState::Calibrated;
        // Again the last five minutes, now 265 to 270.
        sensor.asLeftWindow = std::pair((kFoundReadings + kLeftReadings - 300) / 60.0,
                                        (kFoundReadings + kLeftReadings) / 60.0);
    }
    record.outcome = RunOutcome::Judged;
    record.finished = record.started.addSecs(kFoundReadings + kLeftReadings);
    const Step judged = Save(database, store, record);
    // Nothing in the record has changed since the judged save, so this is the price of a save that
    // brings nothing new.
    const Step end = Save(database, store, record);

    // The floor: one small row committed, as durably as a step is.
    std::vector<double> floorMs;
    for (int i = 0; i < kFloorCommits; ++i) {
        QSqlDatabase db = database.connection();
        const std::int64_t t0 = MonotonicNs();
        QSqlQuery q(db);
        // The value differs on each pass, so every commit has a real change to write. It
        // overwrites the saved column, which the read-back below does not compare.
        if (!db.transaction() || !q.exec(u"UPDATE runs SET saved = '%1'"_s.arg(i)) || !db.commit())
            fail(u"cannot commit to the bench's history"_s);
        floorMs.push_back(static_cast<double>(MonotonicNs() - t0) / 1e6);
    }

    const std::optional<BatchRecord> back = store.loadBatch(record.batchNumber);
    // A batch that is not found counts as not whole. The loop tests whole before each pass, so it
    // stops at the first difference and does not touch an empty result.
    bool whole = back && back->sensors.size() == kSensors;
    for (int i = 0; whole && i < kSensors; ++i)
        whole = Same(back->sensors.at(i).temperatureTrace, record.sensors.at(i).temperatureTrace) &&
                Same(back->sensors.at(i).humidityTrace, record.sensors.at(i).humidityTrace) &&
                back->sensors.at(i).state == BatchSensorState::Calibrated;
    // The main file only, without its log. The checkpoint before the last save has already moved
    // the judged traces into it.
    const double fileMb = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    // Closed before the files are removed, so that the database no longer has them open. The log
    // and its index may be gone by then; removing a missing file does no harm here.
    database.close();
    QFile::remove(path);
    QFile::remove(path + u"-wal"_s);
    QFile::remove(path + u"-shm"_s);

    const Spread write = SpreadOf(writeMs);
    const Spread wal = SpreadOf(writeKb);
    const Spread floor = SpreadOf(floorMs);
    table.section(u"The chamber-load's history: 32 sensors after 4 h at one reading a second, "
                  u"saved at each step (HistoryStore, SQLite in WAL mode, synchronous FULL)"_s);
    table.add(u"floor: a commit of one small row, median"_s, Fixed(floor.median, 1) + u" ms"_s,
              QString(), u"ref"_s);
    table.add(u"first save (as-found, 2 × 14,400 readings a sensor)"_s, StepText(first), QString(),
              u"info"_s);
    // Only the median is held against the 16 ms; the maximum is shown but cannot cause a miss.
    table.addChecked(u"an offset's step (64 of them), median / max"_s,
                     Fixed(write.median, 1) + u" / "_s + Fixed(write.max, 1) + u" ms, "_s +
                         Size(wal.median) + u" to the WAL"_s,
                     u"< 16 ms, a frame at 60 Hz (floor %1 ms)"_s.arg(Fixed(floor.median, 1)),
                     write.median < 16.0);
    table.add(u"judged (30 min of as-left settling added)"_s, StepText(judged), QString(),
              u"info"_s);
    table.add(u"the end, saved again unchanged"_s, StepText(end), QString(), u"info"_s);
    table.add(u"the history file after the run"_s, Fixed(fileMb, 1) + u" MB"_s, QString(),
              u"info"_s);
    table.addChecked(u"read back whole: every trace and state as saved"_s,
                     whole ? u"yes"_s : u"no"_s, u"yes"_s, whole);
}

int RunHistory(const std::string& scratch) {
    say(u"The chamber-load's history: 32 sensors × 4 h saved step by step ..."_s);
    FigureTable table;
    AddHistoryRows(table, scratch);
    say(QString());
    // The converted bytes are a temporary that lives until the end of this statement, so the
    // pointer must not be kept beyond it.
    std::fputs(table.render().toLocal8Bit().constData(), stdout);
    say(u"\n%1 figure(s) missed their target."_s.arg(table.misses()));
    // Missed targets show in the printed count only and leave the exit status at 0.
    return 0;
}
