#include "bench/floortally.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

FloorTally* MapFloorTally(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return nullptr;
    if (::ftruncate(fd, sizeof(FloorTally)) != 0) {
        ::close(fd);
        return nullptr;
    }
    void* page = ::mmap(nullptr, sizeof(FloorTally), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    // A new file reads as zeros, which is a tally of nothing.
    return page == MAP_FAILED ? nullptr : static_cast<FloorTally*>(page);
}
