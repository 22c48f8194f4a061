#pragma once

#include "bench/benchoptions.h"
#include "bench/figures.h"
#include "bench/findprobes.h"

#include <string>
#include <vector>

// `kv4627s-assistant find` against one simulated sensor at the rate Find reaches last, for
// each way the line delivers a reply: from the start of the program to its line for the
// sensor, as a technician waits for it.
struct FindFigures {
    struct Column {
        std::string delivery;
        std::vector<double> ms;
        int failures = 0;
    };
    FindProbes plan;
    std::vector<Column> columns;
    std::vector<double> noPortMs; // the program started and ended over a port that is not there
};

FindFigures MeasureFind(const Options& o, const std::string& scratch);
void AddFindRows(FigureTable& table, const FindFigures& figures);
