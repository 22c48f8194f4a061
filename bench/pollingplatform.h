#pragma once

#include "bench/benchoptions.h"
#include "bench/pollingmatrix.h"

#include <string>

// The bench's side of the matrix: starts this program again as a polling child on the given Qt
// platform, waits for its rows and reads them; the rows and the simulator's log are kept in
// logDir. A platform that could not be measured comes back with its problem.
PlatformFigures MeasurePlatform(const Options& o, const std::string& logDir,
                                const std::string& platform);
