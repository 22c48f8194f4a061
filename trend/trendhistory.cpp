#include "trend/trendhistory.h"

#include <algorithm>

void TrendHistory::add(const TrendPoint& point) {
    if (!m_points.isEmpty() && point.atMs < m_points.constLast().atMs)
        return;
    m_points.append(point);
    const qsizetype old = firstIndexFrom(point.atMs - m_keepMs);
    // Dropping in batches keeps the cost per point constant.
    if (old > 0 && old >= m_points.size() / 16)
        m_points.remove(0, old);
}

void TrendHistory::reserveFor(qint64 intervalMs) {
    const qsizetype kept = m_keepMs / std::max<qint64>(1, intervalMs) + 1;
    // The points of the span plus one batch about to be dropped, and a half on top: with that
    // much room, a list that is full at its end moves its points back to the front of the
    // block instead of allocating a larger one.
    const qsizetype wanted = (kept + kept / 16 + 1) * 3 / 2 + 1;
    if (m_points.capacity() >= wanted)
        return;
    const qsizetype size = m_points.size();
    m_points.reserve(wanted);
    // Written once now rather than page by page over the first hour, so that what the watch
    // takes is known from its start.
    m_points.resize(wanted);
    m_points.resize(size);
}

qsizetype TrendHistory::firstIndexFrom(qint64 fromMs) const {
    const auto it =
        std::lower_bound(m_points.cbegin(), m_points.cend(), fromMs,
                         [](const TrendPoint& point, qint64 at) { return point.atMs < at; });
    return it - m_points.cbegin();
}

QList<TrendPoint> TrendHistory::since(qint64 fromMs) const {
    const qsizetype first = std::max<qsizetype>(0, firstIndexFrom(fromMs) - 1);
    return m_points.mid(first);
}

QList<Sample> TrendHistory::samples(Quantity quantity, qint64 fromMs) const {
    QList<Sample> result;
    const qsizetype first = std::max<qsizetype>(0, firstIndexFrom(fromMs) - 1);
    result.reserve(m_points.size() - first);
    for (qsizetype i = first; i < m_points.size(); ++i) {
        const TrendPoint& point = m_points.at(i);
        const std::optional<double>& value =
            quantity == Quantity::Temperature ? point.temperature : point.humidity;
        result.append({point.atMs, value.value_or(0.0), value.has_value()});
    }
    return result;
}
