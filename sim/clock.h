#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace sim {

// CLOCK_MONOTONIC in ns: the one clock of the simulator, also the one its --timestamps use.
inline std::int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

inline timespec toTimespec(std::int64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

// Sleeps until the monotonic time `ns`, whatever signals come in between.
inline void sleepUntil(std::int64_t ns) {
    const timespec due = toTimespec(ns);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

} // namespace sim
