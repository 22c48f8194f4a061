#pragma once

#include "bench/childprocess.h"
#include "bench/floortally.h"
#include "bench/floorwindow.h"

#include <cstdint>
#include <ctime>
#include <string>

// The floor window as a child process beside the tool, on the same Qt platform, cycling every
// 50 ms from start() until stop(). Its CPU time and its tally can be read at any moment, so
// the bench can set the floor's seconds against the tool's very same seconds.
class FloorProcess {
public:
    struct Sample {
        std::int64_t cpuNs = 0; // user + system, all its threads
        std::int64_t cycles = 0;
        std::int64_t paints = 0;
    };

    // program: kv-floor-window; tallyPath: a file for the tally, created or reset here.
    bool start(const std::string& program, FloorWidgets widgets, const std::string& tallyPath);
    void stop();
    Sample sample() const;

private:
    ChildProcess m_process;
    FloorTally* m_tally = nullptr;
    clockid_t m_clock{};
};
