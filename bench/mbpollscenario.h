#pragma once

#include "bench/benchoptions.h"
#include "bench/figures.h"

#include <string>

struct MbpollFigures {
    bool ran = false;
    long sent = 0;
    long received = 0;
    double seconds = 0;
    double cpuMs = 0;
};

// mbpoll -l 100 on its own simulator at 19200 baud for o.mbpollSeconds: the reference master.
MbpollFigures MeasureMbpoll(const Options& o, const std::string& simProgram,
                            const std::string& scratch);
// The reference rows. The tool is set against mbpoll through its serial path, the part of its
// CPU that a command-line master also spends; a window that paints spends more in all.
void AddMbpollRows(FigureTable& table, const MbpollFigures& mb);
// mbpoll's CPU per poll in ms, 0 when it did not run.
double MbpollMsPerPoll(const MbpollFigures& mb);
