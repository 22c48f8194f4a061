#include "sim/delivery.h"

namespace sim {

// Every byte on its own, the moment its stop bit is in.
std::vector<Chunk> planByteDelivery(std::size_t count, std::int64_t start,
                                    std::int64_t characterNs) {
    std::vector<Chunk> chunks;
    for (std::size_t k = 0; k < count; ++k)
        chunks.push_back({start + static_cast<std::int64_t>(k + 1) * characterNs, 1});
    return chunks;
}

} // namespace sim
