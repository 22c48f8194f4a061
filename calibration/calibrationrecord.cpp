/*
 * Reduces a finished run to one yes or no.
 */
#include "calibration/calibrationrecord.h"

bool CalibrationRecord::passed() const {
    if (outcome != RunOutcome::Judged || (!temperature && !humidity))
        return false;
    for (const auto* q : {&temperature, &humidity}) {
        // An unset verdict compares unequal to Pass, so it fails the run too.
        if (q->has_value() && (*q)->verdict != Verdict::Pass)
            return false;
    }
    return true;
}
