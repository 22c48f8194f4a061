#pragma once

#include "bench/benchoptions.h"
#include "bench/figures.h"

#include <string>

// The watch on a chamber-load (--chamber): 32 simulated sensors at 9600 polled once a second
// through the real link, round poller and watch, for o.seconds (or o.minutes with --minutes):
// the round time beside its line-time floor, the CPU share of one core this process used and
// its memory at the start and the end; then a dead sensor among the 32 and what it adds to a
// round beside its own timeout; then the settling prediction (settlingscenario.h) and the
// chamber-load's history saved step by step (historyscenario.h). Returns the bench's exit status.
int RunChamber(const Options& o, const std::string& scratch);
