#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// How the bytes of a paced reply reach the reader of the port. The line itself always carries
// them one character time apart; what differs is when the receiving side hands them on.
enum class Delivery {
    Byte,  // each byte as it arrives (a pty paced byte by byte)
    Fifo,  // a 16550-style UART: at 14 bytes in its FIFO, or 4 idle character times after
    Usb1,  // a USB adapter with a 1 ms latency timer
    Usb16, // a USB adapter with a 16 ms latency timer, the FTDI-style default
};

// One write to the port: `bytes` more bytes of the reply, due at the monotonic time `due`.
struct Chunk {
    std::int64_t due = 0;
    std::size_t bytes = 0;
};

// The chunks in which `count` bytes, the first starting on the wire at `start`, reach the
// reader at `characterNs` per character (10 bits at the baud rate).
std::vector<Chunk> planDelivery(Delivery delivery, std::size_t count, std::int64_t start,
                                std::int64_t characterNs);

std::optional<Delivery> parseDelivery(const std::string& name);
std::string deliveryName(Delivery delivery);

// The models, one file each (bytedelivery.cpp, fifodelivery.cpp, usbdelivery.cpp). Byte k has
// fully arrived at start + (k + 1) character times.
std::vector<Chunk> planByteDelivery(std::size_t count, std::int64_t start,
                                    std::int64_t characterNs);
std::vector<Chunk> planFifoDelivery(std::size_t count, std::int64_t start,
                                    std::int64_t characterNs);
std::vector<Chunk> planUsbDelivery(std::size_t count, std::int64_t start, std::int64_t characterNs,
                                   std::int64_t latencyNs);

} // namespace sim
