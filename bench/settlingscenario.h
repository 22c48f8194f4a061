#pragma once

#include "bench/benchoptions.h"
#include "bench/figures.h"

#include <string>

// The settling prediction over time constants from 10 s to 10 min. The simulator's clock is
// the machine's own and cannot be sped up, so the long ones run in simulated time: readings
// made by the simulator's law (a first-order approach, read at the start of each measuring
// second, its gaussian noise, hundredths), fed once a second to the fit and to the stable
// call. The short ones (10 s, 30 s) are also run on the real simulator through the watch, in
// real time. Adds the rows of both.
void AddSettlingRows(FigureTable& table, const Options& o, const std::string& scratch);
