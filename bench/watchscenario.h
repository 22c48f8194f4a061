#pragma once

#include "bench/benchoptions.h"
#include "bench/figures.h"

#include <string>

// The assistant's window watching a simulated sensor at 1 s with the plot shown, driven by
// kv-assistant-watch and measured from outside its process: CPU per reading and memory over
// the seconds asked for.
struct WatchFigures {
    // The highest memory of the first and of the last third of the samples, and the growth
    // between them extrapolated to 24 h.
    struct Peaks {
        double firstMb = 0;
        double lastMb = 0;
        double growthMbPerDay = 0;
    };

    std::string platform; // the Qt platform the window was shown on
    int seconds = 0;
    double fillS = 0;    // the warm-up that filled the hex log
    std::string problem; // why there are no figures
    std::size_t readings = 0;
    double cpuMsPerReading = 0;
    double cpuPercent = 0;
    double fitFromS = 0;           // memory samples from here on make the growth
    double anonGrowthMbPerDay = 0; // RssAnon's fitted slope, extrapolated to 24 h
    Peaks anonPeaks;               // RssAnon, read from outside
    Peaks heapPeaks;               // the heap in use, as the window wrote it
    double anonStartMb = 0;
    double anonEndMb = 0;
    double rssStartMb = 0;
    double rssEndMb = 0;
};

WatchFigures MeasureWatch(const Options& o, const std::string& scratch, const std::string& logDir,
                          int seconds);
void AddWatchRows(FigureTable& table, const WatchFigures& figures);
