/*
 * Reads system clocks and numeric fields of /proc status files as plain integers.
 */
#include "bench/processclock.h"

#include <ctime>
#include <fstream>
#include <string>

std::int64_t ClockNs(clockid_t clock) {
    timespec ts{};
    if (::clock_gettime(clock, &ts) != 0)
        return -1;
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::int64_t MonotonicNs() {
    return ClockNs(CLOCK_MONOTONIC);
}

namespace {

std::int64_t StatusKbIn(const std::string& path, const char* field) {
    std::ifstream status(path);
    const std::string wanted = std::string(field) + ':';
    for (std::string line; std::getline(status, line);) {
        // The colon keeps a field from matching a longer name that begins with it. stoll skips the
        // blanks before the number and stops at the unit after it; a file that cannot be opened or
        // lacks the field ends in the 0 below.
        if (line.rfind(wanted, 0) == 0)
            return std::stoll(line.substr(wanted.size()));
    }
    return 0;
}

} // namespace

std::int64_t StatusKb(const char* field) {
    return StatusKbIn("/proc/self/status", field);
}

std::int64_t StatusKbOf(int pid, const char* field) {
    return StatusKbIn("/proc/" + std::to_string(pid) + "/status", field);
}
