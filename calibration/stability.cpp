#include "calibration/stability.h"

#include <algorithm>
#include <cmath>

namespace {

// The sensor measures once a second: a reply or two missed at a fast poll is no gap in what
// it measured.
constexpr qint64 kShortestMaxGapMs = 2000;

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
            if (high - low > criteria.tolerance + 1e-9)
                break;
        }
        since = it->atMs;
        newer = it->atMs;
        if (since <= notBefore)
            break;
    }
    return since;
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
    const qint64 since = SettledSince(samples, nowMs, windowStart, criteria);
    if (since < 0) {
        result.msLeft = criteria.windowMs; // waits for the next good reading to start over
        return result;
    }
    result.stable = since <= windowStart;
    result.msLeft = std::max<qint64>(0, since - windowStart);
    return result;
}
