/*
 * Computes and checks frame checksums and cuts a byte stream into requests. feed() appends bytes
 * and drain() scans from m_begin, copying out each valid frame and stepping over one byte where
 * none can start. An unfinished front stays in the buffer for the next feed(), until silence()
 * gives it up. Bytes before m_begin are used up and are erased later.
 */
#include "sim/rtu.h"

namespace sim {

std::uint16_t crc16(std::span<const std::uint8_t> data) {
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t byte : data) {
        crc = static_cast<std::uint16_t>(crc ^ byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void appendCrc(Bytes& frame) {
    const std::uint16_t crc = crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool crcMatches(std::span<const std::uint8_t> frame) {
    // An address, a function and two CRC bytes are the least a frame can have; the check also
    // keeps size() - 2 from wrapping.
    if (frame.size() < 4)
        return false;
    const std::uint16_t crc = crc16(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

RtuFramer::Scan RtuFramer::scanFront(std::size_t& length) const {
    const std::size_t available = m_buffer.size() - m_begin;
    if (available < 2)
        return Scan::NeedMore;
    const std::uint8_t* p = m_buffer.data() + m_begin;
    switch (p[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        length = 8;
        break;
    case 15:
    case 16:
        // Write-multiple requests carry their data length in byte 6.
        if (available < 7)
            return Scan::NeedMore;
        // Seven bytes up to the count, the data, and two of CRC: a write of two registers has p[6]
        // = 4 and so 13 bytes.
        length = 9u + p[6];
        break;
    default:
        // No request of ours has this function code, and its length is unknown: treat the
        // byte as noise.
        return Scan::Skip;
    }
    if (available < length)
        return Scan::NeedMore;
    return crcMatches({p, length}) ? Scan::Frame : Scan::Skip;
}

void RtuFramer::drain(std::vector<Bytes>& out) {
    for (;;) {
        std::size_t length = 0;
        const Scan scan = scanFront(length);
        if (scan == Scan::NeedMore)
            break;
        if (scan == Scan::Frame) {
            const auto first = m_buffer.begin() + static_cast<std::ptrdiff_t>(m_begin);
            out.emplace_back(first, first + static_cast<std::ptrdiff_t>(length));
            m_begin += length;
        } else {
            ++m_begin;
        }
    }
    if (m_begin == m_buffer.size()) {
        m_buffer.clear();
        m_begin = 0;
    } else if (m_begin > 4096) {
        // Erasing moves the rest forward, so it waits until more than 4096 used bytes have
        // gathered.
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_begin));
        m_begin = 0;
    }
}

void RtuFramer::feed(std::span<const std::uint8_t> bytes, std::vector<Bytes>& out) {
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    drain(out);
}

void RtuFramer::silence(std::vector<Bytes>& out) {
    while (pending()) {
        // One byte is dropped, not the whole buffer, as a complete frame may sit behind a false
        // start. Each round shortens the rest, so the loop ends.
        ++m_begin;
        drain(out);
    }
}

} // namespace sim
