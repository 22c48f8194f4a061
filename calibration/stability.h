#pragma once

#include "calibration/sample.h"

#include <QList>

// When a quantity counts as settled: its readings over the last windowMs stay within
// tolerance of each other (max - min), the least-squares line through them rises or falls by
// no more than half the tolerance over the window (a sensor still creeping towards its value
// can keep a small spread while it moves), and no stretch without a good reading in that
// time is longer than maxGapMs.
struct StabilityCriteria {
    double tolerance = 0.1;
    qint64 windowMs = 5 * 60 * 1000;
    qint64 maxGapMs = 30 * 1000;
};

// A tenth of the window, but never less than three polls or two seconds: one or two missed
// replies do not restart the wait, a sensor that fell silent does.
qint64 DefaultMaxGap(qint64 windowMs, qint64 intervalMs);

struct WindowStatistics {
    int count = 0;  // good readings in the window
    int missed = 0; // readings in the window that were not good
    double mean = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    double spread = 0.0;         // maximum - minimum
    double deviation = 0.0;      // sample standard deviation; 0 below two readings
    double slopePerMinute = 0.0; // least-squares line through the readings; 0 below two
};

struct Stability {
    WindowStatistics statistics;
    // How far the readings moved over the window: the least-squares slope times the window's
    // length, in the quantity's unit.
    double trend = 0.0;
    // The trend is beyond half the tolerance: the readings are still on their way.
    bool moving = false;
    bool stable = false;
    // How long at the least until it could be stable, if the readings hold still from now on:
    // the settled run has to fill the window, and the moving readings have to slide far
    // enough out of it. 0 only when stable. Where the readings keep moving (a slow approach),
    // the real wait is longer, and unknown.
    qint64 msLeft = 0;
};

// The statistics over the readings of [nowMs - windowMs, nowMs] and whether they are stable.
// samples are in time order and may reach back further than the window; only the last
// reading at or before the window's start is needed from before it.
Stability AssessStability(const QList<Sample>& samples, qint64 nowMs,
                          const StabilityCriteria& criteria);

// The statistics alone, over every good sample given.
WindowStatistics Statistics(const QList<Sample>& samples);
