#pragma once

#include "bench/benchoptions.h"

#include <string>

// The whole table: start-up, idle, cyclic polling at 19200 and 9600 baud, the bare-window floor,
// memory and the mbpoll reference. Returns the bench's exit status.
int RunFull(const Options& o, const std::string& scratch);
