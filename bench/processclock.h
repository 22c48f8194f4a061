#pragma once

#include <cstdint>
#include <ctime>

// CLOCK_MONOTONIC in ns: the clock the simulator stamps its replies with, shared by all
// processes on the machine.
std::int64_t MonotonicNs();

// Any clock in ns: CLOCK_PROCESS_CPUTIME_ID, or another process's CPU clock; -1 when it
// cannot be read (that process has ended).
std::int64_t ClockNs(clockid_t clock);

// A field of /proc/self/status such as VmRSS or VmHWM, in kB (0 when unreadable).
std::int64_t StatusKb(const char* field);
// The same for another process, read from outside it.
std::int64_t StatusKbOf(int pid, const char* field);
// kB, as StatusKb gives them, in MB.
inline double Mb(std::int64_t kb) {
    return static_cast<double>(kb) / 1024.0;
}
