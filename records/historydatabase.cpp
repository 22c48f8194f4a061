#include "records/historydatabase.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>
#include <atomic>

using namespace Qt::StringLiterals;

namespace {

// Each step brings the file from the version before it to its own; a file is taken through
// every step it lacks, in order, each in its own transaction with its version number.
const QList<QStringList>& Migrations() {
    static const QList<QStringList> steps{
        // 1: runs (a chamber-load, or one sensor alone), their sensors, each sensor's
        // quantities; tags by line and address, reference instruments, the batch counter.
        {
            uR"(CREATE TABLE runs (
                id INTEGER PRIMARY KEY,
                run_key TEXT NOT NULL UNIQUE,
                kind TEXT NOT NULL,
                batch_number TEXT,
                started TEXT, written TEXT, finished TEXT,
                port TEXT, baud INTEGER,
                outcome TEXT, stop TEXT, stop_quantity TEXT,
                reference_name TEXT, reference_serial TEXT, reference_certificate TEXT,
                reference_due TEXT, reference_temperature_u REAL, reference_humidity_u REAL,
                lab_name TEXT, lab_address TEXT, customer TEXT,
                calibrated_by TEXT, approved_by TEXT,
                room_temperature REAL, room_humidity REAL, room_source TEXT,
                temperature_tolerance REAL, humidity_tolerance REAL,
                uniformity_temperature REAL, uniformity_humidity REAL,
                decision_rule TEXT,
                saved TEXT))"_s,
            uR"(CREATE TABLE sensors (
                id INTEGER PRIMARY KEY,
                run_id INTEGER NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
                position INTEGER NOT NULL,
                tag TEXT NOT NULL, address INTEGER NOT NULL, model TEXT,
                state TEXT, state_detail TEXT, certificate TEXT,
                as_found_from REAL, as_found_to REAL, as_left_from REAL, as_left_to REAL,
                temperature_trace BLOB, humidity_trace BLOB,
                UNIQUE (run_id, position)))"_s,
            u"CREATE INDEX sensors_by_tag ON sensors(tag)"_s,
            uR"(CREATE TABLE quantities (
                sensor_id INTEGER NOT NULL REFERENCES sensors(id) ON DELETE CASCADE,
                quantity TEXT NOT NULL,
                reference REAL, tolerance REAL, as_found REAL,
                offset_before REAL, offset_meant REAL, fate TEXT, offset_now REAL,
                write_detail TEXT, as_left REAL, verdict TEXT,
                found_u_reference REAL, found_u_resolution REAL, found_u_stability REAL,
                found_u_uniformity REAL, found_u_expanded REAL,
                left_u_reference REAL, left_u_resolution REAL, left_u_stability REAL,
                left_u_uniformity REAL, left_u_expanded REAL,
                PRIMARY KEY (sensor_id, quantity)))"_s,
            uR"(CREATE TABLE tags (
                line TEXT NOT NULL, address INTEGER NOT NULL, tag TEXT NOT NULL,
                remembered TEXT,
                PRIMARY KEY (line, address)))"_s,
            uR"(CREATE TABLE reference_instruments (
                name TEXT NOT NULL, serial TEXT NOT NULL, certificate TEXT, due TEXT,
                temperature_u REAL, humidity_u REAL, remembered INTEGER,
                PRIMARY KEY (name, serial)))"_s,
            u"CREATE TABLE batch_counters (day TEXT PRIMARY KEY, last INTEGER NOT NULL)"_s,
        },
        // 2: each settling trace in parts, so that a step of a chamber-load adds the readings
        // it brought instead of writing hours of them again. A trace of the first schema
        // becomes its first part as it is (the same encoding); one of no readings is its
        // count alone, four bytes, and no part.
        {
            uR"(CREATE TABLE trace_parts (
                sensor_id INTEGER NOT NULL REFERENCES sensors(id) ON DELETE CASCADE,
                quantity TEXT NOT NULL,
                first_point INTEGER NOT NULL,
                points BLOB NOT NULL,
                PRIMARY KEY (sensor_id, quantity, first_point)))"_s,
            uR"(INSERT INTO trace_parts (sensor_id, quantity, first_point, points)
                SELECT id, 'temperature', 0, temperature_trace FROM sensors
                WHERE length(temperature_trace) > 4)"_s,
            uR"(INSERT INTO trace_parts (sensor_id, quantity, first_point, points)
                SELECT id, 'humidity', 0, humidity_trace FROM sensors
                WHERE length(humidity_trace) > 4)"_s,
            u"ALTER TABLE sensors DROP COLUMN temperature_trace"_s,
            u"ALTER TABLE sensors DROP COLUMN humidity_trace"_s,
        },
    };
    return steps;
}

QString NewConnectionName() {
    static std::atomic<int> counter{0};
    return u"kv-history-%1"_s.arg(counter.fetch_add(1));
}

} // namespace

HistoryDatabase::HistoryDatabase() : m_connection(NewConnectionName()) {}

HistoryDatabase::~HistoryDatabase() {
    close();
}

int HistoryDatabase::knownVersion() {
    return static_cast<int>(Migrations().size());
}

QSqlDatabase HistoryDatabase::connection() const {
    return QSqlDatabase::database(m_connection, false);
}

bool HistoryDatabase::isOpen() const {
    return QSqlDatabase::contains(m_connection) && connection().isOpen();
}

void HistoryDatabase::close() {
    if (!QSqlDatabase::contains(m_connection))
        return;
    {
        QSqlDatabase db = connection();
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

bool HistoryDatabase::fail(const QString& text) {
    m_error = text;
    close();
    return false;
}

void HistoryDatabase::loadDriver() {
    const QString name = u"kv4627s-driver-load"_s;
    {
        // The driver's library stays loaded once a connection has made an instance of it.
        const QSqlDatabase loading = QSqlDatabase::addDatabase(u"QSQLITE"_s, name);
        Q_UNUSED(loading);
    }
    QSqlDatabase::removeDatabase(name);
}

bool HistoryDatabase::open(const QString& path, Missing missing) {
    close();
    m_path = path;
    m_error.clear();
    if (!QSqlDatabase::isDriverAvailable(u"QSQLITE"_s))
        return fail(u"Qt's SQLite driver (QSQLITE) is not installed"_s);
    const QFileInfo file(path);
    if (!file.exists()) {
        if (missing == Missing::Refuse)
            return fail(u"%1 does not exist"_s.arg(QDir::toNativeSeparators(path)));
        if (!QDir().mkpath(file.absolutePath()))
            return fail(
                u"cannot make the folder %1"_s.arg(QDir::toNativeSeparators(file.absolutePath())));
    } else if (file.isDir()) {
        return fail(u"%1 is a folder, not a history file"_s.arg(QDir::toNativeSeparators(path)));
    }

    QString error;
    {
        // No handle may outlive this block: a failure removes the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_connection);
        db.setDatabaseName(path);
        // A second program (the command line while the window records) waits this long for
        // a write to end before it gives up.
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=10000"_s);
        if (!db.open())
            error =
                u"cannot open %1: %2"_s.arg(QDir::toNativeSeparators(path), db.lastError().text());
    }
    if (error.isEmpty())
        error = setUp();
    if (!error.isEmpty())
        return fail(error);
    return true;
}

QString HistoryDatabase::setUp() {
    const QString file = QDir::toNativeSeparators(m_path);
    QSqlQuery query(connection());
    // Reading the version is the first read of the file: a file that is not SQLite fails here.
    if (!query.exec(u"PRAGMA user_version"_s) || !query.next())
        return u"cannot read %1: %2"_s.arg(file, query.lastError().text());
    const int version = query.value(0).toInt();
    if (version > knownVersion())
        return u"%1 has history schema version %2, newer than the %3 this program knows: it "
               "was written by a newer version of the assistant; update the assistant"_s.arg(file)
                   .arg(version)
                   .arg(knownVersion());
    // WAL: a reader sees the last committed step while a run is being written. FULL: a step
    // committed is on the disk, even if the power goes in the next second.
    if (!query.exec(u"PRAGMA journal_mode=WAL"_s) || !query.next() ||
        query.value(0).toString().compare(u"wal"_s, Qt::CaseInsensitive) != 0)
        return u"cannot write %1: %2"_s.arg(
            file, query.lastError().isValid() ? query.lastError().text() : u"WAL mode refused"_s);
    query.finish();
    if (!query.exec(u"PRAGMA synchronous=FULL"_s) || !query.exec(u"PRAGMA foreign_keys=ON"_s))
        return u"cannot set up %1: %2"_s.arg(file, query.lastError().text());
    if (version < knownVersion())
        return migrate();
    return {};
}

QString HistoryDatabase::migrate() {
    const QString file = QDir::toNativeSeparators(m_path);
    QSqlQuery query(connection());
    const auto failed = [&query](const QString& text) {
        query.exec(u"ROLLBACK"_s);
        return text;
    };
    for (int step = 0; step < knownVersion(); ++step) {
        // BEGIN IMMEDIATE: two programs opening an old file at once migrate it one after the
        // other; the second sees the version the first left and skips what is done.
        if (!query.exec(u"BEGIN IMMEDIATE"_s))
            return u"cannot update %1: %2"_s.arg(file, query.lastError().text());
        if (!query.exec(u"PRAGMA user_version"_s) || !query.next())
            return failed(u"cannot update %1: %2"_s.arg(file, query.lastError().text()));
        const int now = query.value(0).toInt();
        query.finish();
        if (now > step) {
            query.exec(u"COMMIT"_s);
            continue;
        }
        for (const QString& statement : Migrations().at(step)) {
            if (!query.exec(statement))
                return failed(u"cannot update %1 to schema version %2: %3"_s.arg(
                    file, QString::number(step + 1), query.lastError().text()));
        }
        if (!query.exec(u"PRAGMA user_version = %1"_s.arg(step + 1)) || !query.exec(u"COMMIT"_s))
            return failed(u"cannot update %1 to schema version %2: %3"_s.arg(
                file, QString::number(step + 1), query.lastError().text()));
    }
    return {};
}

QString DefaultHistoryPath() {
    const QString fromEnvironment = qEnvironmentVariable("KV4627S_HISTORY");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/history.sqlite"_s;
}
