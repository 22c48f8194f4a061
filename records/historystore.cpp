/*
 * Stores calibration runs in an SQL database and reads chamber-loads back from it. A save turns a
 * record into lists of column names and values, upserts the run's row to learn its id, writes
 * sensors, quantities and traces beneath that id and drops surplus sensors, all in one
 * transaction. After the commit of a chamber-load the lists just written stay in memory, and the
 * next save of the same run compares against them to skip rows that have not changed; a failed
 * write discards them. Loading walks the same tables from run to sensor to quantity. The database
 * must be open before a save, and a failure leaves its text in the store.
 */
#include "records/historystore.h"

#include "records/certificatenumber.h"
#include "records/csvtext.h"
#include "records/historydatabase.h"
#include "records/historywords.h"
#include "records/traceparts.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// The null still carries the type double: Same() compares types first, so two absent readings
// count as alike and an absent one differs from a present one.
QVariant Optional(const std::optional<double>& value) {
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<double>());
}

std::optional<double> OptionalDouble(const QVariant& value) {
    if (value.isNull())
        return std::nullopt;
    return value.toDouble();
}

// Qt SQL writes a null QString as NULL: a sensor without a tag has an empty one.
QString NotNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

// An unset time is bound as NULL. TimeFrom() turns that back into an invalid QDateTime, so "not
// finished yet" survives a save and a load.
QVariant Time(const QDateTime& time) {
    return time.isValid() ? QVariant(IsoTimeWithOffset(time))
                          : QVariant(QMetaType::fromType<QString>());
}

QDateTime TimeFrom(const QVariant& value) {
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

QVariant Day(const QDate& day) {
    return day.isValid() ? QVariant(day.toString(Qt::ISODate))
                         : QVariant(QMetaType::fromType<QString>());
}

// A transaction that is rolled back unless committed.
class Transaction {
public:
    // The copied handle shares the caller's connection, so statements run through the caller's
    // `db` belong to this transaction.
    explicit Transaction(QSqlDatabase db) : m_db(std::move(db)), m_open(m_db.transaction()) {}
    ~Transaction() {
        // The save functions rely on this for their early returns: leaving before a successful
        // commit() undoes every row written since the start.
        if (m_open)
            m_db.rollback();
    }
    bool begun() const { return m_open; }
    bool commit() {
        if (!m_db.commit())
            return false;
        // Cleared only after a successful commit; when the commit fails the destructor still rolls
        // back.
        m_open = false;
        return true;
    }

private:
    // Must stay declared before m_open, whose initialiser calls transaction() on this member.
    QSqlDatabase m_db;
    bool m_open;
};

QString Error(const QSqlQuery& query) {
    return query.lastError().text();
}

using Columns = QList<std::pair<QString, QVariant>>;

// Two bound values alike: of one type, both null or neither, and a double equal to the last
// bit, so that a changed reading is never taken for the one already written.
bool Same(const QVariant& a, const QVariant& b) {
    if (a.metaType() != b.metaType() || a.isNull() != b.isNull())
        return false;
    if (a.metaType() == QMetaType::fromType<double>())
        return a.toDouble() == b.toDouble();
    return a == b;
}

bool Same(const Columns& a, const Columns& b) {
    // The sizes are compared first because this form of std::equal would otherwise read past the
    // end of a shorter `b`. Columns are matched by place, so both lists must be built in the same
    // order.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.first == y.first && Same(x.second, y.second);
           });
}

// Two absent rows are alike. `*b` is reached only when both sides hold a value.
bool Same(const std::optional<Columns>& a, const std::optional<Columns>& b) {
    return a.has_value() == b.has_value() && (!a || Same(*a, *b));
}

// One row, inserted, or updated in place when its key is there already: its id and what
// hangs on it stay.
bool Upsert(QSqlDatabase db, const QString& table, const Columns& key, const Columns& values,
            QString& error) {
    // For table sensors with key run_id, position and the single value tag, the text becomes:
    // INSERT INTO sensors (run_id, position, tag) VALUES (:run_id, :position, :tag) ON CONFLICT
    // (run_id, position) DO UPDATE SET tag = excluded.tag. The key columns need a unique
    // constraint in the schema for ON CONFLICT to accept them, and `values` must not be empty or
    // the SET clause would have nothing in it.
    QStringList names;
    QStringList keys;
    QStringList updates;
    for (const auto& [name, value] : key)
        keys << name;
    names = keys;
    for (const auto& [name, value] : values) {
        names << name;
        // `excluded` is the row the INSERT tried to add, so an update takes the newly bound value
        // without binding it twice.
        updates << u"%1 = excluded.%1"_s.arg(name);
    }
    QStringList placeholders;
    for (const QString& name : std::as_const(names))
        placeholders << u':' + name;
    QSqlQuery q(db);
    q.prepare(u"INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT (%4) DO UPDATE SET %5"_s.arg(
        table, names.join(u", "_s), placeholders.join(u", "_s), keys.join(u", "_s),
        updates.join(u", "_s)));
    // Table and column names are pasted into the statement and must be plain identifiers from the
    // code; the values go in through binding.
    for (const Columns* columns : {&key, &values})
        for (const auto& [name, value] : *columns)
            q.bindValue(u':' + name, value);
    if (!q.exec()) {
        error = Error(q);
        return false;
    }
    return true;
}

// Looks the row up by its key instead of asking for the last insert id, which says nothing useful
// when Upsert() took its update path.
std::optional<qint64> IdOf(QSqlDatabase db, const QString& table, const Columns& key,
                           QString& error) {
    QStringList where;
    for (const auto& [name, value] : key)
        where << u"%1 = :%1"_s.arg(name);
    QSqlQuery q(db);
    q.prepare(u"SELECT id FROM %1 WHERE %2"_s.arg(table, where.join(u" AND "_s)));
    for (const auto& [name, value] : key)
        q.bindValue(u':' + name, value);
    // When no row matches, the query itself has not failed and its error text may be empty;
    // HistoryStore::fail() then puts a general sentence in its place.
    if (!q.exec() || !q.next()) {
        error = Error(q);
        return std::nullopt;
    }
    return q.value(0).toLongLong();
}

// Names all five columns even when there is no budget, so that an update overwrites figures from
// an earlier step with NULL. The prefix "found" gives found_u_reference, found_u_resolution and so
// on.
Columns BudgetColumns(const QString& prefix, const std::optional<UncertaintyBudget>& b) {
    const auto part = [&b](double UncertaintyBudget::*member) {
        return b ? QVariant(*b.*member) : QVariant(QMetaType::fromType<double>());
    };
    return {{prefix + u"_u_reference"_s, part(&UncertaintyBudget::reference)},
            {prefix + u"_u_resolution"_s, part(&UncertaintyBudget::resolution)},
            {prefix + u"_u_stability"_s, part(&UncertaintyBudget::stability)},
            {prefix + u"_u_uniformity"_s, part(&UncertaintyBudget::uniformity)},
            {prefix + u"_u_expanded"_s, part(&UncertaintyBudget::expanded)}};
}

// The expanded value stands for the whole budget: BudgetColumns() binds all five from one budget
// or all five as null.
std::optional<UncertaintyBudget> BudgetFrom(const QSqlQuery& q, const QString& prefix) {
    if (q.value(prefix + u"_u_expanded"_s).isNull())
        return std::nullopt;
    UncertaintyBudget b;
    b.reference = q.value(prefix + u"_u_reference"_s).toDouble();
    b.resolution = q.value(prefix + u"_u_resolution"_s).toDouble();
    b.stability = q.value(prefix + u"_u_stability"_s).toDouble();
    b.uniformity = q.value(prefix + u"_u_uniformity"_s).toDouble();
    b.expanded = q.value(prefix + u"_u_expanded"_s).toDouble();
    return b;
}

// Builds the row both for the upsert and for the later comparison with Same(), so the order of the
// columns has to be the same on every call. A quantity without offsetNow, asLeft or verdict gets
// typed nulls there.
Columns QuantityColumns(const CalibratedQuantity& c, const std::optional<UncertaintyBudget>& found,
                        const std::optional<UncertaintyBudget>& left) {
    Columns columns{
        {u"reference"_s, c.reference},
        {u"tolerance"_s, c.tolerance},
        {u"as_found"_s, c.asFound},
        {u"offset_before"_s, c.offsetBefore},
        {u"offset_meant"_s, c.offsetMeant},
        {u"fate"_s, HistoryWords::fate(c.fate)},
        {u"offset_now"_s, Optional(c.offsetNow)},
        {u"write_detail"_s, c.writeDetail},
        {u"as_left"_s, Optional(c.asLeft)},
        {u"verdict"_s, c.verdict ? QVariant(HistoryWords::verdict(*c.verdict))
                                 : QVariant(QMetaType::fromType<QString>())},
    };
    // Both budgets share the row and are told apart by their prefix alone; BudgetFrom() must be
    // given the same two prefixes on loading.
    columns << BudgetColumns(u"found"_s, found) << BudgetColumns(u"left"_s, left);
    return columns;
}

// The common shape that both save() overloads fill, so that WriteSensor() need not know which kind
// of record it came from. The chamber-load save initialises it by position, so reordering or
// inserting a field here must be matched there.
struct SensorRow {
    int position = 0;
    QString tag;
    int address = 0;
    QString model;
    BatchSensorState state = BatchSensorState::NotCalibrated;
    QString stateDetail;
    QString certificate;
    std::optional<std::pair<double, double>> asFoundWindow;
    std::optional<std::pair<double, double>> asLeftWindow;
    // Each quantity's row, nullopt for a quantity not calibrated, and its settling trace.
    std::array<std::optional<Columns>, 2> quantities;
    std::array<QList<QPointF>, 2> traces;
};

// Leaves out `position`, which is half of the row's key and is passed separately. A window is
// split into two columns that are both set or both null, which lets loadBatch() test just the
// "from" column.
Columns SensorColumns(const SensorRow& s) {
    const auto first = [](const auto& w) {
        return w ? std::optional<double>(w->first) : std::nullopt;
    };
    const auto second = [](const auto& w) {
        return w ? std::optional<double>(w->second) : std::nullopt;
    };
    return {{u"tag"_s, NotNull(s.tag)},
            {u"address"_s, s.address},
            {u"model"_s, s.model},
            {u"state"_s, HistoryWords::state(s.state)},
            {u"state_detail"_s, s.stateDetail},
            {u"certificate"_s, s.certificate},
            {u"as_found_from"_s, Optional(first(s.asFoundWindow))},
            {u"as_found_to"_s, Optional(second(s.asFoundWindow))},
            {u"as_left_from"_s, Optional(first(s.asLeftWindow))},
            {u"as_left_to"_s, Optional(second(s.asLeftWindow))}};
}

// This order is also the index into the `quantities` and `traces` arrays: 0 is temperature, 1 is
// humidity. The chamber-load save lists its two traces by hand in that order, so changing it here
// alone would swap them.
constexpr std::array<Quantity, 2> kQuantities{Quantity::Temperature, Quantity::Humidity};

} // namespace

// What this store last committed of one sensor of the run it saves.
struct HistoryStore::WrittenSensor {
    qint64 id = 0;
    // Holds the values as they were bound, not as read back, so Same() compares like with like,
    // types included.
    Columns row;
    std::array<std::optional<Columns>, 2> quantities;
    std::array<QList<QPointF>, 2> traces;
    QString rememberedTag; // line, address and tag, as last remembered
};

// Path, key and id together say which row of which file the remembered sensors belong to; save()
// trusts them only when all three match. `sensors` is in the order of the record, so index i is
// position i + 1.
struct HistoryStore::WrittenRun {
    QString path;
    QString key;
    qint64 id = 0;
    QList<WrittenSensor> sensors;
};

namespace {

// Brings the sensor's row, its quantities and its traces to `s`, each written only where it
// differs from what `was` says the history holds (everything when was is null).
std::optional<HistoryStore::WrittenSensor> WriteSensor(QSqlDatabase db, qint64 runId,
                                                       const SensorRow& s,
                                                       const HistoryStore::WrittenSensor* was,
                                                       QString& error) {
    // Collects what the database will hold once this step is committed. Until then it is only a
    // promise, so the caller must not rely on it after a rollback.
    HistoryStore::WrittenSensor w;
    w.row = SensorColumns(s);
    const Columns key{{u"run_id"_s, runId}, {u"position"_s, s.position}};
    // An unchanged row saves both the upsert and the id lookup.
    if (was && Same(was->row, w.row)) {
        w.id = was->id;
    } else {
        if (!Upsert(db, u"sensors"_s, key, w.row, error))
            return std::nullopt;
        const auto id = IdOf(db, u"sensors"_s, key, error);
        if (!id)
            return std::nullopt;
        w.id = *id;
        // The row has another id than the remembered one, so the remembered quantities and traces
        // hung on a different row. Forgetting them makes the loop below write everything for the
        // new id.
        if (was && was->id != w.id)
            was = nullptr;
    }
    for (std::size_t i = 0; i < kQuantities.size(); ++i) {
        const Quantity quantity = kQuantities.at(i);
        w.quantities.at(i) = s.quantities.at(i);
        w.traces.at(i) = s.traces.at(i);
        const std::optional<Columns>& row = s.quantities.at(i);
        if (!was || !Same(was->quantities.at(i), row)) {
            const Columns quantityKey{{u"sensor_id"_s, w.id},
                                      {u"quantity"_s, HistoryWords::quantity(quantity)}};
            if (row && !Upsert(db, u"quantities"_s, quantityKey, *row, error))
                return std::nullopt;
            // Also reached when nothing is remembered of the sensor: an earlier session may have
            // left a row for a quantity that is now absent. Deleting no row is not an error.
            if (!row) {
                QSqlQuery q(db);
                q.prepare(u"DELETE FROM quantities WHERE sensor_id = :id AND quantity = :q"_s);
                q.bindValue(u":id"_s, w.id);
                q.bindValue(u":q"_s, HistoryWords::quantity(quantity));
                if (!q.exec()) {
                    error = Error(q);
                    return std::nullopt;
                }
            }
        }
        // Called for each quantity whether or not its row changed, since a trace can grow on its
        // own. A nullopt says that nothing is known of the stored trace, which is different from
        // knowing it to be empty.
        if (!TraceParts::write(db, w.id, quantity, s.traces.at(i),
                               was ? std::optional(was->traces.at(i)) : std::nullopt, error))
            return std::nullopt;
    }
    return w;
}

// The sensors a load no longer has, with their quantities and traces.
bool DropSensorsFrom(QSqlDatabase db, qint64 runId, int position, QString& error) {
    QSqlQuery q(db);
    // Positions count from 1 and the bound is inclusive: a load of 3 sensors passes 4, which keeps
    // rows 1 to 3. An empty load passes 1 and removes them all.
    q.prepare(u"DELETE FROM sensors WHERE run_id = :id AND position >= :position"_s);
    q.bindValue(u":id"_s, runId);
    q.bindValue(u":position"_s, position);
    if (!q.exec()) {
        error = Error(q);
        return false;
    }
    return true;
}

// The run's row, inserted or updated in place under its key; returns its id.
std::optional<qint64> UpsertRun(QSqlDatabase db, const QString& key, const Columns& columns,
                                QString& error) {
    // A NULL key would defeat the upsert: SQL treats NULLs as distinct in a unique index, so each
    // save would add a row, and IdOf() would not find it with "=".
    const Columns runKey{{u"run_key"_s, NotNull(key)}};
    if (!Upsert(db, u"runs"_s, runKey, columns, error))
        return std::nullopt;
    return IdOf(db, u"runs"_s, runKey, error);
}

// Holds one tag per line and address, the latest replacing the one before. Both callers run it
// inside their save's transaction, so a save that fails takes the remembered tag back with it.
bool RememberTag(QSqlDatabase db, const QString& line, int address, const QString& tag,
                 QString& error) {
    QSqlQuery q(db);
    q.prepare(uR"(INSERT INTO tags (line, address, tag, remembered) VALUES (:line, :address,
        :tag, :now) ON CONFLICT (line, address) DO UPDATE SET tag = excluded.tag,
        remembered = excluded.remembered)"_s);
    q.bindValue(u":line"_s, line);
    q.bindValue(u":address"_s, address);
    q.bindValue(u":tag"_s, tag);
    q.bindValue(u":now"_s, IsoTimeWithOffset(QDateTime::currentDateTime()));
    if (!q.exec()) {
        error = Error(q);
        return false;
    }
    return true;
}

} // namespace

// Keeps a reference, so the database object must outlive the store.
HistoryStore::HistoryStore(HistoryDatabase& database) : m_database(database) {}

// Defined here because destroying m_written needs the full WrittenRun, which the header only
// declares.
HistoryStore::~HistoryStore() = default;

// Returns false so that a save can end with `return fail(...)`; functions with other result types
// ignore it. A later success does not clear the text, so it has a meaning only right after a
// failed call.
bool HistoryStore::fail(const QString& text) {
    m_error = text.isEmpty() ? u"the history could not be written"_s : text;
    return false;
}

bool HistoryStore::failWrite(const QString& text) {
    // The step is rolled back; the next one writes the whole run again rather than trust
    // what this store thinks the file holds.
    m_written.reset();
    return fail(text);
}

bool HistoryStore::save(const BatchRecord& r) {
    // The batch number is the key that lets the next step find this run. These first two checks
    // use fail() and not failWrite(): nothing has been touched yet, so what is remembered of the
    // last step still holds.
    if (r.batchNumber.isEmpty())
        return fail(u"a chamber-load needs its batch number to be saved"_s);
    if (!m_database.isOpen())
        return fail(u"the history is not open"_s);
    QSqlDatabase db = m_database.connection();
    // From here on each return before the commit rolls the whole step back.
    Transaction transaction(db);
    if (!transaction.begun())
        return failWrite(db.lastError().text());
    QString error;
    // The run's row is written at every step without a comparison, as its `saved` time changes
    // anyway. The id it returns is needed by the sensors below.
    const auto runId =
        UpsertRun(db, r.batchNumber,
                  {{u"kind"_s, u"batch"_s},
                   {u"batch_number"_s, r.batchNumber},
                   {u"started"_s, Time(r.started)},
                   {u"finished"_s, Time(r.finished)},
                   {u"port"_s, r.port},
                   {u"baud"_s, r.baud},
                   {u"outcome"_s, HistoryWords::outcome(r.outcome)},
                   {u"reference_name"_s, r.reference.name},
                   {u"reference_serial"_s, r.reference.serial},
                   {u"reference_certificate"_s, r.reference.certificate},
                   {u"reference_due"_s, Day(r.reference.due)},
                   {u"reference_temperature_u"_s, r.reference.temperatureUncertainty},
                   {u"reference_humidity_u"_s, r.reference.humidityUncertainty},
                   {u"lab_name"_s, r.lab.name},
                   {u"lab_address"_s, r.lab.address},
                   {u"customer"_s, r.lab.customer},
                   {u"calibrated_by"_s, r.lab.calibratedBy},
                   {u"approved_by"_s, r.lab.approvedBy},
                   {u"room_temperature"_s, Optional(r.room.temperature)},
                   {u"room_humidity"_s, Optional(r.room.humidity)},
                   {u"room_source"_s, r.room.source},
                   {u"temperature_tolerance"_s, r.temperatureTolerance},
                   {u"humidity_tolerance"_s, r.humidityTolerance},
                   {u"uniformity_temperature"_s, r.chamberUniformityTemperature},
                   {u"uniformity_humidity"_s, r.chamberUniformityHumidity},
                   {u"decision_rule"_s, HistoryWords::rule(r.rule)},
                   {u"saved"_s, IsoTimeWithOffset(QDateTime::currentDateTime())}},
                  error);
    if (!runId)
        return failWrite(error);
    // What this store committed at the run's step before, unless the run is not the one it
    // last saved in this file: then all of it is written.
    const WrittenRun* before = m_written && m_written->key == r.batchNumber &&
                                       m_written->path == m_database.path() &&
                                       m_written->id == *runId
                                   ? m_written.get()
                                   : nullptr;
    // Built aside and handed to m_written after the commit, so that m_written does not describe
    // rows that were rolled back.
    auto written = std::make_unique<WrittenRun>();
    written->path = m_database.path();
    written->key = r.batchNumber;
    written->id = *runId;
    for (int i = 0; i < r.sensors.size(); ++i) {
        const BatchSensor& s = r.sensors.at(i);
        // The empty braces leave both quantities absent; the loop below fills in those that were
        // calibrated.
        SensorRow row{i + 1,
                      s.tag,
                      s.address,
                      s.model,
                      s.state,
                      s.stateDetail,
                      CertificateNumberOf(r, i),
                      s.asFoundWindow,
                      s.asLeftWindow,
                      {},
                      {s.temperatureTrace, s.humidityTrace}};
        for (std::size_t k = 0; k < kQuantities.size(); ++k) {
            if (const auto& q = s.quantity(kQuantities.at(k)))
                row.quantities.at(k) =
                    QuantityColumns(q->calibrated, q->asFoundUncertainty, q->asLeftUncertainty);
        }
        // Sensors are matched by index, not by tag or address. If a load grows from 2 sensors to
        // 3, index 2 has no counterpart and is written in full; if one is taken out of the middle,
        // those after it shift and are rewritten where they differ.
        const WrittenSensor* was =
            before && i < before->sensors.size() ? &before->sensors.at(i) : nullptr;
        auto sensor = WriteSensor(db, *runId, row, was, error);
        if (!sensor)
            return failWrite(error);
        // The line breaks keep the parts from running together: on COM1, address 12 with tag "3"
        // and address 1 with tag "23" would otherwise both read COM1123.
        const QString tagKey = u"%1\n%2\n%3"_s.arg(r.port).arg(s.address).arg(s.tag);
        // Skips the write when line, address and tag are as this store last saw them. An empty tag
        // is not written, so the tag remembered earlier for that address stays.
        if (!s.tag.isEmpty() && (!was || was->rememberedTag != tagKey) &&
            !RememberTag(db, r.port, s.address, s.tag, error))
            return failWrite(error);
        // Set even when the tag is empty, so a tag that is cleared and then entered again differs
        // from the remembered key and is written once more.
        sensor->rememberedTag = tagKey;
        written->sensors.append(std::move(*sensor));
    }
    if (!DropSensorsFrom(db, *runId, static_cast<int>(r.sensors.size()) + 1, error))
        return failWrite(error);
    if (!transaction.commit())
        return failWrite(db.lastError().text());
    // Replaces the memory of the previous step as a whole, and so also forgets sensors that the
    // load no longer has.
    m_written = std::move(written);
    return true;
}

// Writes its sensor in full each time and neither reads nor sets m_written. That is why its
// failures go through fail(), which leaves the memory of a chamber-load alone.
bool HistoryStore::save(const CalibrationRecord& r, const QString& tag) {
    if (!m_database.isOpen())
        return fail(u"the history is not open"_s);
    QSqlDatabase db = m_database.connection();
    Transaction transaction(db);
    if (!transaction.begun())
        return fail(db.lastError().text());
    // Port COM3 and address 17 give "single COM3 17" followed by the start time. The leading word
    // sets these keys apart from those of chamber-loads, which are the bare batch number. The
    // start must therefore be the same at each save of a run.
    const QString key =
        u"single %1 %2 %3"_s.arg(r.port, QString::number(r.address), IsoTimeWithOffset(r.started));
    QString error;
    const auto runId = UpsertRun(
        db, key,
        {{u"kind"_s, u"single"_s},
         {u"started"_s, Time(r.started)},
         {u"written"_s, Time(r.written)},
         {u"finished"_s, Time(r.finished)},
         {u"port"_s, r.port},
         {u"baud"_s, r.baud},
         {u"outcome"_s, HistoryWords::outcome(r.outcome)},
         {u"stop"_s, HistoryWords::stop(r.stop)},
         {u"stop_quantity"_s, r.stopQuantity ? QVariant(HistoryWords::quantity(*r.stopQuantity))
                                             : QVariant(QMetaType::fromType<QString>())},
         {u"saved"_s, IsoTimeWithOffset(QDateTime::currentDateTime())}},
        error);
    if (!runId)
        return fail(error);
    SensorRow row;
    row.position = 1;
    row.tag = tag;
    row.address = r.address;
    row.model = u"KV4627S"_s;
    // Only a judged run counts as calibrated; a partial, cancelled or failed one does not, even if
    // some of its quantities have rows.
    row.state = r.outcome == RunOutcome::Judged ? BatchSensorState::Calibrated
                                                : BatchSensorState::NotCalibrated;
    for (std::size_t k = 0; k < kQuantities.size(); ++k) {
        // A single run carries no uncertainty budgets, so all ten budget columns are written as
        // NULL.
        if (const auto& q = r.quantity(kQuantities.at(k)))
            row.quantities.at(k) = QuantityColumns(*q, std::nullopt, std::nullopt);
    }
    // With no remembered sensor, everything is written, and a quantity missing from the record has
    // its old row deleted. Dropping from position 2 leaves exactly the one sensor.
    if (!WriteSensor(db, *runId, row, nullptr, error) || !DropSensorsFrom(db, *runId, 2, error))
        return fail(error);
    if (!tag.isEmpty() && !RememberTag(db, r.port, r.address, tag, error))
        return fail(error);
    if (!transaction.commit())
        return fail(db.lastError().text());
    return true;
}

// An empty list can mean no batches or a failed query. Sorting by id gives the order of first
// saving, because saving a load again updates its row in place and keeps the id.
QStringList HistoryStore::batchNumbers() {
    QStringList numbers;
    QSqlQuery q(m_database.connection());
    if (!q.exec(u"SELECT batch_number FROM runs WHERE kind = 'batch' ORDER BY id"_s)) {
        fail(Error(q));
        return numbers;
    }
    while (q.next())
        numbers << q.value(0).toString();
    return numbers;
}

std::optional<BatchRecord> HistoryStore::loadBatch(const QString& batchNumber) {
    QSqlDatabase db = m_database.connection();
    QSqlQuery q(db);
    // The kind is checked as well as the key, so the key of a single run does not load as a
    // chamber-load.
    q.prepare(u"SELECT * FROM runs WHERE run_key = :key AND kind = 'batch'"_s);
    q.bindValue(u":key"_s, batchNumber);
    if (!q.exec()) {
        fail(Error(q));
        return std::nullopt;
    }
    if (!q.next()) {
        m_error = u"no batch %1 in the history"_s.arg(batchNumber);
        return std::nullopt;
    }
    BatchRecord r;
    const qint64 runId = q.value(u"id"_s).toLongLong();
    r.batchNumber = q.value(u"batch_number"_s).toString();
    r.started = TimeFrom(q.value(u"started"_s));
    r.finished = TimeFrom(q.value(u"finished"_s));
    r.port = q.value(u"port"_s).toString();
    r.baud = q.value(u"baud"_s).toInt();
    r.outcome = HistoryWords::outcome(q.value(u"outcome"_s).toString());
    r.reference.name = q.value(u"reference_name"_s).toString();
    r.reference.serial = q.value(u"reference_serial"_s).toString();
    r.reference.certificate = q.value(u"reference_certificate"_s).toString();
    r.reference.due = QDate::fromString(q.value(u"reference_due"_s).toString(), Qt::ISODate);
    r.reference.temperatureUncertainty = q.value(u"reference_temperature_u"_s).toDouble();
    r.reference.humidityUncertainty = q.value(u"reference_humidity_u"_s).toDouble();
    r.lab.name = q.value(u"lab_name"_s).toString();
    r.lab.address = q.value(u"lab_address"_s).toString();
    r.lab.customer = q.value(u"customer"_s).toString();
    r.lab.calibratedBy = q.value(u"calibrated_by"_s).toString();
    r.lab.approvedBy = q.value(u"approved_by"_s).toString();
    r.room.temperature = OptionalDouble(q.value(u"room_temperature"_s));
    r.room.humidity = OptionalDouble(q.value(u"room_humidity"_s));
    r.room.source = q.value(u"room_source"_s).toString();
    r.temperatureTolerance = q.value(u"temperature_tolerance"_s).toDouble();
    r.humidityTolerance = q.value(u"humidity_tolerance"_s).toDouble();
    r.chamberUniformityTemperature = q.value(u"uniformity_temperature"_s).toDouble();
    r.chamberUniformityHumidity = q.value(u"uniformity_humidity"_s).toDouble();
    r.rule = HistoryWords::rule(q.value(u"decision_rule"_s).toString());

    QSqlQuery s(db);
    // The position is not kept in the record: sorting by it puts sensor i + 1 back at index i,
    // where the next save expects it.
    s.prepare(u"SELECT * FROM sensors WHERE run_id = :run ORDER BY position"_s);
    s.bindValue(u":run"_s, runId);
    if (!s.exec()) {
        fail(Error(s));
        return std::nullopt;
    }
    while (s.next()) {
        BatchSensor sensor;
        sensor.tag = s.value(u"tag"_s).toString();
        sensor.address = s.value(u"address"_s).toInt();
        sensor.model = s.value(u"model"_s).toString();
        sensor.state = HistoryWords::state(s.value(u"state"_s).toString());
        sensor.stateDetail = s.value(u"state_detail"_s).toString();
        sensor.certificateNumber = s.value(u"certificate"_s).toString();
        const qint64 sensorId = s.value(u"id"_s).toLongLong();
        QString error;
        // The trace and quantity reads use queries of their own, because `s` is still stepping
        // through the sensors. One unreadable trace fails the whole load rather than returning
        // part of a record.
        for (const Quantity quantity : kQuantities) {
            auto trace = TraceParts::read(db, sensorId, quantity, error);
            if (!trace) {
                fail(error);
                return std::nullopt;
            }
            (quantity == Quantity::Temperature ? sensor.temperatureTrace : sensor.humidityTrace) =
                std::move(*trace);
        }
        if (!s.value(u"as_found_from"_s).isNull())
            sensor.asFoundWindow = std::pair(s.value(u"as_found_from"_s).toDouble(),
                                             s.value(u"as_found_to"_s).toDouble());
        if (!s.value(u"as_left_from"_s).isNull())
            sensor.asLeftWindow = std::pair(s.value(u"as_left_from"_s).toDouble(),
                                            s.value(u"as_left_to"_s).toDouble());
        QSqlQuery c(db);
        c.prepare(u"SELECT * FROM quantities WHERE sensor_id = :sensor"_s);
        c.bindValue(u":sensor"_s, sensorId);
        if (!c.exec()) {
            fail(Error(c));
            return std::nullopt;
        }
        while (c.next()) {
            // A row whose word is unknown is passed over, since the record has no field to put it
            // in.
            const auto quantity = HistoryWords::quantity(c.value(u"quantity"_s).toString());
            if (!quantity)
                continue;
            BatchQuantity b;
            // `k` refers into `b`, so filling it fills the quantity that is assigned to the sensor
            // below.
            CalibratedQuantity& k = b.calibrated;
            k.reference = c.value(u"reference"_s).toDouble();
            k.tolerance = c.value(u"tolerance"_s).toDouble();
            k.asFound = c.value(u"as_found"_s).toDouble();
            k.offsetBefore = c.value(u"offset_before"_s).toDouble();
            k.offsetMeant = c.value(u"offset_meant"_s).toDouble();
            k.fate = HistoryWords::fate(c.value(u"fate"_s).toString());
            k.offsetNow = OptionalDouble(c.value(u"offset_now"_s));
            k.writeDetail = c.value(u"write_detail"_s).toString();
            k.asLeft = OptionalDouble(c.value(u"as_left"_s));
            // A NULL verdict reads as an empty word, which matches none in the table, and so comes
            // back as nullopt: not judged.
            k.verdict = HistoryWords::verdict(c.value(u"verdict"_s).toString());
            b.asFoundUncertainty = BudgetFrom(c, u"found"_s);
            b.asLeftUncertainty = BudgetFrom(c, u"left"_s);
            sensor.quantity(*quantity) = b;
        }
        r.sensors << sensor;
    }
    return r;
}

QString HistoryStore::nextBatchNumber(const QDate& day) {
    if (!m_database.isOpen()) {
        fail(u"the history is not open"_s);
        return {};
    }
    QSqlDatabase db = m_database.connection();
    // Raising the counter and reading it back belong together: in one transaction, no other writer
    // can raise it in between and make two callers read the same number.
    Transaction transaction(db);
    if (!transaction.begun()) {
        fail(db.lastError().text());
        return {};
    }
    const QString dayText = day.toString(u"yyyyMMdd"_s);
    QSqlQuery q(db);
    // The first call of a day inserts 1; the next one meets the conflict and raises the stored 1
    // to 2. Each day has its own row, so counting starts afresh.
    q.prepare(uR"(INSERT INTO batch_counters (day, last) VALUES (:day, 1)
        ON CONFLICT (day) DO UPDATE SET last = last + 1)"_s);
    q.bindValue(u":day"_s, dayText);
    if (!q.exec()) {
        fail(Error(q));
        return {};
    }
    q.prepare(u"SELECT last FROM batch_counters WHERE day = :day"_s);
    q.bindValue(u":day"_s, dayText);
    if (!q.exec() || !q.next()) {
        fail(Error(q));
        return {};
    }
    const int counter = q.value(0).toInt();
    // Ends the SELECT, which still stands on its row; left open, it could keep its read lock on
    // the database past the commit.
    q.finish();
    // The number is handed out only once the counter is committed. It is then used up, even if no
    // load is saved under it, so gaps can occur.
    if (!transaction.commit()) {
        fail(db.lastError().text());
        return {};
    }
    // Two digits are the least, not the most: 7 gives "07" and 100 gives "100".
    return u"%1-%2"_s.arg(dayText).arg(counter, 2, 10, QLatin1Char('0'));
}
