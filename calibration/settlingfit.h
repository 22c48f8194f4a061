#pragma once

#include "calibration/sample.h"
#include "calibration/stability.h"

#include <QList>
#include <optional>

// Where a reading that approaches its value the first-order way will end, and when:
// value(t) = final − a·e^(−t/τ), fitted to the recent readings of one quantity. A chamber (and
// the sensor's own element) settles like this after a set point changes, so a few minutes of
// the approach tell whether the technician waits ten minutes or two hours.
struct SettlingPrediction {
    enum class Verdict {
        Predicted,      // the fit is good enough to say
        TooFewReadings, // fewer than a handful of readings, or only seconds of them
        TooEarly,       // the approach has not shown enough of its bend: final and τ still open
        TooRough,       // the readings scatter or jump too much for a first-order approach
    };
    Verdict verdict = Verdict::TooFewReadings;
    bool good() const { return verdict == Verdict::Predicted; }

    double finalValue = 0.0;  // the predicted settled value
    double uncertainty = 0.0; // how far final moves over the time constants that fit about as well
    double tauSeconds = 0.0;  // 0: the readings already lie level
    double remaining = 0.0;   // final minus the fitted value at the newest reading
    double residualRms = 0.0; // of the readings about the fitted curve
    qint64 fromMs = 0;        // the first reading of the stretch fitted (after a step: after it)
    // When the fitted curve comes within the tolerance of final; at or before the newest
    // reading when it already is.
    qint64 withinAtMs = 0;
    bool within = false;
    // When a stability window over the fitted curve, with the readings' own scatter about it,
    // would first pass the criteria; none when that scatter alone leaves no room.
    std::optional<qint64> stableAtMs;
};

// Fits the good samples up to nowMs (in time order). criteria gives the tolerance and the
// window that the stable call will use.
SettlingPrediction PredictSettling(const QList<Sample>& samples, qint64 nowMs,
                                   const StabilityCriteria& criteria);
