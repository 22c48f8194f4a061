#include "records/historystore.h"

#include "records/certificatenumber.h"
#include "records/csvtext.h"
#include "records/historydatabase.h"
#include "records/historywords.h"

#include <QDataStream>
#include <QIODevice>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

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

QByteArray Trace(const QList<QPointF>& points) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << points;
    return bytes;
}

QList<QPointF> TraceFrom(const QVariant& value) {
    QList<QPointF> points;
    QByteArray bytes = value.toByteArray();
    QDataStream in(&bytes, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_6_4);
    in >> points;
    return in.status() == QDataStream::Ok ? points : QList<QPointF>();
}

// A transaction that is rolled back unless committed.
class Transaction {
public:
    explicit Transaction(QSqlDatabase db) : m_db(std::move(db)), m_open(m_db.transaction()) {}
    ~Transaction() {
        if (m_open)
            m_db.rollback();
    }
    bool begun() const { return m_open; }
    bool commit() {
        if (!m_db.commit())
            return false;
        m_open = false;
        return true;
    }

private:
    QSqlDatabase m_db;
    bool m_open;
};

QString Error(const QSqlQuery& query) {
    return query.lastError().text();
}

struct Budgets {
    std::optional<UncertaintyBudget> found;
    std::optional<UncertaintyBudget> left;
};

void BindBudget(QSqlQuery& q, const QString& prefix, const std::optional<UncertaintyBudget>& b) {
    const auto part = [&b](double UncertaintyBudget::*member) {
        return b ? QVariant(*b.*member) : QVariant(QMetaType::fromType<double>());
    };
    q.bindValue(u":%1_reference"_s.arg(prefix), part(&UncertaintyBudget::reference));
    q.bindValue(u":%1_resolution"_s.arg(prefix), part(&UncertaintyBudget::resolution));
    q.bindValue(u":%1_stability"_s.arg(prefix), part(&UncertaintyBudget::stability));
    q.bindValue(u":%1_uniformity"_s.arg(prefix), part(&UncertaintyBudget::uniformity));
    q.bindValue(u":%1_expanded"_s.arg(prefix), part(&UncertaintyBudget::expanded));
}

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

bool InsertQuantity(QSqlDatabase db, qint64 sensorId, Quantity quantity,
                    const CalibratedQuantity& c, const Budgets& budgets, QString& error) {
    QSqlQuery q(db);
    q.prepare(uR"(INSERT INTO quantities (sensor_id, quantity, reference, tolerance, as_found,
        offset_before, offset_meant, fate, offset_now, write_detail, as_left, verdict,
        found_u_reference, found_u_resolution, found_u_stability, found_u_uniformity,
        found_u_expanded, left_u_reference, left_u_resolution, left_u_stability,
        left_u_uniformity, left_u_expanded)
        VALUES (:sensor, :quantity, :reference, :tolerance, :as_found, :offset_before,
        :offset_meant, :fate, :offset_now, :write_detail, :as_left, :verdict,
        :found_reference, :found_resolution, :found_stability, :found_uniformity,
        :found_expanded, :left_reference, :left_resolution, :left_stability,
        :left_uniformity, :left_expanded))"_s);
    q.bindValue(u":sensor"_s, sensorId);
    q.bindValue(u":quantity"_s, NotNull(HistoryWords::quantity(quantity)));
    q.bindValue(u":reference"_s, c.reference);
    q.bindValue(u":tolerance"_s, c.tolerance);
    q.bindValue(u":as_found"_s, c.asFound);
    q.bindValue(u":offset_before"_s, c.offsetBefore);
    q.bindValue(u":offset_meant"_s, c.offsetMeant);
    q.bindValue(u":fate"_s, HistoryWords::fate(c.fate));
    q.bindValue(u":offset_now"_s, Optional(c.offsetNow));
    q.bindValue(u":write_detail"_s, c.writeDetail);
    q.bindValue(u":as_left"_s, Optional(c.asLeft));
    q.bindValue(u":verdict"_s, c.verdict ? QVariant(HistoryWords::verdict(*c.verdict))
                                         : QVariant(QMetaType::fromType<QString>()));
    BindBudget(q, u"found"_s, budgets.found);
    BindBudget(q, u"left"_s, budgets.left);
    if (!q.exec()) {
        error = Error(q);
        return false;
    }
    return true;
}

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
    QList<QPointF> temperatureTrace;
    QList<QPointF> humidityTrace;
};

std::optional<qint64> InsertSensor(QSqlDatabase db, qint64 runId, const SensorRow& s,
                                   QString& error) {
    QSqlQuery q(db);
    q.prepare(uR"(INSERT INTO sensors (run_id, position, tag, address, model, state,
        state_detail, certificate, as_found_from, as_found_to, as_left_from, as_left_to,
        temperature_trace, humidity_trace)
        VALUES (:run, :position, :tag, :address, :model, :state, :detail, :certificate,
        :found_from, :found_to, :left_from, :left_to, :t_trace, :h_trace))"_s);
    q.bindValue(u":run"_s, runId);
    q.bindValue(u":position"_s, s.position);
    q.bindValue(u":tag"_s, NotNull(s.tag));
    q.bindValue(u":address"_s, s.address);
    q.bindValue(u":model"_s, s.model);
    q.bindValue(u":state"_s, HistoryWords::state(s.state));
    q.bindValue(u":detail"_s, s.stateDetail);
    q.bindValue(u":certificate"_s, s.certificate);
    const auto first = [](const auto& w) {
        return w ? std::optional<double>(w->first) : std::nullopt;
    };
    const auto second = [](const auto& w) {
        return w ? std::optional<double>(w->second) : std::nullopt;
    };
    q.bindValue(u":found_from"_s, Optional(first(s.asFoundWindow)));
    q.bindValue(u":found_to"_s, Optional(second(s.asFoundWindow)));
    q.bindValue(u":left_from"_s, Optional(first(s.asLeftWindow)));
    q.bindValue(u":left_to"_s, Optional(second(s.asLeftWindow)));
    q.bindValue(u":t_trace"_s, Trace(s.temperatureTrace));
    q.bindValue(u":h_trace"_s, Trace(s.humidityTrace));
    if (!q.exec()) {
        error = Error(q);
        return std::nullopt;
    }
    return q.lastInsertId().toLongLong();
}

// The run's row, inserted or updated in place under its key; returns its id.
std::optional<qint64> UpsertRun(QSqlDatabase db, const QString& key,
                                const QList<std::pair<QString, QVariant>>& columns,
                                QString& error) {
    QStringList names{u"run_key"_s};
    QStringList values{u":run_key"_s};
    QStringList updates;
    for (const auto& [name, value] : columns) {
        names << name;
        values << u':' + name;
        updates << u"%1 = excluded.%1"_s.arg(name);
    }
    QSqlQuery q(db);
    q.prepare(u"INSERT INTO runs (%1) VALUES (%2) ON CONFLICT (run_key) DO UPDATE SET %3"_s.arg(
        names.join(u", "_s), values.join(u", "_s), updates.join(u", "_s)));
    q.bindValue(u":run_key"_s, NotNull(key));
    for (const auto& [name, value] : columns)
        q.bindValue(u':' + name, value);
    if (!q.exec()) {
        error = Error(q);
        return std::nullopt;
    }
    q.prepare(u"SELECT id FROM runs WHERE run_key = :key"_s);
    q.bindValue(u":key"_s, key);
    if (!q.exec() || !q.next()) {
        error = Error(q);
        return std::nullopt;
    }
    const qint64 id = q.value(0).toLongLong();
    // The sensors of the step before go; this step's snapshot replaces them whole.
    q.prepare(u"DELETE FROM sensors WHERE run_id = :id"_s);
    q.bindValue(u":id"_s, id);
    if (!q.exec()) {
        error = Error(q);
        return std::nullopt;
    }
    return id;
}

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

HistoryStore::HistoryStore(HistoryDatabase& database) : m_database(database) {}

bool HistoryStore::fail(const QString& text) {
    m_error = text.isEmpty() ? u"the history could not be written"_s : text;
    return false;
}

bool HistoryStore::save(const BatchRecord& r) {
    if (r.batchNumber.isEmpty())
        return fail(u"a chamber-load needs its batch number to be saved"_s);
    if (!m_database.isOpen())
        return fail(u"the history is not open"_s);
    QSqlDatabase db = m_database.connection();
    Transaction transaction(db);
    if (!transaction.begun())
        return fail(db.lastError().text());
    QString error;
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
        return fail(error);
    for (int i = 0; i < r.sensors.size(); ++i) {
        const BatchSensor& s = r.sensors.at(i);
        SensorRow row{i + 1,
                      s.tag,
                      s.address,
                      s.model,
                      s.state,
                      s.stateDetail,
                      CertificateNumberOf(r, i),
                      s.asFoundWindow,
                      s.asLeftWindow,
                      s.temperatureTrace,
                      s.humidityTrace};
        const auto sensorId = InsertSensor(db, *runId, row, error);
        if (!sensorId)
            return fail(error);
        for (const Quantity quantity : {Quantity::Temperature, Quantity::Humidity}) {
            const auto& q = s.quantity(quantity);
            if (q && !InsertQuantity(db, *sensorId, quantity, q->calibrated,
                                     {q->asFoundUncertainty, q->asLeftUncertainty}, error))
                return fail(error);
        }
        if (!s.tag.isEmpty() && !RememberTag(db, r.port, s.address, s.tag, error))
            return fail(error);
    }
    if (!transaction.commit())
        return fail(db.lastError().text());
    return true;
}

bool HistoryStore::save(const CalibrationRecord& r, const QString& tag) {
    if (!m_database.isOpen())
        return fail(u"the history is not open"_s);
    QSqlDatabase db = m_database.connection();
    Transaction transaction(db);
    if (!transaction.begun())
        return fail(db.lastError().text());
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
    row.state = r.outcome == RunOutcome::Judged ? BatchSensorState::Calibrated
                                                : BatchSensorState::NotCalibrated;
    const auto sensorId = InsertSensor(db, *runId, row, error);
    if (!sensorId)
        return fail(error);
    for (const Quantity quantity : {Quantity::Temperature, Quantity::Humidity}) {
        const auto& q = r.quantity(quantity);
        if (q && !InsertQuantity(db, *sensorId, quantity, *q, {}, error))
            return fail(error);
    }
    if (!tag.isEmpty() && !RememberTag(db, r.port, r.address, tag, error))
        return fail(error);
    if (!transaction.commit())
        return fail(db.lastError().text());
    return true;
}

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
        sensor.temperatureTrace = TraceFrom(s.value(u"temperature_trace"_s));
        sensor.humidityTrace = TraceFrom(s.value(u"humidity_trace"_s));
        if (!s.value(u"as_found_from"_s).isNull())
            sensor.asFoundWindow = std::pair(s.value(u"as_found_from"_s).toDouble(),
                                             s.value(u"as_found_to"_s).toDouble());
        if (!s.value(u"as_left_from"_s).isNull())
            sensor.asLeftWindow = std::pair(s.value(u"as_left_from"_s).toDouble(),
                                            s.value(u"as_left_to"_s).toDouble());
        QSqlQuery c(db);
        c.prepare(u"SELECT * FROM quantities WHERE sensor_id = :sensor"_s);
        c.bindValue(u":sensor"_s, s.value(u"id"_s));
        if (!c.exec()) {
            fail(Error(c));
            return std::nullopt;
        }
        while (c.next()) {
            const auto quantity = HistoryWords::quantity(c.value(u"quantity"_s).toString());
            if (!quantity)
                continue;
            BatchQuantity b;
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
    Transaction transaction(db);
    if (!transaction.begun()) {
        fail(db.lastError().text());
        return {};
    }
    const QString dayText = day.toString(u"yyyyMMdd"_s);
    QSqlQuery q(db);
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
    q.finish();
    if (!transaction.commit()) {
        fail(db.lastError().text());
        return {};
    }
    return u"%1-%2"_s.arg(dayText).arg(counter, 2, 10, QLatin1Char('0'));
}
