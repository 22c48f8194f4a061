#pragma once

#include <QString>
#include <algorithm>
#include <vector>

// A figure taken pair by pair (the tool and the floor over the same slice): its median and
// its lowest and highest pair. A verdict on such a figure can only be as sure as the pairs
// agree: every pair within the target is ok, every pair beyond it is a miss, and pairs on
// both sides mean this machine cannot tell.
struct PairRange {
    std::size_t count = 0;
    double median = 0;
    double low = 0;
    double high = 0;
};

inline PairRange PairRangeOf(std::vector<double> values) {
    PairRange r;
    r.count = values.size();
    if (values.empty())
        return r;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    r.median = values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
    r.low = values.front();
    r.high = values.back();
    return r;
}

// "ok" when even the highest pair is within the limit, "MISS" when even the lowest is beyond
// it, "unsure" otherwise; "-" without pairs.
inline QString RangeVerdict(const PairRange& r, double limit) {
    if (r.count == 0)
        return QStringLiteral("-");
    if (r.high <= limit)
        return QStringLiteral("ok");
    if (r.low > limit)
        return QStringLiteral("MISS");
    return QStringLiteral("unsure");
}

// "0.93x (0.81 to 1.05) ok": the median, the lowest and highest pair, the verdict.
inline QString RangeCell(const PairRange& r, double limit, int decimals, const QString& unit) {
    if (r.count == 0)
        return QStringLiteral("-");
    const auto f = [&](double v) { return QString::number(v, 'f', decimals); };
    return f(r.median) + unit + QStringLiteral(" (") + f(r.low) + QStringLiteral(" to ") +
           f(r.high) + QStringLiteral(") ") + RangeVerdict(r, limit);
}
