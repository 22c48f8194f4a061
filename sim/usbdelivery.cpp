#include "sim/delivery.h"

namespace sim {

namespace {

constexpr std::size_t kPacketBytes = 62; // a full-speed packet less the adapter's 2 status bytes

} // namespace

// The adapter holds what the line brings until its latency timer expires or a packet is full,
// then sends it to the host in one transfer. The timer is taken as started by the first byte
// into the empty buffer, so a reply's chunks do not depend on where a free-running timer
// happens to stand.
std::vector<Chunk> planUsbDelivery(std::size_t count, std::int64_t start, std::int64_t characterNs,
                                   std::int64_t latencyNs) {
    const auto arrival = [&](std::size_t k) {
        return start + static_cast<std::int64_t>(k + 1) * characterNs;
    };
    std::vector<Chunk> chunks;
    for (std::size_t first = 0; first < count;) {
        const std::int64_t expiry = arrival(first) + latencyNs;
        std::size_t end = first + 1;
        while (end < count && end - first < kPacketBytes && arrival(end) <= expiry)
            ++end;
        const std::int64_t due = end - first == kPacketBytes ? arrival(end - 1) : expiry;
        chunks.push_back({due, end - first});
        first = end;
    }
    return chunks;
}

} // namespace sim
