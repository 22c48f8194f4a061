/*
 * Judges an offset write from plain numbers, without state: first the error left where the offset
 * was set, then whether a second reference reveals a slope.
 */
#include "calibration/verdict.h"

#include <cmath>

namespace {

// Readings and references are shown to 0.01; an error on the tolerance's edge passes.
constexpr double kEdge = 1e-9;

} // namespace

Verdict JudgeAsLeft(double reference, double asFound, double asLeft, double tolerance) {
    const double before = std::fabs(asFound - reference);
    const double after = std::fabs(asLeft - reference);
    if (after <= tolerance + kEdge)
        return Verdict::Pass;
    // Reached only outside the tolerance: an error growing from 0.02 to 0.05 still passes at
    // tolerance 0.1.
    if (after > before + kEdge)
        return Verdict::MovedAway;
    return Verdict::Fail;
}

std::optional<SecondPointCheck> CheckSecondPoint(double firstReference, double firstReading,
                                                 double secondReference, double secondReading,
                                                 double tolerance) {
    const double span = secondReference - firstReference;
    // With a tolerance of 0 the first test lets equal references through; the second keeps the
    // division below from a zero span.
    if (std::fabs(span) < 10.0 * tolerance || std::fabs(span) == 0.0)
        return std::nullopt;
    SecondPointCheck check;
    check.error = secondReading - secondReference;
    check.gain = (secondReading - firstReading) / span;
    check.slopeError = std::fabs(check.error) > tolerance + kEdge;
    return check;
}
