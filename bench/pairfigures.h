#pragma once

#include "bench/pairrange.h"
#include "bench/pollingmatrix.h"

// Figures of one column taken pair by pair: the tool and the floor beside it over the same
// slice.

// The tool's CPU per poll over the floor's per cycle beside it.
PairRange CpuTimeRatio(const DeliveryFigures& d);
// The floor's CPU per cycle.
PairRange FloorRange(const DeliveryFigures& d);
// The serial path: what the tool spends per poll beyond the floor beside it, over divisor.
PairRange SerialPathRange(const DeliveryFigures& d, double divisor = 1.0);
