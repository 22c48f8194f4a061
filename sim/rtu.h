#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// CRC-16/MODBUS (reflected polynomial A001, start FFFF). Kept apart from the tool's codec on
// purpose: a fault there must not be mirrored here and so hide from the tests.
std::uint16_t crc16(std::span<const std::uint8_t> data);
// Appends the CRC low-order byte first, as Modbus RTU sends it.
void appendCrc(Bytes& frame);
bool crcMatches(std::span<const std::uint8_t> frame);

// Cuts the received byte stream into request frames. A pty delivers bytes in bursts, so a
// frame is taken as soon as the bytes its function needs are there with a valid CRC; anything
// that does not make a frame is dropped one byte at a time until one does (resynchronisation).
class RtuFramer {
public:
    // Appends every complete frame that the new bytes finish to out.
    void feed(std::span<const std::uint8_t> bytes, std::vector<Bytes>& out);
    // The line has been quiet for a frame gap: the stalled front cannot grow any more, so drop
    // it and look for frames further in.
    void silence(std::vector<Bytes>& out);
    bool pending() const { return m_begin < m_buffer.size(); }

private:
    enum class Scan { Frame, NeedMore, Skip };
    Scan scanFront(std::size_t& length) const;
    void drain(std::vector<Bytes>& out);

    Bytes m_buffer;
    std::size_t m_begin = 0;
};

} // namespace sim
