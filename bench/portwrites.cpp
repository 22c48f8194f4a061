#include "bench/portwrites.h"

#include "bench/processclock.h"
#include "bench/timerecord.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

std::atomic<int> g_watchedFd{-1};
std::atomic<std::int64_t> g_reads{0};

// Filled only from the event-loop thread, which is the only one that writes to or reads the
// port; preallocated so that recording never allocates inside a write or a read.
std::vector<std::int64_t>& WriteRecord() {
    static std::vector<std::int64_t> record = EmptyTimeRecord();
    return record;
}
std::vector<std::int64_t>& ReadRecord() {
    static std::vector<std::int64_t> record = EmptyTimeRecord();
    return record;
}

void Note(std::vector<std::int64_t>& record, std::int64_t when) {
    if (record.size() < record.capacity())
        record.push_back(when);
}

} // namespace

// Interposes the C library's write(2) for every library of the process (the executable's
// definition comes first in symbol lookup), so QSerialPort's own write is seen.
extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    const ssize_t n = ::syscall(SYS_write, fd, buffer, count);
    if (n > 0 && fd == g_watchedFd.load(std::memory_order_relaxed))
        Note(WriteRecord(), MonotonicNs());
    return n;
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    const bool watched = fd == g_watchedFd.load(std::memory_order_relaxed);
    if (watched)
        g_reads.fetch_add(1, std::memory_order_relaxed);
    const ssize_t n = ::syscall(SYS_read, fd, buffer, count);
    if (n > 0 && watched)
        Note(ReadRecord(), MonotonicNs());
    return n;
}

namespace PortWrites {

bool WatchDevice(const std::string& devicePath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::canonical(devicePath, ec);
    if (ec)
        return false;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        std::error_code linkError;
        const fs::path link = fs::read_symlink(entry.path(), linkError);
        if (linkError || link != target)
            continue;
        const long fd = std::strtol(entry.path().filename().c_str(), nullptr, 10);
        if (fd >= 0 && fd <= INT_MAX) {
            g_watchedFd.store(static_cast<int>(fd));
            return true;
        }
    }
    g_watchedFd.store(-1);
    return false;
}

void StopWatching() {
    g_watchedFd.store(-1);
}

std::vector<std::int64_t> Take() {
    return Recorded(WriteRecord());
}

std::vector<std::int64_t> TakeReadTimes() {
    return Recorded(ReadRecord());
}

int WatchedFd() {
    return g_watchedFd.load();
}

std::int64_t TakeReads() {
    return g_reads.exchange(0);
}

} // namespace PortWrites
