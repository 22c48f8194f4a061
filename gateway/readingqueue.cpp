/*
 * Keeps readings as rows of an SQLite table until they are removed or pushed out by the limit.
 * open() prepares the file and loads the row count and the dropped count; from then on append(),
 * remove() and trim() keep both in step in memory, so the limit is checked without counting rows.
 * Each operation looks the connection up by its name, and open() must have succeeded before any of
 * them is used.
 */
#include "gateway/readingqueue.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

ReadingQueue::~ReadingQueue() {
    close();
}

// May be called again: the earlier connection is closed first. After a failure a half-opened
// connection can remain; the next open() or the destructor clears it away.
bool ReadingQueue::open(const QString& path, qint64 maxReadings) {
    close();
    m_limit = maxReadings;
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        m_error = QStringLiteral("%1: cannot create its folder").arg(path);
        return false;
    }
    // Qt keeps connections in a process-wide table by name, and adding one under a name in use
    // replaces it. The random part keeps several queues apart.
    m_connection = QStringLiteral("kv-queue-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    if (!db.open()) {
        m_error = QStringLiteral("%1: %2").arg(path, db.lastError().text());
        return false;
    }
    // WAL: a reading's commit appends to the log instead of rewriting pages, and is kept
    // however the process ends (killed, crashed). NORMAL syncs the log at checkpoints, not at
    // every commit: a sync per reading costs milliseconds on an SD card, at 64 readings a
    // second; a power cut may cost the last moments' readings, never the file.
    if (!exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !exec(QStringLiteral("PRAGMA synchronous=NORMAL")) ||
        !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS readings (id INTEGER PRIMARY KEY "
                             "AUTOINCREMENT, topic TEXT NOT NULL, payload BLOB NOT NULL)")) ||
        !exec(QStringLiteral("CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, "
                             "value INTEGER NOT NULL)")) ||
        !exec(QStringLiteral("INSERT OR IGNORE INTO counters VALUES ('dropped', 0)")))
        return false;
    // Each look in a block of its own: a query still open would keep trim()'s transaction
    // from committing.
    {
        QSqlQuery mode(db);
        // SQLite does not fail the switch to WAL when it cannot make it; it stays in the old mode.
        // So the mode in force is asked for.
        if (mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next() &&
            mode.value(0).toString() != QStringLiteral("wal")) {
            m_error =
                QStringLiteral("%1: the file system does not allow SQLite's WAL mode").arg(path);
            return false;
        }
    }
    {
        QSqlQuery dropped(db);
        if (dropped.exec(QStringLiteral("SELECT value FROM counters WHERE name = 'dropped'")) &&
            dropped.next())
            m_dropped = dropped.value(0).toLongLong();
    }
    {
        QSqlQuery count(db);
        if (count.exec(QStringLiteral("SELECT COUNT(*) FROM readings")) && count.next())
            m_size = count.value(0).toLongLong();
    }
    // The file may hold more than the limit now allows: 900 rows opened with a limit of 600 lose
    // the oldest 300.
    return trim();
}

void ReadingQueue::close() {
    if (m_connection.isEmpty())
        return;
    {
        // The block ends db's life before removeDatabase(), which must not run while a handle to
        // the connection exists. The false keeps the lookup from opening the database again.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
    m_connection.clear();
}

bool ReadingQueue::exec(const QString& statement) {
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    if (query.exec(statement))
        return true;
    m_error = QStringLiteral("queue: %1: %2").arg(statement, query.lastError().text());
    return false;
}

qint64 ReadingQueue::append(const QString& topic, const QByteArray& payload) {
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO readings (topic, payload) VALUES (?, ?)"));
    insert.addBindValue(topic);
    insert.addBindValue(payload);
    // No transaction is open here, so SQLite commits the row as part of the statement.
    if (!insert.exec()) {
        m_error = QStringLiteral("queue: %1").arg(insert.lastError().text());
        return 0;
    }
    ++m_size;
    // AUTOINCREMENT never gives an id out twice, even after its row is deleted, so ids keep rising
    // and next() can go on from the last one seen. They start at 1, leaving 0 for failure.
    const qint64 id = insert.lastInsertId().toLongLong();
    if (m_size > m_limit && !trim())
        return 0;
    return id;
}

// Drops the oldest beyond the limit and counts them, in one transaction.
bool ReadingQueue::trim() {
    const qint64 excess = m_size - m_limit;
    if (excess <= 0)
        return true;
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    // Deletion and count belong together: a crash between them would otherwise lose readings
    // without counting them.
    db.transaction();
    QSqlQuery drop(db);
    drop.prepare(QStringLiteral(
        "DELETE FROM readings WHERE id IN (SELECT id FROM readings ORDER BY id LIMIT ?)"));
    drop.addBindValue(excess);
    QSqlQuery count(db);
    count.prepare(QStringLiteral("UPDATE counters SET value = value + ? WHERE name = 'dropped'"));
    count.addBindValue(excess);
    if (!drop.exec() || !count.exec() || !db.commit()) {
        m_error = QStringLiteral("queue: %1").arg(db.lastError().text());
        db.rollback();
        return false;
    }
    // Changed only after the commit, so a rollback leaves the numbers in memory matching the file.
    m_size -= excess;
    m_dropped += excess;
    return true;
}

// An empty list means either that nothing is waiting above afterId or that the query failed;
// errorText() is set only by the latter.
QList<ReadingQueue::Entry> ReadingQueue::next(qint64 afterId, int limit) {
    QList<Entry> entries;
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    // Rows are read once from front to back, so Qt need not cache them.
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT id, topic, payload FROM readings WHERE id > ? ORDER BY id LIMIT ?"));
    query.addBindValue(afterId);
    query.addBindValue(limit);
    if (!query.exec()) {
        m_error = QStringLiteral("queue: %1").arg(query.lastError().text());
        return entries;
    }
    while (query.next())
        entries << Entry{query.value(0).toLongLong(), query.value(1).toString(),
                         query.value(2).toByteArray()};
    return entries;
}

bool ReadingQueue::remove(qint64 id) {
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(QStringLiteral("DELETE FROM readings WHERE id = ?"));
    query.addBindValue(id);
    if (!query.exec()) {
        m_error = QStringLiteral("queue: %1").arg(query.lastError().text());
        return false;
    }
    // A row that trim() dropped while its message was under way is already gone. That counts as
    // success, but m_size must not go down a second time.
    if (query.numRowsAffected() > 0)
        --m_size;
    return true;
}

qint64 ReadingQueue::size() {
    return m_size;
}
