#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Room for a run's times: a poll every 50 ms for 27 minutes, longer than the soak.
inline constexpr std::size_t kTimeRecordRoom = 1 << 15;

// An empty record of times with that room, its memory already written once: recording then
// never allocates, and the process's resident memory does not grow with it as the soak
// watches it do.
inline std::vector<std::int64_t> EmptyTimeRecord() {
    std::vector<std::int64_t> record(kTimeRecordRoom);
    record.clear();
    return record;
}

// What a run recorded, handed on at its own size so that finished runs do not keep the room.
inline std::vector<std::int64_t> Recorded(std::vector<std::int64_t>& record) {
    std::vector<std::int64_t> taken(record.begin(), record.end());
    record.clear();
    return taken;
}
