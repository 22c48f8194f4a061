#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// An empty record of times with room for the given number, its memory already written once:
// recording then never allocates, and the process's resident memory does not grow with it as
// the soak watches it do.
inline std::vector<std::int64_t> EmptyTimeRecord(std::size_t room) {
    std::vector<std::int64_t> record(room);
    record.clear();
    return record;
}
