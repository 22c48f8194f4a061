#pragma once

#include "bench/benchoptions.h"

#include <string>

// The polling child's side: every column of the matrix on the Qt platform this process runs
// on, the floor beside it, printed as one "row" line each and a "memory" line; the simulator's
// log and the floor's tally go to dir.
int RunPollingRows(const Options& o, const std::string& dir);
