#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>

// Readings on their way to the broker, in an SQLite file (WAL): each one is committed as it is
// read and deleted only once the broker has acknowledged it, so neither a broker that is away
// nor a killed gateway loses one. Bounded: beyond the limit the oldest go, and every one that
// goes is counted (the count survives restarts).
class ReadingQueue {
public:
    struct Entry {
        qint64 id = 0; // rises with every reading: the order they go out in
        QString topic;
        QByteArray payload;
    };

    ReadingQueue() = default;
    ~ReadingQueue();
    ReadingQueue(const ReadingQueue&) = delete;
    ReadingQueue& operator=(const ReadingQueue&) = delete;

    // Creates the file and its folder when missing. False with errorText() on failure.
    bool open(const QString& path, qint64 maxReadings);
    void close();
    QString errorText() const { return m_error; }

    // Committed before it returns; 0 on failure (errorText()).
    qint64 append(const QString& topic, const QByteArray& payload);
    // Up to limit entries with an id above afterId, oldest first.
    QList<Entry> next(qint64 afterId, int limit);
    bool remove(qint64 id);
    qint64 size();
    // Readings dropped for the limit since the file was made.
    qint64 dropped() const { return m_dropped; }
    qint64 limit() const { return m_limit; }

private:
    bool exec(const QString& statement);
    bool trim();

    QString m_connection;
    QString m_error;
    qint64 m_limit = 0;
    qint64 m_dropped = 0;
    qint64 m_size = 0;
};
