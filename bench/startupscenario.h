#pragma once

#include "bench/benchoptions.h"
#include "bench/figures.h"

#include <string>
#include <vector>

struct StartupFigures {
    std::vector<double> ms;
    std::vector<double> rssMb;
    int failures = 0;
};

// Starts kv-startup-probe o.startupRuns times against the pty: exec to window shown, and memory.
StartupFigures MeasureStartup(const Options& o, const std::string& pty);
void AddStartupRows(FigureTable& table, const StartupFigures& startup);
