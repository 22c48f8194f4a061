// The calibration history in a real SQLite file: a chamber-load saved step by step and read
// back whole, each step writing only what changed in it, a crash after a step, a step that
// fails, a reader beside a writer, a file from a newer program and one from an older, and
// files and folders that cannot be used.

#include "records/historydatabase.h"
#include "records/historystore.h"
#include "records/rememberedsetup.h"
#include "tests/records/batchfixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <unistd.h>

using namespace Qt::StringLiterals;
using batchfixture::Load;

namespace {

// Set in a child process to the task and the path of the file, one line each. main then calls
// RunChild and runs no tests.
const char* const kChildVariable = "KV_HISTORY_TEST_CHILD";

// What a second process does with the history, as the test's own program started again.
int RunChild(const QString& what, const QString& path) {
    HistoryDatabase database;
    if (!database.open(path)) {
        // Errors go to standard output, where the parent looks for the answer, so a failed
        // comparison there shows the reason.
        printf("error %s\n", qPrintable(database.errorText()));
        return 1;
    }
    HistoryStore store(database);
    if (what == u"save two steps"_s) {
        // Steps 1 and 2 of 3, then a crash that never closes the file.
        for (int step : {1, 2}) {
            if (!store.save(Load(step))) {
                printf("error %s\n", qPrintable(store.errorText()));
                return 1;
            }
        }
        printf("saved 2\n");
        // Output into a pipe is held back until the buffer fills or the program ends, and this one
        // does not end by itself. Without the flush the parent would wait for "saved 2" until its
        // time ran out.
        fflush(stdout);
        // Stays alive until it is killed. Returning would destroy the database object and end the
        // program in the usual way, which is no crash.
        for (;;)
            QThread::sleep(1);
    }
    // Any other task reads. The steps of Load share one batch number, so this finds the load
    // whichever step was saved last.
    const auto batch = store.loadBatch(Load(1).batchNumber);
    if (!batch) {
        printf("error %s\n", qPrintable(store.errorText()));
        return 1;
    }
    // Counts the sensors whose temperature has an offset read back: 0 while the file holds step 1,
    // and 3 once readerBesideAWriter has committed its update.
    int written = 0;
    for (const BatchSensor& s : batch->sensors)
        written += s.temperature && s.temperature->calibrated.offsetNow ? 1 : 0;
    printf("written %d\n", written);
    return 0;
}

// Starts the child and does not wait for it. The process belongs to the caller, since one test
// waits for a line of output and then kills it, while another waits for it to end.
QString RunChildProcess(const QString& what, const QString& path, QProcess& process) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The line break divides the task from the path. main takes the first line as the task and all
    // that follows as the path.
    environment.insert(QString::fromLatin1(kChildVariable), what + u'\n' + path);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(), {});
    return {};
}

// Looks into the file over a connection of its own, beside the one under test, and gives the first
// column of the first row as text. The string is empty when there is no row, when the value is
// null, and when opening or the statement fails. Opening makes the file if there is none, which
// some tests use to prepare one.
QString Scalar(const QString& path, const QString& sql) {
    const QString name = u"peek"_s;
    QString value;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0).toString();
        }
        db.close();
    }
    // Qt wants no database or query object left on a connection when it is removed. Both were
    // destroyed at the end of the block above, and the name is free for the next call.
    QSqlDatabase::removeDatabase(name);
    return value;
}

// The fields a certificate is made from, one line each, so that a difference names itself.
QStringList Fields(const BatchRecord& r) {
    QStringList f{
        r.batchNumber,
        r.started.toString(Qt::ISODateWithMs),
        r.finished.toString(Qt::ISODateWithMs),
        r.port + u' ' + QString::number(r.baud),
        u"%1|%2|%3|%4|%5|%6"_s
            .arg(r.reference.name, r.reference.serial, r.reference.certificate,
                 r.reference.due.toString(Qt::ISODate))
            .arg(r.reference.temperatureUncertainty)
            .arg(r.reference.humidityUncertainty),
        QStringList{r.lab.name, r.lab.address, r.lab.customer, r.lab.calibratedBy, r.lab.approvedBy}
            .join(u'|'),
        u"%1|%2|%3"_s.arg(r.room.temperature.value_or(-1))
            .arg(r.room.humidity.value_or(-1))
            .arg(r.room.source),
        u"%1|%2|%3|%4|%5|%6"_s.arg(r.temperatureTolerance)
            .arg(r.humidityTolerance)
            .arg(r.chamberUniformityTemperature)
            .arg(r.chamberUniformityHumidity)
            .arg(int(r.rule))
            .arg(int(r.outcome))};
    // 17 significant digits tell any two different doubles apart. An absent value is "-", so it
    // cannot be taken for a zero.
    const auto optional = [](const std::optional<double>& v) {
        return v ? QString::number(*v, 'g', 17) : u"-"_s;
    };
    const auto budget = [](const std::optional<UncertaintyBudget>& b) {
        return b ? u"%1/%2/%3/%4/%5"_s.arg(b->reference)
                       .arg(b->resolution)
                       .arg(b->stability)
                       .arg(b->uniformity)
                       .arg(b->expanded, 0, 'g', 17)
                 : u"-"_s;
    };
    for (const BatchSensor& s : r.sensors) {
        // A missing window is shown as -1 or "-", so a window lost on the way differs from one
        // that starts at 0.
        f << u"sensor %1 %2 %3 state %4 %5 cert %6 windows %7-%8 %9"_s.arg(s.tag)
                 .arg(s.address)
                 .arg(s.model)
                 .arg(int(s.state))
                 .arg(s.stateDetail, s.certificateNumber)
                 .arg(s.asFoundWindow ? s.asFoundWindow->first : -1)
                 .arg(s.asFoundWindow ? s.asFoundWindow->second : -1)
                 .arg(s.asLeftWindow ? QString::number(s.asLeftWindow->second) : u"-"_s);
        // Of the traces just the lengths and the last humidity value are here; Readings compares
        // the points one by one.
        f << u"  traces %1 %2 last %3"_s.arg(s.temperatureTrace.size())
                 .arg(s.humidityTrace.size())
                 .arg(s.humidityTrace.isEmpty() ? 0.0 : s.humidityTrace.constLast().y(), 0, 'g',
                      17);
        // Both quantities are asked for in a fixed order, and a missing one still gives a line, so
        // the lines after it stay in step.
        for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
            const auto& b = s.quantity(q);
            if (!b) {
                f << u"  none"_s;
                continue;
            }
            const CalibratedQuantity& c = b->calibrated;
            f << u"  %1 ref %2 tol %3 found %4 before %5 meant %6 fate %7 now %8 (%9)"_s.arg(int(q))
                     .arg(c.reference)
                     .arg(c.tolerance)
                     .arg(c.asFound)
                     .arg(c.offsetBefore)
                     .arg(c.offsetMeant, 0, 'g', 17)
                     .arg(int(c.fate))
                     .arg(optional(c.offsetNow), c.writeDetail)
              << u"  left %1 verdict %2 U %3 %4"_s.arg(optional(c.asLeft))
                     .arg(c.verdict ? int(*c.verdict) : -1)
                     .arg(budget(b->asFoundUncertainty), budget(b->asLeftUncertainty));
        }
    }
    return f;
}

// Every reading of every trace to the last digit, so that a reading out of place names itself.
QStringList Readings(const BatchRecord& r) {
    // Sensors in order, temperature before humidity: a load of three with 61 readings in each
    // trace gives 3 × 2 × 61 = 366 lines.
    QStringList lines;
    for (const BatchSensor& s : r.sensors)
        for (const auto* trace : {&s.temperatureTrace, &s.humidityTrace})
            for (const QPointF& p : *trace)
                lines << u"%1 %2 %3"_s.arg(s.tag).arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
    return lines;
}

// Numbered as the history numbers a load's sensors when the run gave them none.
BatchRecord Numbered(BatchRecord r) {
    // Numbers the sensors by place for the fixture's own batch, and leaves a number that is
    // already there. The single digit after the 0 is enough up to nine sensors.
    for (int i = 0; i < r.sensors.size(); ++i)
        if (r.sensors[i].certificateNumber.isEmpty())
            r.sensors[i].certificateNumber = u"20261218-01-0%1"_s.arg(i + 1);
    return r;
}

// What a step did to the file, as triggers in it see it: "+2 humidity 61 90" a part of sensor
// 2's humidity trace added from reading 61 on with 90 readings, "-2 humidity 0" a part dropped,
// "~2" sensor 2's row updated, "~2 humidity" its humidity row updated.
class StepLog {
public:
    // The table and the triggers are put into the file itself, so they log what any connection
    // writes there. They name the history's tables, so the database must have been opened, and its
    // tables made, before a StepLog is. The triggers run inside the writer's transaction: a step
    // that is rolled back leaves nothing in the log.
    explicit StepLog(const QString& path) : m_path(path) {
        // Turns a row's sensor_id into the sensor's position, so that the log speaks of sensor 2
        // whatever id the row has. The %1 becomes "new" in the triggers for added or updated rows
        // and "old" in the one for dropped parts.
        const QString place = u"(SELECT position FROM sensors WHERE id = %1.sensor_id)"_s;
        // A part's points are 4 bytes followed by 16 bytes a reading, so the number of readings is
        // (length − 4) / 16: a part of 980 bytes holds 61.
        for (const QString& sql : {
                 u"CREATE TABLE step_log (what TEXT)"_s,
                 u"CREATE TRIGGER part_added AFTER INSERT ON trace_parts BEGIN INSERT INTO "
                 "step_log VALUES ('+' || %1 || ' ' || new.quantity || ' ' || new.first_point || "
                 "' ' || ((length(new.points) - 4) / 16)); END"_s.arg(place.arg(u"new"_s)),
                 u"CREATE TRIGGER part_dropped AFTER DELETE ON trace_parts BEGIN INSERT INTO "
                 "step_log VALUES ('-' || %1 || ' ' || old.quantity || ' ' || old.first_point); "
                 "END"_s.arg(place.arg(u"old"_s)),
                 u"CREATE TRIGGER sensor_updated AFTER UPDATE ON sensors BEGIN INSERT INTO "
                 "step_log VALUES ('~' || new.position); END"_s,
                 u"CREATE TRIGGER quantity_updated AFTER UPDATE ON quantities BEGIN INSERT INTO "
                 "step_log VALUES ('~' || %1 || ' ' || new.quantity); END"_s.arg(
                     place.arg(u"new"_s)),
             })
            Exec(sql);
    }
    // What happened since the last call.
    QStringList take() const {
        // No entries give a null here and so an empty string. Splitting that would make a list of
        // one empty text, hence the test for it below.
        const QString said = Scalar(m_path, u"SELECT group_concat(what, ', ') FROM step_log"_s);
        Exec(u"DELETE FROM step_log"_s);
        return said.isEmpty() ? QStringList{} : said.split(u", "_s);
    }

private:
    void Exec(const QString& sql) const { Scalar(m_path, sql); }
    QString m_path;
};
} // namespace

// Every test starts with an empty folder from init, so none depends on what another saved. Most
// open a HistoryDatabase on path(), save through a HistoryStore, and look at the result through
// loadBatch or, past both classes, through Scalar.
class TestHistoryStore : public QObject {
    Q_OBJECT

private slots:
    void init();
    void roundTripOfEachStep_data();
    void roundTripOfEachStep();
    void savingAStepAgainReplacesIt();
    void aStepWritesOnlyWhatChanged();
    void aRunGoesOnAfterTheHistoryIsReopened();
    void aStepThatFailsIsRolledBackWhole();
    void singleSensorRuns();
    void crashAfterAStepLosesNothingCommitted();
    void readerBesideAWriter();
    void fileFromANewerProgramIsRefused();
    void olderFileIsBroughtUpToDate();
    void firstSchemaFileKeepsItsTraces();
    void filesThatCannotBeUsed_data();
    void filesThatCannotBeUsed();
    void batchNumbersAreCountedPerDay();
    void tagsAndReferencesAreRemembered();

private:
    // Just the name: the file is there once a test opens a database or calls Scalar on it.
    QString path() const { return m_dir->filePath(u"history.sqlite"_s); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHistoryStore::init() {
    // Qt Test calls init before each test and each data row. Replacing the pointer removes the
    // folder used before, with its files.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHistoryStore::roundTripOfEachStep_data() {
    QTest::addColumn<int>("step");
    QTest::newRow("as-found taken") << 1;
    QTest::newRow("written, one sensor refused") << 2;
    QTest::newRow("judged") << 3;
}

void TestHistoryStore::roundTripOfEachStep() {
    QFETCH(int, step);
    BatchRecord record = Load(step);
    record.sensors[0].certificateNumber = u"LAB-7"_s; // a number the run gave stays
    {
        HistoryDatabase database;
        QVERIFY2(database.open(path()), qPrintable(database.errorText()));
        HistoryStore store(database);
        QVERIFY2(store.save(record), qPrintable(store.errorText()));
    }
    // The first database and store are gone with their block, so all that is compared below has
    // come out of the file.
    HistoryDatabase database;
    // Refuse makes sure that this is the file saved above: with a wrong path the open fails,
    // instead of making a new empty history.
    QVERIFY2(database.open(path(), HistoryDatabase::Missing::Refuse),
             qPrintable(database.errorText()));
    HistoryStore store(database);
    const auto loaded = store.loadBatch(record.batchNumber);
    QVERIFY2(loaded, qPrintable(store.errorText()));
    // Sensors without a number get their place's.
    record.sensors[1].certificateNumber = u"20261218-01-02"_s;
    record.sensors[2].certificateNumber = u"20261218-01-03"_s;
    QCOMPARE(Fields(*loaded), Fields(record));
    // Fields holds the lengths of the traces but not their points, so one trace is compared in
    // full here.
    QCOMPARE(loaded->sensors.at(2).temperatureTrace, record.sensors.at(2).temperatureTrace);
    // Write-ahead logging lets a reader work beside a writer. The mode is kept in the file, which
    // is why this second connection sees it as well.
    QCOMPARE(Scalar(path(), u"PRAGMA journal_mode"_s), u"wal"_s);
    QCOMPARE(Scalar(path(), u"PRAGMA user_version"_s),
             QString::number(HistoryDatabase::knownVersion()));
}

void TestHistoryStore::savingAStepAgainReplacesIt() {
    HistoryDatabase database;
    QVERIFY(database.open(path()));
    HistoryStore store(database);
    // The last step is saved twice, so that saving the same state again must also leave one load.
    for (int step : {1, 2, 3, 3})
        QVERIFY2(store.save(Load(step)), qPrintable(store.errorText()));
    QCOMPARE(store.batchNumbers(), QStringList{Load(1).batchNumber});
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM sensors"_s), u"3"_s);
    // Three sensors with two quantities each. Rows added anew at each of the four saves would make
    // 24.
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM quantities"_s), u"6"_s);
    QCOMPARE(Fields(*store.loadBatch(Load(1).batchNumber)), Fields([] {
                 BatchRecord r = Load(3);
                 for (int i = 0; i < r.sensors.size(); ++i)
                     r.sensors[i].certificateNumber = u"20261218-01-0%1"_s.arg(i + 1);
                 return r;
             }()));
    // A load that lost a sensor between steps keeps no row of it.
    BatchRecord fewer = Load(3);
    fewer.sensors.removeLast();
    // The sensor's quantities must go with it: two sensors with two each leave four rows.
    QVERIFY(store.save(fewer));
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM sensors"_s), u"2"_s);
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM quantities"_s), u"4"_s);

    // The batch number is what a load is found by, so a load without one is refused with an error
    // that says so.
    BatchRecord nameless = Load(1);
    nameless.batchNumber.clear();
    QVERIFY(!store.save(nameless));
    QVERIFY(store.errorText().contains(u"batch number"_s));
}

void TestHistoryStore::aStepWritesOnlyWhatChanged() {
    HistoryDatabase database;
    QVERIFY(database.open(path()));
    HistoryStore store(database);
    // Made after the open, since its triggers hang on the tables that the open created.
    const StepLog log(path());
    QVERIFY(store.save(Load(1)));
    // The first save writes each trace as one part, from reading 0 with all its 61 readings.
    QCOMPARE(log.take(),
             QStringList({u"+1 temperature 0 61"_s, u"+1 humidity 0 61"_s, u"+2 temperature 0 61"_s,
                          u"+2 humidity 0 61"_s, u"+3 temperature 0 61"_s, u"+3 humidity 0 61"_s}));
    // Kept to compare at the end: the same ids after all the saves show that the rows were updated
    // and not deleted and put in again.
    const QString ids = Scalar(path(), u"SELECT group_concat(id) FROM sensors"_s);

    // Offsets written: rows change in place, the traces stay as they are.
    QVERIFY(store.save(Load(2)));
    const QStringList written = log.take();
    QVERIFY2(!written.join(u' ').contains(u'+') && !written.join(u' ').contains(u'-'),
             qPrintable(written.join(u", "_s)));
    QVERIFY(written.contains(u"~2"_s));
    QVERIFY(written.contains(u"~3 humidity"_s));

    // One reading of one sensor's: that row alone.
    BatchRecord one = Load(2);
    one.sensors[2].humidity->calibrated.offsetNow = 0.125;
    // 0.125 has an exact binary form, so the value cannot change through rounding and give a
    // second update at the next save.
    QVERIFY(store.save(one));
    QCOMPARE(log.take(), QStringList{u"~3 humidity"_s});
    QVERIFY(store.save(one));
    // The triggers fire on an UPDATE even when it sets the values that are already there. An empty
    // log therefore means that the store sent no statement for these rows at all.
    QCOMPARE(log.take(), QStringList{});

    // Judged after settling again: each trace adds the readings it brought.
    QVERIFY(store.save(Load(3)));
    const QStringList judged = log.take();
    // The stored 61 readings, 0 to 60, are still the start of the longer trace, so a second part
    // begins at reading 61 with the 90 new ones, 151 in all.
    for (int place : {1, 2, 3})
        for (const QString& q : {u"temperature"_s, u"humidity"_s})
            QVERIFY2(judged.contains(u"+%1 %2 61 90"_s.arg(place).arg(q)),
                     qPrintable(judged.join(u", "_s)));
    QVERIFY2(!judged.join(u' ').contains(u'-'), qPrintable(judged.join(u", "_s)));

    // A reading that changed within a trace: that trace is written whole again, no other.
    BatchRecord changed = Load(3);
    changed.sensors[0].temperatureTrace[10].ry() += 0.5;
    QVERIFY(store.save(changed));
    // Reading 10 lies in the first part, yet both parts go: the trace is written again as one part
    // of 61 + 90 = 151 readings.
    QCOMPARE(log.take(), QStringList({u"-1 temperature 0"_s, u"-1 temperature 61"_s,
                                      u"+1 temperature 0 151"_s}));
    // And one that lost its last readings.
    changed.sensors[1].humidityTrace.resize(100);
    QVERIFY(store.save(changed));
    // The same for a trace that got shorter: the parts at 0 and 61 are dropped, and one part with
    // the 100 readings left takes their place.
    QCOMPARE(log.take(),
             QStringList({u"-2 humidity 0"_s, u"-2 humidity 61"_s, u"+2 humidity 0 100"_s}));

    QCOMPARE(Scalar(path(), u"SELECT group_concat(id) FROM sensors"_s), ids);
    const auto loaded = store.loadBatch(changed.batchNumber);
    QVERIFY(loaded);
    // After parts added, dropped and joined again, the load must still read back as it was last
    // saved, in its fields and in every reading.
    QCOMPARE(Fields(*loaded), Fields(Numbered(changed)));
    QCOMPARE(Readings(*loaded), Readings(changed));
}

void TestHistoryStore::aRunGoesOnAfterTheHistoryIsReopened() {
    {
        HistoryDatabase database;
        QVERIFY(database.open(path()));
        HistoryStore store(database);
        for (int step : {1, 2})
            QVERIFY(store.save(Load(step)));
    }
    // The window started again, or a second program: it knows nothing of what was written.
    HistoryDatabase database;
    QVERIFY(database.open(path(), HistoryDatabase::Missing::Refuse));
    HistoryStore store(database);
    // Step 2 has to be there in full before step 3 is saved over it, so that a later difference
    // comes from that save.
    auto loaded = store.loadBatch(Load(2).batchNumber);
    QVERIFY(loaded);
    QCOMPARE(Fields(*loaded), Fields(Numbered(Load(2))));
    QCOMPARE(Readings(*loaded), Readings(Load(2)));
    BatchRecord judged = Load(3);
    judged.sensors[2].temperatureTrace.removeFirst(); // and one trace that is not a longer copy
    QVERIFY2(store.save(judged), qPrintable(store.errorText()));
    loaded = store.loadBatch(judged.batchNumber);
    QVERIFY(loaded);
    QCOMPARE(Fields(*loaded), Fields(Numbered(judged)));
    QCOMPARE(Readings(*loaded), Readings(judged));
    // One part for each of the six traces: this store wrote them whole and did not add to the
    // parts it found. A continued trace would have had two, as in aStepWritesOnlyWhatChanged.
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM trace_parts"_s), u"6"_s);
}

void TestHistoryStore::aStepThatFailsIsRolledBackWhole() {
    HistoryDatabase database;
    QVERIFY(database.open(path()));
    HistoryStore store(database);
    QVERIFY(store.save(Load(2)));
    // The disk refuses the as-left readings of the last sensor, after all else of the step.
    QCOMPARE(Scalar(path(), u"CREATE TRIGGER refuse BEFORE INSERT ON trace_parts WHEN "
                            "new.first_point > 0 AND new.quantity = 'humidity' AND "
                            "new.sensor_id = (SELECT max(id) FROM sensors) BEGIN "
                            "SELECT RAISE(ABORT, 'disk full'); END"_s),
             QString());
    QVERIFY(!store.save(Load(3)));
    QVERIFY2(store.errorText().contains(u"disk full"_s), qPrintable(store.errorText()));
    auto loaded = store.loadBatch(Load(2).batchNumber);
    QVERIFY(loaded);
    // Nothing of step 3 may show, neither the verdicts nor the readings of the traces that were
    // accepted before the refusal.
    QCOMPARE(Fields(*loaded), Fields(Numbered(Load(2))));
    QCOMPARE(Readings(*loaded), Readings(Load(2)));

    // The next step writes all the failed one left out.
    QCOMPARE(Scalar(path(), u"DROP TRIGGER refuse"_s), QString());
    // The store must not count the parts of the failed step as written. If it did, this save would
    // leave them out and the traces would read back too short.
    QVERIFY2(store.save(Load(3)), qPrintable(store.errorText()));
    loaded = store.loadBatch(Load(3).batchNumber);
    QVERIFY(loaded);
    QCOMPARE(Fields(*loaded), Fields(Numbered(Load(3))));
    QCOMPARE(Readings(*loaded), Readings(Load(3)));
}

void TestHistoryStore::singleSensorRuns() {
    HistoryDatabase database;
    QVERIFY(database.open(path()));
    HistoryStore store(database);
    // A run outside a chamber-load has no batch number. It is saved first as failed, with no
    // as-left value, and then again as judged.
    CalibrationRecord run;
    run.started = QDateTime(QDate(2026, 12, 1), QTime(8, 0), QTimeZone(3600));
    run.port = u"COM3"_s;
    run.baud = 4800;
    run.address = 7;
    CalibratedQuantity t;
    t.reference = 25.0;
    t.asFound = 25.4;
    t.offsetMeant = -0.4;
    run.temperature = t;
    run.outcome = RunOutcome::Failed;
    QVERIFY2(store.save(run, u"T-09"_s), qPrintable(store.errorText()));
    // The same run again after its verdict replaces itself; another run beside it, untagged.
    run.temperature->fate = WriteFate::ReadBackEqual;
    run.temperature->offsetNow = -0.4;
    run.temperature->asLeft = 25.01;
    run.temperature->verdict = Verdict::Pass;
    run.outcome = RunOutcome::Judged;
    run.finished = run.started.addSecs(1800);
    QVERIFY2(store.save(run, u"T-09"_s), qPrintable(store.errorText()));
    // The copy differs in its start, a day later, and is saved without a tag. That must make a
    // second run and not replace the first.
    CalibrationRecord other = run;
    other.started = run.started.addDays(1);
    QVERIFY2(store.save(other, QString()), qPrintable(store.errorText()));
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM runs WHERE kind = 'single'"_s), u"2"_s);
    // One temperature for each of the two runs. A third row would mean that saving the first run
    // again had left its old quantity behind.
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM quantities"_s), u"2"_s);
    // Verdict and fate are stored as words, not as numbers of an enum. Both rows show the judged
    // values, so the first run's failed state has been replaced.
    QCOMPARE(Scalar(path(), u"SELECT group_concat(as_left || ' ' || verdict || ' ' || fate) "
                            "FROM quantities"_s),
             u"25.01 pass verified,25.01 pass verified"_s);
    // The later run on the same line and address had an empty tag, and that must not wipe out the
    // one remembered.
    QCOMPARE(Scalar(path(), u"SELECT tag FROM tags WHERE line = 'COM3' AND address = 7"_s),
             u"T-09"_s);
}

void TestHistoryStore::crashAfterAStepLosesNothingCommitted() {
    QProcess child;
    RunChildProcess(u"save two steps"_s, path(), child);
    QVERIFY(child.waitForStarted(30000));
    QByteArray said;
    // The condition is tried again and again, and each try adds the output that has come since. It
    // also ends when the child has stopped, so an error there does not cost the full minute.
    QTRY_VERIFY_WITH_TIMEOUT((said += child.readAllStandardOutput()).contains("saved 2") ||
                                 child.state() == QProcess::NotRunning,
                             60000);
    // Tells the two ways out of the wait apart. A child that has ended has failed, and its output
    // says why.
    QVERIFY2(child.state() == QProcess::Running,
             qPrintable(QString::fromUtf8(said + child.readAllStandardError())));
    child.kill(); // SIGKILL: no close, no checkpoint, the WAL left as it is
    QVERIFY(child.waitForFinished(30000));
    // SQLite removes this file when the last connection closes in good order. That it is still
    // there shows that the test did bring about a crash.
    QVERIFY(QFile::exists(path() + u"-wal"_s));

    HistoryDatabase database;
    // On opening, SQLite takes the committed steps from the log that was left behind; the second
    // one must be among them.
    QVERIFY2(database.open(path(), HistoryDatabase::Missing::Refuse),
             qPrintable(database.errorText()));
    HistoryStore store(database);
    const auto loaded = store.loadBatch(Load(2).batchNumber);
    QVERIFY(loaded);
    BatchRecord expected = Load(2);
    for (int i = 0; i < expected.sensors.size(); ++i)
        expected.sensors[i].certificateNumber = u"20261218-01-0%1"_s.arg(i + 1);
    QCOMPARE(Fields(*loaded), Fields(expected));
    QCOMPARE(Scalar(path(), u"PRAGMA integrity_check"_s), u"ok"_s);
    // And the run goes on where it was.
    QVERIFY(store.save(Load(3)));
}

void TestHistoryStore::readerBesideAWriter() {
    HistoryDatabase database;
    QVERIFY(database.open(path()));
    HistoryStore store(database);
    QVERIFY(store.save(Load(1)));
    // A step being written and not yet committed: the writer holds the file's write lock.
    QSqlDatabase db = database.connection();
    QVERIFY(db.transaction());
    QSqlQuery q(db);
    // This first change takes the write lock, which the start of the transaction alone does not.
    // It gives every quantity an offset, and the count of the second reader below depends on that.
    QVERIFY(q.exec(u"UPDATE quantities SET offset_now = offset_meant"_s));
    QVERIFY(q.exec(u"DELETE FROM tags"_s));

    // The reader is not kept waiting and sees the last committed step.
    QProcess reader;
    RunChildProcess(u"read"_s, path(), reader);
    // A reader held up by the lock would fail here or answer with an error and not a count.
    QVERIFY(reader.waitForFinished(60000));
    // Step 1 has no offsets read back yet, so 0 means that the reader saw none of the open
    // transaction.
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), u"written 0"_s);
    QCOMPARE(reader.exitCode(), 0);

    QVERIFY(db.commit());
    QProcess after;
    RunChildProcess(u"read"_s, path(), after);
    QVERIFY(after.waitForFinished(60000));
    // The same question after the commit finds the offset in all three sensors.
    QCOMPARE(QString::fromUtf8(after.readAllStandardOutput()).trimmed(), u"written 3"_s);
}

void TestHistoryStore::fileFromANewerProgramIsRefused() {
    // Scalar makes the file here, with nothing in it but the version. The statement returns no
    // row, hence the empty string.
    QCOMPARE(Scalar(path(), u"PRAGMA user_version = 99"_s), QString());
    QCOMPARE(Scalar(path(), u"PRAGMA user_version"_s), u"99"_s);
    HistoryDatabase database;
    QVERIFY(!database.open(path()));
    // The message names both versions, that of the file and the highest one this program knows.
    QVERIFY2(database.errorText().contains(
                 u"schema version 99, newer than the %1"_s.arg(HistoryDatabase::knownVersion())),
             qPrintable(database.errorText()));
    QVERIFY(database.errorText().contains(u"update the assistant"_s));
    QVERIFY(!database.isOpen());
    // Left as the newer program wrote it.
    QCOMPARE(Scalar(path(), u"PRAGMA user_version"_s), u"99"_s);
    // The refusal must come before any table is made: the file still has none.
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM sqlite_master"_s), u"0"_s);
}

void TestHistoryStore::olderFileIsBroughtUpToDate() {
    // An empty SQLite file is schema version 0: every step is taken, in order.
    QCOMPARE(Scalar(path(), u"CREATE TABLE notes (text TEXT)"_s), QString());
    HistoryDatabase database;
    // The file is there, if empty of history, so Refuse does not stand in the way and the open
    // brings it up to date.
    QVERIFY2(database.open(path(), HistoryDatabase::Missing::Refuse),
             qPrintable(database.errorText()));
    QCOMPARE(Scalar(path(), u"PRAGMA user_version"_s),
             QString::number(HistoryDatabase::knownVersion()));
    // A table that is not part of the history outlives the steps.
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM sqlite_master WHERE name = 'notes'"_s), u"1"_s);
    HistoryStore store(database);
    // The version alone does not show that the tables are there; a save that works does.
    QVERIFY(store.save(Load(1)));
}

void TestHistoryStore::firstSchemaFileKeepsItsTraces() {
    {
        HistoryDatabase database;
        QVERIFY(database.open(path()));
        HistoryStore store(database);
        // Saved once and not step by step, so that each trace is a single part. The statements
        // below take one part for a trace, and it must hold all the readings.
        QVERIFY(store.save(Load(3)));
        // A run without readings: it gives the old columns a row in which both traces are the bare
        // four bytes.
        CalibrationRecord single;
        single.started = QDateTime(QDate(2026, 12, 1), QTime(8, 0), QTimeZone(3600));
        single.port = u"COM3"_s;
        single.address = 7;
        QVERIFY(store.save(single, u"T-09"_s));
    }
    // As the first schema kept them: each trace whole in its sensor's row, one of no readings
    // as its count alone.
    for (const QString& sql :
         {u"ALTER TABLE sensors ADD COLUMN temperature_trace BLOB"_s,
          u"ALTER TABLE sensors ADD COLUMN humidity_trace BLOB"_s,
          u"UPDATE sensors SET temperature_trace = coalesce((SELECT points FROM trace_parts p "
          "WHERE p.sensor_id = sensors.id AND p.quantity = 'temperature'), x'00000000'), "
          "humidity_trace = coalesce((SELECT points FROM trace_parts p WHERE p.sensor_id = "
          "sensors.id AND p.quantity = 'humidity'), x'00000000')"_s,
          u"DROP TABLE trace_parts"_s, u"PRAGMA user_version = 1"_s})
        QCOMPARE(Scalar(path(), sql), QString());
    // Checks the file made by hand before it is used: the three sensors of the load have readings,
    // and the single run's row has four bytes and is not counted.
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM sensors WHERE length(humidity_trace) > 4"_s),
             u"3"_s);

    HistoryDatabase database;
    // The open itself moves the traces from the sensors' rows into parts.
    QVERIFY2(database.open(path(), HistoryDatabase::Missing::Refuse),
             qPrintable(database.errorText()));
    QCOMPARE(Scalar(path(), u"PRAGMA user_version"_s),
             QString::number(HistoryDatabase::knownVersion()));
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM pragma_table_info('sensors') "
                            "WHERE name LIKE '%trace%'"_s),
             u"0"_s);
    // Two traces for each of the load's three sensors. The single run's empty ones make no part.
    QCOMPARE(Scalar(path(), u"SELECT count(*) FROM trace_parts"_s), u"6"_s);
    HistoryStore store(database);
    auto loaded = store.loadBatch(Load(3).batchNumber);
    QVERIFY(loaded);
    QCOMPARE(Fields(*loaded), Fields(Numbered(Load(3))));
    QCOMPARE(Readings(*loaded), Readings(Load(3)));
    // And the load is saved on in it.
    BatchRecord again = Load(3);
    again.sensors[0].humidityTrace << QPointF(151.0, 50.1);
    // One trace has one reading more than the file holds, so a save by a new store on the
    // converted file is tried as well.
    QVERIFY2(store.save(again), qPrintable(store.errorText()));
    loaded = store.loadBatch(again.batchNumber);
    QVERIFY(loaded);
    QCOMPARE(Readings(*loaded), Readings(again));
}

void TestHistoryStore::filesThatCannotBeUsed_data() {
    QTest::addColumn<QString>("file");  // relative to the test's folder
    QTest::addColumn<QString>("setUp"); // what the folder holds first
    QTest::addColumn<QString>("message");
    QTest::newRow("no such file, and asked not to make it")
        << u"none.sqlite"_s << QString() << u"does not exist"_s;
    QTest::newRow("a folder where the file should be")
        << u"folder"_s << u"folder"_s << u"is a folder"_s;
    QTest::newRow("a text file") << u"notes.sqlite"_s << u"text"_s << u"cannot read"_s;
    QTest::newRow("a folder no one may write into")
        << u"locked/history.sqlite"_s << u"locked"_s << u"cannot open"_s;
    QTest::newRow("inside a folder that cannot be made")
        << u"locked/sub/history.sqlite"_s << u"locked"_s << u"cannot make the folder"_s;
}

void TestHistoryStore::filesThatCannotBeUsed() {
    QFETCH(QString, file);
    QFETCH(QString, setUp);
    QFETCH(QString, message);
    // The name may be changed below when the test runs as root.
    QString full = m_dir->filePath(file);
    if (setUp == u"folder"_s)
        QVERIFY(QDir(m_dir->path()).mkdir(file));
    if (setUp == u"text"_s) {
        QFile text(full);
        QVERIFY(text.open(QIODevice::WriteOnly));
        // 2000 bytes, well past the 100-byte header by which SQLite knows its own files, so this
        // is a file with the wrong content and not an empty one.
        text.write(QByteArray("time,port\n").repeated(200));
    }
    // Permission bits do not hold root back, so the folder "locked" would be no hindrance.
    // "locked/sub/history.sqlite" becomes "/proc/sub/history.sqlite" instead.
    if (setUp == u"locked"_s && geteuid() == 0) {
        // Root may write into any folder it made, but nobody makes files in /proc.
        full = u"/proc/"_s + file.section(u'/', 1);
    } else if (setUp == u"locked"_s) {
        QVERIFY(QDir(m_dir->path()).mkdir(u"locked"_s));
        // The folder can be listed and entered, but nothing can be made in it.
        QVERIFY(QFile::setPermissions(m_dir->filePath(u"locked"_s),
                                      QFile::ReadOwner | QFile::ExeOwner));
    }
    HistoryDatabase database;
    // The result is kept and judged after the permissions are back. All rows but the first ask for
    // the file to be made, so their failure comes from the place and not from the file being
    // absent.
    const bool opened =
        database.open(full, file == u"none.sqlite"_s ? HistoryDatabase::Missing::Refuse
                                                     : HistoryDatabase::Missing::Create);
    // Given back before the first check, because a check that fails leaves the function at once
    // and the folder could then not be removed. In the other rows there is no such folder, and the
    // call changes nothing.
    QFile::setPermissions(m_dir->filePath(u"locked"_s),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!opened);
    QVERIFY2(database.errorText().contains(message), qPrintable(database.errorText()));
    QVERIFY(!database.isOpen());
    // A store on a database that did not open must answer with failures: save returns false with a
    // text, and the next batch number is empty.
    HistoryStore store(database);
    QVERIFY(!store.save(Load(1)));
    QVERIFY(!store.errorText().isEmpty());
    QVERIFY(store.nextBatchNumber(QDate(2026, 12, 18)).isEmpty());
}

void TestHistoryStore::batchNumbersAreCountedPerDay() {
    {
        HistoryDatabase database;
        QVERIFY(database.open(path()));
        HistoryStore store(database);
        // Asking uses the number up. No load is saved here, and still the next call for the same
        // day gives 02.
        QCOMPARE(store.nextBatchNumber(QDate(2026, 12, 18)), u"20261218-01"_s);
        QCOMPARE(store.nextBatchNumber(QDate(2026, 12, 18)), u"20261218-02"_s);
        // Each day has its own count, starting at 01.
        QCOMPARE(store.nextBatchNumber(QDate(2026, 12, 19)), u"20261219-01"_s);
    }
    // Another program, or the same one tomorrow, goes on counting.
    HistoryDatabase database;
    QVERIFY(database.open(path()));
    HistoryStore store(database);
    // The count lies in the file and not in the store object, as no load was saved from which it
    // could be worked out.
    QCOMPARE(store.nextBatchNumber(QDate(2026, 12, 18)), u"20261218-03"_s);
}

void TestHistoryStore::tagsAndReferencesAreRemembered() {
    HistoryDatabase database;
    QVERIFY(database.open(path()));
    RememberedSetup setup(database);
    QVERIFY(setup.rememberTag({u"COM3"_s, 5, u"T-05"_s}));
    // Line and address together name the place, so this tag replaces T-05 and does not stand
    // beside it.
    QVERIFY(setup.rememberTag({u"COM3"_s, 5, u"T-05b"_s}));
    QVERIFY(setup.rememberTag({u"COM3"_s, 2, u"T-02"_s}));
    QVERIFY(setup.rememberTag({u"COM4"_s, 5, u"other line"_s}));
    QCOMPARE(setup.tag(u"COM3"_s, 5), std::optional<QString>(u"T-05b"_s));
    QCOMPARE(setup.tag(u"COM3"_s, 6), std::nullopt);
    const QList<RememberedTag> onCom3 = setup.tags(u"COM3"_s);
    // T-05 and T-05b count as one, and the tag on COM4 is left out. The list goes by address, so 2
    // comes before 5 though it was remembered later.
    QCOMPARE(onCom3.size(), 2);
    QCOMPARE(onCom3.at(0).tag, u"T-02"_s);

    // Saving a load remembers its tags on its line.
    HistoryStore store(database);
    QVERIFY(store.save(Load(1)));
    // The line is the port the load was run on; the address is that of its second sensor.
    QCOMPARE(setup.tag(u"/dev/ttyUSB0"_s, 4), std::optional<QString>(u"T-02, spare"_s));

    ReferenceInstrument first = Load(1).reference;
    ReferenceInstrument second{u"Pt100 probe"_s, u"P-12"_s, u"C-1"_s, QDate(2027, 1, 1), 0.05, 0};
    QVERIFY(setup.rememberReference(first));
    // The list is expected with the latest remembered first, and the pause keeps the two moments
    // apart.
    QThread::msleep(5);
    QVERIFY(setup.rememberReference(second));
    QThread::msleep(5);
    first.certificate = u"CNAS-2027-0001"_s; // recalibrated: the same instrument, new paper
    first.due = QDate(2028, 6, 30);
    QVERIFY(setup.rememberReference(first));
    const QList<ReferenceInstrument> references = setup.references();
    // Still two: the new certificate and due date went into the entry of the first instrument,
    // which also moved to the front.
    QCOMPARE(references.size(), 2);
    QCOMPARE(references.at(0).certificate, u"CNAS-2027-0001"_s);
    QCOMPARE(references.at(0).due, QDate(2028, 6, 30));
    QCOMPARE(references.at(0).humidityUncertainty, 0.80);
    QCOMPARE(references.at(1).serial, u"P-12"_s);
}

// A main of its own and not Qt Test's macro, since the program has to decide before any test runs
// whether it was started as a child. The application object comes first in both cases:
// RunChildProcess needs it for the program's path, and Qt to load the SQLite driver.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString child = qEnvironmentVariable(kChildVariable);
    if (!child.isEmpty())
        return RunChild(child.section(u'\n', 0, 0), child.section(u'\n', 1));
    TestHistoryStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historystore.moc"
