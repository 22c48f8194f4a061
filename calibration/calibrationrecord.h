#pragma once

#include "calibration/quantity.h"
#include "calibration/verdict.h"
#include "calibration/writefate.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One quantity's part of a calibration: what it read, what was meant to be written, what became
// of the write and what the sensor holds now.
struct CalibratedQuantity {
    double reference = 0.0;
    double tolerance = 0.0;
    double asFound = 0.0;
    double offsetBefore = 0.0;
    double offsetMeant = 0.0; // the offset the run set out to write
    WriteFate fate = WriteFate::NotSent;
    std::optional<double> offsetNow; // read back after the write: what the sensor holds
    // Why the write ended as it did, in the line's words ("no reply", "exception 2"); empty
    // when it was read back equal.
    QString writeDetail;
    // Once the run was judged: the mean over the stability window after the write, and the
    // verdict.
    std::optional<double> asLeft;
    std::optional<Verdict> verdict;
};

// How a run ended.
enum class RunOutcome {
    Judged,    // written, settled and judged: see each quantity's verdict
    Partial,   // ended early with at least one offset written and read back equal
    Cancelled, // cancelled by the technician (a write on the line was first seen through)
    Failed,    // ended early with no offset read back equal
};

// Why a run ended before its verdict.
enum class RunStop {
    None,       // judged
    Technician, // cancelled, or the window closed
    Write,      // the write of stopQuantity did not end read back equal
    WatchLost,  // the port went away or could not be polled again while settling
};

// One calibration run of one sensor, as the calibration record keeps it.
struct CalibrationRecord {
    QDateTime started;  // when the as-found values were taken
    QDateTime written;  // when the last write ended; invalid when nothing was sent
    QDateTime finished; // when the run ended: the as-left values taken, or it stopped
    QString port;
    int baud = 0;
    int address = 0;
    std::optional<CalibratedQuantity> temperature;
    std::optional<CalibratedQuantity> humidity;
    RunOutcome outcome = RunOutcome::Failed;
    RunStop stop = RunStop::None;
    std::optional<Quantity> stopQuantity;

    std::optional<CalibratedQuantity>& quantity(Quantity q) {
        return q == Quantity::Temperature ? temperature : humidity;
    }
    const std::optional<CalibratedQuantity>& quantity(Quantity q) const {
        return q == Quantity::Temperature ? temperature : humidity;
    }
    // Judged, and every calibrated quantity passed.
    bool passed() const;
};
