#pragma once

#include "bench/benchoptions.h"
#include "bench/figures.h"
#include "bench/findprobes.h"

#include <string>
#include <vector>

// Find against one simulated sensor at the rate Find reaches last, for each way the line
// delivers a reply: Find itself from its start to the sensor found, and beside it
// `kv4627s-assistant find` from the program's start to its line for the sensor, as a
// technician at the command line waits for it.
struct FindFigures {
    struct Column {
        std::string delivery;
        std::vector<double> findMs;    // Find itself
        std::vector<double> programMs; // the program, start to its line
        int failures = 0;
        int programFailures = 0;
    };
    FindProbes plan;
    std::vector<Column> columns;
    std::vector<double> noPortMs; // the program started and ended over a port that is not there
};

FindFigures MeasureFind(const Options& o, const std::string& scratch, const std::string& logDir);
void AddFindRows(FigureTable& table, const FindFigures& figures);
