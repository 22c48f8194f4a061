/*
 * Reduces the slice pairs of one column to a median with its lowest and highest value, leaving the
 * sorting and the empty case to PairRangeOf.
 */
#include "bench/pairfigures.h"

#include <vector>

PairRange CpuTimeRatio(const DeliveryFigures& d) {
    std::vector<double> ratios;
    for (const SlicePair& p : d.pairs) {
        // A floor of zero gives no ratio, so count can be lower than the number of pairs.
        if (p.floorMsPerCycle > 0)
            ratios.push_back(p.toolMsPerPoll / p.floorMsPerCycle);
    }
    return PairRangeOf(ratios);
}

PairRange FloorRange(const DeliveryFigures& d) {
    std::vector<double> floor;
    for (const SlicePair& p : d.pairs)
        floor.push_back(p.floorMsPerCycle);
    return PairRangeOf(floor);
}

PairRange SerialPathRange(const DeliveryFigures& d, double divisor) {
    std::vector<double> paths;
    for (const SlicePair& p : d.pairs)
        paths.push_back((p.toolMsPerPoll - p.floorMsPerCycle) / divisor);
    return PairRangeOf(paths);
}
