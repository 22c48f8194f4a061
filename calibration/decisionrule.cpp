/*
 * Judges what error remains after a calibration: JudgeUnderRule asks Accepts, which takes its
 * limit from AcceptanceLimit and widens it by kEdge.
 */
#include "calibration/decisionrule.h"

#include <cmath>

namespace {

// Readings, references and uncertainties are shown to 0.01 or 0.001; an error on the limit
// passes, binary noise or not.
constexpr double kEdge = 1e-9;

} // namespace

double AcceptanceLimit(DecisionRule rule, double tolerance, double expandedUncertainty) {
    switch (rule) {
    case DecisionRule::SimpleAcceptance:
        return tolerance;
    case DecisionRule::GuardBanded:
        // Tolerance 0.5 with uncertainty 0.2 leaves 0.3; the absolute value keeps a negative
        // uncertainty from widening the limit.
        return tolerance - std::fabs(expandedUncertainty);
    }
    return tolerance;
}

bool Accepts(DecisionRule rule, double error, double tolerance, double expandedUncertainty) {
    // Without this, an infinite tolerance would accept every finite error.
    if (!std::isfinite(error) || !std::isfinite(tolerance) || !std::isfinite(expandedUncertainty))
        return false;
    return std::fabs(error) <= AcceptanceLimit(rule, tolerance, expandedUncertainty) + kEdge;
}

Verdict JudgeUnderRule(DecisionRule rule, double reference, double asFound, double asLeft,
                       double tolerance, double expandedUncertainty) {
    if (Accepts(rule, asLeft - reference, tolerance, expandedUncertainty))
        return Verdict::Pass;
    // A NaN asLeft makes this comparison false, so it ends as Fail.
    if (std::fabs(asLeft - reference) > std::fabs(asFound - reference) + kEdge)
        return Verdict::MovedAway;
    return Verdict::Fail;
}
