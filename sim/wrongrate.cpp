#include "sim/wrongrate.h"

#include <vector>

namespace sim {

Bytes readAtWrongRate(const Bytes& sent, int sentBaud, int readBaud) {
    // The line level in the sender's bit times: start bit, 8 data bits LSB first, stop bit.
    std::vector<bool> level;
    level.reserve(sent.size() * 10);
    for (const std::uint8_t byte : sent) {
        level.push_back(false);
        for (int bit = 0; bit < 8; ++bit)
            level.push_back(((byte >> bit) & 1) != 0);
        level.push_back(true);
    }
    auto high = [&](double t) {
        const auto i = static_cast<std::size_t>(t);
        return i >= level.size() || level[i]; // an idle line is high
    };
    // The reader's bit time in the sender's bit times.
    const double bit = static_cast<double>(sentBaud) / readBaud;

    Bytes read;
    double t = 0;
    for (;;) {
        double start = t;
        if (high(t)) {
            std::size_t i = static_cast<std::size_t>(t) + 1;
            while (i < level.size() && level[i])
                ++i;
            if (i >= level.size())
                break;
            start = static_cast<double>(i);
        }
        if (high(start + bit / 2)) { // too short for a start bit: the reader waits on
            t = start + bit / 2;
            continue;
        }
        std::uint8_t byte = 0;
        for (int k = 0; k < 8; ++k)
            if (high(start + (1.5 + k) * bit))
                byte = static_cast<std::uint8_t>(byte | 1u << k);
        read.push_back(byte);
        t = start + 9.5 * bit; // where the stop bit is sampled, high or not
    }
    // One chance in 65536 that the junk checks out; a simulator that must stay repeatable
    // spoils it rather than let it pass for a reply.
    if (crcMatches(read))
        read.back() ^= 0x01;
    return read;
}

} // namespace sim
