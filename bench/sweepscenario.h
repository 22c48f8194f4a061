#pragma once

#include "bench/benchoptions.h"
#include "bench/figures.h"
#include "finding/portscan.h"

#include <string>

// `kv4627s-assistant find --sweep` on a line with nothing on it: every address 1 to 247 at the
// four rates, each probe waiting out its timeout.
struct SweepFigures {
    SweepTime plan;
    double ms = 0;
    int exitCode = -1;
    long long probesSeen = 0; // requests that reached the line
};

SweepFigures MeasureSweep(const Options& o, const std::string& scratch);
void AddSweepRows(FigureTable& table, const SweepFigures& figures);
