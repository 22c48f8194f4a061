#pragma once

#include "calibration/quantity.h"

#include <QList>
#include <QPointF>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// A sensor's settling trace in the history, kept as parts in the order they were added: a
// step whose trace only grew adds the new readings as one more part, so that hours of
// readings already on the disk are not written again at every step of a chamber-load.
namespace TraceParts {

// Brings the stored trace of one quantity of one sensor to `trace`, given what the history
// holds of it as this program last committed it (nullopt when that is not known): nothing
// when the same, the new readings as a part of their own when it only grew, else the whole
// trace anew. False with error on a write error.
bool write(QSqlDatabase db, qint64 sensorId, Quantity quantity, const QList<QPointF>& trace,
           const std::optional<QList<QPointF>>& stored, QString& error);

// The whole trace, its parts joined; nullopt with error when it cannot be read.
std::optional<QList<QPointF>> read(QSqlDatabase db, qint64 sensorId, Quantity quantity,
                                   QString& error);

// Point for point, to the last bit (QPointF's own == allows for rounding).
bool same(const QList<QPointF>& a, const QList<QPointF>& b);

} // namespace TraceParts
