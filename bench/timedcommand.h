#pragma once

#include <string>
#include <vector>

// A command-line program run as a child and timed from outside: when each line reached its
// standard output, and when it exited, on CLOCK_MONOTONIC from just before the start.
struct TimedRun {
    std::vector<std::string> lines;
    std::vector<double> lineMs;
    double exitMs = 0;
    int exitCode = -1;     // -1: it did not exit by itself in time, or did not start
    long long drained = 0; // bytes read from drainFd meanwhile
};

// Runs argv (argv[0] a path) with standard error to errPath, for at most timeoutMs. Whatever
// arrives on drainFd (when >= 0) meanwhile is read and counted, so that a line nobody answers
// never fills up.
TimedRun RunTimed(const std::vector<std::string>& argv, const std::string& errPath, int timeoutMs,
                  int drainFd = -1);
