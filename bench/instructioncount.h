#pragma once

#include "bench/benchoptions.h"

#include <cstdint>
#include <string>

// Instructions per poll as callgrind counts them: a yardstick that does not move with the
// machine's load. The tool (offscreen, 19200 baud, byte by byte, serial path included) and the
// floor window with its widgets as they stood and as the window builds them now, each over
// kCountedPolls polls or cycles after a warm-up, each in a process of its own under valgrind.
struct InstructionFigures {
    std::string problem; // why there are no figures, if there are none
    double toolPerPoll = 0;
    double floorPerCycle = 0;        // its widgets as they stood
    double floorLikeNowPerCycle = 0; // its widgets as the window builds them now
    int polls = 0;                   // polls counted
    std::int64_t decoded = 0;        // replies decoded in them
    std::int64_t reads = 0;          // port reads in them
    std::int64_t wakeups = 0;        // event-loop wake-ups for the port in them
    std::int64_t paints = 0;         // paint events in them
    std::int64_t floorPaints = 0;    // paint events in the floor's counted cycles, as it stood
    std::int64_t floorLikeNowPaints = 0;
    double seconds = 0; // wall time of the three runs
};

// Runs valgrind three times; callgrind's files and logs go to dir.
InstructionFigures CountInstructions(const Options& o, const std::string& dir);
