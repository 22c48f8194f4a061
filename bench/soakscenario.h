#pragma once

#include "bench/benchoptions.h"

#include <string>

// Cyclic polling at 19200 baud for o.minutes: memory each minute, the counters at the end.
// Returns the bench's exit status: 0 when no reply that came in time was lost, the counters
// agree and the receive events were one per reply shown, with one more at most for each reply
// that came late from the line.
int RunSoak(const Options& o, const std::string& scratch);
