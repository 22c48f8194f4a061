#pragma once

#include <cstdint>
#include <string>
#include <vector>

// When the request's bytes really reach the line, and how often and when the tool reads the
// port. The bench wraps write(2) and read(2) for the whole process, notes the time each write
// to the port's file descriptor completed and each read of it that brought bytes, and counts
// the reads.
namespace PortWrites {

// Finds the descriptor this process holds open on the given device path and watches it
// (again after every reopen). False when no such descriptor is open.
bool WatchDevice(const std::string& devicePath);
void StopWatching();
// The watched descriptor, -1 when none.
int WatchedFd();

// Completion times (CLOCK_MONOTONIC ns) of writes to the watched descriptor since the last
// Take(), which empties the record.
std::vector<std::int64_t> Take();
// Completion times of reads of the watched descriptor that brought bytes, since the last
// TakeReadTimes(), which empties the record.
std::vector<std::int64_t> TakeReadTimes();
// Calls of read(2) on the watched descriptor since the last TakeReads(), which resets it.
std::int64_t TakeReads();

} // namespace PortWrites
