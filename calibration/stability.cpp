#include "calibration/stability.h"

#include <algorithm>
#include <cmath>

namespace {

// The sensor measures once a second: a reply or two missed at a fast poll is no gap in what
// it measured.
constexpr qint64 kShortestMaxGapMs = 2000;

// The share of the tolerance the readings may still move by over the window.
constexpr double kTrendShare = 0.5;

// Readings on a tolerance's edge count as within it, whatever the last bit of the sums.
constexpr double kEdge = 1e-9;

// The earliest time from which the readings up to now have stayed within the tolerance with
// no long gap between them; -1 when the newest good reading is already too old (or there is
// none). Stops once the run reaches back to notBefore, which is all stability needs.
qint64 SettledSince(const QList<Sample>& samples, qint64 nowMs, qint64 notBefore,
                    const StabilityCriteria& criteria) {
    qint64 since = -1;
    qint64 newer = nowMs;
    double low = 0.0;
    double high = 0.0;
    for (auto it = samples.crbegin(); it != samples.crend(); ++it) {
        if (!it->good || it->atMs > nowMs)
            continue;
        if (newer - it->atMs > criteria.maxGapMs)
            break;
        if (since < 0) {
            low = high = it->value;
        } else {
            low = std::min(low, it->value);
            high = std::max(high, it->value);
            if (high - low > criteria.tolerance + kEdge)
                break;
        }
        since = it->atMs;
        newer = it->atMs;
        if (since <= notBefore)
            break;
    }
    return since;
}

// How long, if the readings held still from now on, until the line through the window moves
// by no more than allowed. After waiting d of the window W, the window holds W - d of the old
// line and d of level readings; the least-squares slope of that is the old slope times
// 3x² - 2x³ with x = (W - d) / W, which falls from 1 to 0 as d grows.
qint64 TrendWait(double trend, double allowed, qint64 windowMs) {
    const double share = allowed / std::fabs(trend);
    if (!(share < 1.0))
        return 0;
    double low = 0.0; // x where 3x² - 2x³ <= share
    double high = 1.0;
    for (int i = 0; i < 50; ++i) {
        const double x = (low + high) / 2.0;
        if (3.0 * x * x - 2.0 * x * x * x <= share)
            low = x;
        else
            high = x;
    }
    const double waitMs = std::ceil((1.0 - low) * static_cast<double>(windowMs));
    return std::max<qint64>(1, static_cast<qint64>(waitMs));
}

} // namespace

qint64 DefaultMaxGap(qint64 windowMs, qint64 intervalMs) {
    return std::max({windowMs / 10, 3 * intervalMs, kShortestMaxGapMs});
}

WindowStatistics Statistics(const QList<Sample>& samples) {
    WindowStatistics s;
    double sum = 0.0;
    for (const Sample& sample : samples) {
        if (!sample.good) {
            ++s.missed;
            continue;
        }
        if (s.count == 0) {
            s.minimum = s.maximum = sample.value;
        } else {
            s.minimum = std::min(s.minimum, sample.value);
            s.maximum = std::max(s.maximum, sample.value);
        }
        ++s.count;
        sum += sample.value;
    }
    if (s.count == 0)
        return s;
    s.mean = sum / s.count;
    s.spread = s.maximum - s.minimum;
    if (s.count < 2)
        return s;

    // Times relative to the first reading, in minutes, so the sums stay small.
    qint64 origin = 0;
    for (const Sample& sample : samples) {
        if (sample.good) {
            origin = sample.atMs;
            break;
        }
    }
    double squares = 0.0;
    double meanT = 0.0;
    for (const Sample& sample : samples) {
        if (!sample.good)
            continue;
        squares += (sample.value - s.mean) * (sample.value - s.mean);
        meanT += static_cast<double>(sample.atMs - origin) / 60000.0;
    }
    meanT /= s.count;
    s.deviation = std::sqrt(squares / (s.count - 1));

    double stt = 0.0;
    double sty = 0.0;
    for (const Sample& sample : samples) {
        if (!sample.good)
            continue;
        const double t = static_cast<double>(sample.atMs - origin) / 60000.0 - meanT;
        stt += t * t;
        sty += t * (sample.value - s.mean);
    }
    s.slopePerMinute = stt > 0.0 ? sty / stt : 0.0;
    return s;
}

Stability AssessStability(const QList<Sample>& samples, qint64 nowMs,
                          const StabilityCriteria& criteria) {
    const qint64 windowStart = nowMs - criteria.windowMs;
    QList<Sample> inWindow;
    for (const Sample& sample : samples) {
        if (sample.atMs >= windowStart && sample.atMs <= nowMs)
            inWindow.append(sample);
    }

    Stability result;
    result.statistics = Statistics(inWindow);
    result.trend =
        result.statistics.slopePerMinute * static_cast<double>(criteria.windowMs) / 60000.0;
    const double allowed = kTrendShare * criteria.tolerance;
    result.moving = std::fabs(result.trend) > allowed + kEdge;
    const qint64 since = SettledSince(samples, nowMs, windowStart, criteria);
    if (since < 0) {
        result.msLeft = criteria.windowMs; // waits for the next good reading to start over
        return result;
    }
    result.stable = since <= windowStart && !result.moving;
    const qint64 settling = std::max<qint64>(0, since - windowStart);
    const qint64 sliding = result.moving ? TrendWait(result.trend, allowed, criteria.windowMs) : 0;
    result.msLeft = std::max(settling, sliding);
    return result;
}
