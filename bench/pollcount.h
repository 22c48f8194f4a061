#pragma once

#include "bench/benchoptions.h"

#include <string>

// The child's side of counting the tool's instructions: under callgrind, started with
// instrumentation off, the real window polls the simulated sensor every kCountIntervalMs at
// 19200 baud, byte by byte,
// on the offscreen platform; instrumentation runs from the first poll after the warm-up to
// the end of the o.countPolls-th poll after it. Prints what those polls did (replies decoded,
// port reads, wake-ups) as one key=value line. Returns the exit status.
int RunPollCount(const Options& o, const std::string& scratch);

inline constexpr int kWarmUpPolls = 20;
// Under callgrind a program runs some fifty times slower: polls this far apart let it finish
// each poll and its reply before the next, as it does at 50 ms at full speed.
inline constexpr int kCountIntervalMs = 200;
inline constexpr int kCountedPolls = 100;
// The column counted, as the polling matrix names it.
inline constexpr int kCountedBaud = 19200;
inline constexpr char kCountedDelivery[] = "byte";
