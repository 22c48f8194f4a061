#pragma once

#include "bench/benchoptions.h"

#include <string>

// Cyclic polling at 19200 baud for o.minutes: memory each minute, the counters at the end.
// Returns the bench's exit status: 0 when nothing was lost and the counters agree.
int RunSoak(const Options& o, const std::string& scratch);
