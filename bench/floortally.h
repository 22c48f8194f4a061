#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// What the floor window has done so far, in a small file both processes map: the floor adds
// to it as it goes, the bench reads it whenever it likes, and neither makes a system call or
// wakes the other for it.
struct FloorTally {
    std::atomic<std::int64_t> cycles{0};
    std::atomic<std::int64_t> paints{0};
};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

// Maps the tally kept in the file at path, creating the file when it is missing; nullptr when
// it cannot. The mapping lasts as long as the process.
FloorTally* MapFloorTally(const std::string& path);
