/*
 * Works out the offset that cancels a sensor's error, in hundredths.
 */
#include "calibration/offset.h"

#include <cmath>

double RoundToHundredths(double value) {
    // 0.00499999… becomes 5000 here, then 0.5 rounds up to 0.01.
    const double micro = std::round(value * 1e6);
    return std::round(micro / 1e4) / 100.0;
}

OffsetProposal ProposeOffset(double currentOffset, double reference, double asFound) {
    OffsetProposal proposal;
    const double raw = currentOffset + (reference - asFound);
    if (!std::isfinite(raw)) {
        proposal.refusal = OffsetProposal::Refusal::NotANumber;
        return proposal;
    }
    proposal.offset = RoundToHundredths(raw);
    // Checked after rounding, so a raw 10.004 passes as 10.00.
    if (std::fabs(proposal.offset) > kOffsetLimit) {
        proposal.refusal = OffsetProposal::Refusal::OutOfRange;
        return proposal;
    }
    // 0.29 * 100.0 falls just under 29; truncating would lose a hundredth.
    proposal.hundredths = static_cast<int>(std::lround(proposal.offset * 100.0));
    return proposal;
}
