#include "records/traceparts.h"

#include "records/historywords.h"

#include <QDataStream>
#include <QIODevice>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The encoding of the first schema's whole traces, so that an older file's trace becomes its
// first part as it is.
QByteArray Encode(const QPointF* points, qsizetype count) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << QList<QPointF>(points, points + count);
    return bytes;
}

bool Decode(QByteArray bytes, QList<QPointF>& into) {
    QList<QPointF> points;
    QDataStream in(&bytes, QIODevice::ReadOnly);
    in.setVersion(QDataStream::Qt_6_4);
    in >> points;
    if (in.status() != QDataStream::Ok)
        return false;
    into += points;
    return true;
}

bool SamePrefix(const QList<QPointF>& a, const QList<QPointF>& b, qsizetype count) {
    // Lists that share their points (the run's own, not copied since) are the same as far as
    // both go.
    return count == 0 || a.constData() == b.constData() ||
           std::memcmp(a.constData(), b.constData(),
                       static_cast<std::size_t>(count) * sizeof(QPointF)) == 0;
}

bool Insert(QSqlDatabase db, qint64 sensorId, const QString& quantity, qsizetype first,
            const QList<QPointF>& trace, QString& error) {
    QSqlQuery q(db);
    q.prepare(uR"(INSERT INTO trace_parts (sensor_id, quantity, first_point, points)
        VALUES (:sensor, :quantity, :first, :points))"_s);
    q.bindValue(u":sensor"_s, sensorId);
    q.bindValue(u":quantity"_s, quantity);
    q.bindValue(u":first"_s, first);
    q.bindValue(u":points"_s, Encode(trace.constData() + first, trace.size() - first));
    if (!q.exec()) {
        error = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace

namespace TraceParts {

bool same(const QList<QPointF>& a, const QList<QPointF>& b) {
    return a.size() == b.size() && SamePrefix(a, b, a.size());
}

bool write(QSqlDatabase db, qint64 sensorId, Quantity quantity, const QList<QPointF>& trace,
           const std::optional<QList<QPointF>>& stored, QString& error) {
    const QString word = HistoryWords::quantity(quantity);
    if (stored && stored->size() <= trace.size() && SamePrefix(*stored, trace, stored->size())) {
        if (stored->size() == trace.size())
            return true;
        return Insert(db, sensorId, word, stored->size(), trace, error);
    }
    QSqlQuery q(db);
    q.prepare(u"DELETE FROM trace_parts WHERE sensor_id = :sensor AND quantity = :quantity"_s);
    q.bindValue(u":sensor"_s, sensorId);
    q.bindValue(u":quantity"_s, word);
    if (!q.exec()) {
        error = q.lastError().text();
        return false;
    }
    return trace.isEmpty() || Insert(db, sensorId, word, 0, trace, error);
}

std::optional<QList<QPointF>> read(QSqlDatabase db, qint64 sensorId, Quantity quantity,
                                   QString& error) {
    QSqlQuery q(db);
    q.prepare(uR"(SELECT first_point, points FROM trace_parts
        WHERE sensor_id = :sensor AND quantity = :quantity ORDER BY first_point)"_s);
    q.bindValue(u":sensor"_s, sensorId);
    q.bindValue(u":quantity"_s, HistoryWords::quantity(quantity));
    if (!q.exec()) {
        error = q.lastError().text();
        return std::nullopt;
    }
    QList<QPointF> trace;
    while (q.next()) {
        // A part that does not start where the ones before it end, or that does not decode,
        // would put readings at the wrong minutes: the trace stops before it.
        if (q.value(0).toLongLong() != trace.size() || !Decode(q.value(1).toByteArray(), trace))
            break;
    }
    return trace;
}

} // namespace TraceParts
