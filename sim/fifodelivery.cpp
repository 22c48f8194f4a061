#include "sim/delivery.h"

namespace sim {

namespace {

constexpr std::size_t kTriggerLevel = 14;      // the 16550's highest receive trigger
constexpr std::int64_t kTimeoutCharacters = 4; // its character timeout

} // namespace

// The UART interrupts when its FIFO reaches the trigger level, and for the rest once the line
// has been idle for the timeout; the driver then takes everything the FIFO holds.
std::vector<Chunk> planFifoDelivery(std::size_t count, std::int64_t start,
                                    std::int64_t characterNs) {
    std::vector<Chunk> chunks;
    std::size_t delivered = 0;
    while (count - delivered >= kTriggerLevel) {
        delivered += kTriggerLevel;
        chunks.push_back(
            {start + static_cast<std::int64_t>(delivered) * characterNs, kTriggerLevel});
    }
    if (delivered < count) {
        const std::int64_t lastIn = start + static_cast<std::int64_t>(count) * characterNs;
        chunks.push_back({lastIn + kTimeoutCharacters * characterNs, count - delivered});
    }
    return chunks;
}

} // namespace sim
