/*
 * Brings each input to a standard uncertainty before squaring, and returns those parts beside the
 * total.
 */
#include "calibration/uncertainty.h"

#include <cmath>

UncertaintyBudget ExpandedUncertainty(const UncertaintyInputs& inputs) {
    const double sqrt3 = std::sqrt(3.0);
    UncertaintyBudget budget;
    budget.reference = std::fabs(inputs.referenceExpanded) / 2.0;
    // About 0.0029, so the expanded result stays near 0.0058 even when the three inputs are zero.
    budget.resolution = kSensorResolution / (2.0 * sqrt3);
    budget.stability = std::fabs(inputs.windowSpread) / (2.0 * sqrt3);
    budget.uniformity = std::fabs(inputs.uniformity) / sqrt3;
    budget.expanded =
        2.0 *
        std::sqrt(budget.reference * budget.reference + budget.resolution * budget.resolution +
                  budget.stability * budget.stability + budget.uniformity * budget.uniformity);
    return budget;
}
