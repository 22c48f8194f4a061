#pragma once

#include <cstdint>

// CLOCK_MONOTONIC in ns: the clock the simulator stamps its replies with, shared by all
// processes on the machine.
std::int64_t MonotonicNs();

// A field of /proc/self/status such as VmRSS or VmHWM, in kB (0 when unreadable).
std::int64_t StatusKb(const char* field);
