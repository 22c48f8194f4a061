#pragma once

#include "calibration/quantity.h"
#include "calibration/sample.h"

#include <QList>
#include <optional>

// One poll: both quantities, or neither when the reply was missed.
struct TrendPoint {
    qint64 atMs = 0; // monotonic milliseconds
    std::optional<double> temperature;
    std::optional<double> humidity;
};

// The readings of the last keepMs (the plot's longest span), in time order. Older points are
// dropped as new ones come, so memory stays bounded however long the watch runs.
class TrendHistory {
public:
    static constexpr qint64 kHourMs = 60 * 60 * 1000;

    explicit TrendHistory(qint64 keepMs = kHourMs) : m_keepMs(keepMs) {}

    // A point older than the newest is ignored: time only moves forward.
    void add(const TrendPoint& point);
    void clear() { m_points.clear(); }
    // Makes room, once, for the span kept at this interval: a watch then holds its readings
    // in one block of memory however long it runs.
    void reserveFor(qint64 intervalMs);

    const QList<TrendPoint>& points() const { return m_points; }
    bool isEmpty() const { return m_points.isEmpty(); }
    qint64 keepMs() const { return m_keepMs; }

    // The points from fromMs on, and the one before it (so a line can enter the span from
    // its left edge).
    QList<TrendPoint> since(qint64 fromMs) const;

    // One quantity from fromMs on, as samples for the stability window; a missed reply is a
    // sample that is not good.
    QList<Sample> samples(Quantity quantity, qint64 fromMs) const;

private:
    qsizetype firstIndexFrom(qint64 fromMs) const;

    qint64 m_keepMs;
    QList<TrendPoint> m_points;
};
