#pragma once

#include <cstdint>
#include <string>
#include <vector>

// When the request's bytes really reach the line, and how often the tool reads the port.
// QSerialPort's write() only queues them; the write(2) that hands them to the driver happens
// later on the event loop. The bench wraps write(2) and read(2) for the whole process, notes
// the time each write to the port's file descriptor completed and counts the reads of it.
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
// Calls of read(2) on the watched descriptor since the last TakeReads(), which resets it.
std::int64_t TakeReads();

} // namespace PortWrites
