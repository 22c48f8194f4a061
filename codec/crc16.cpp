#include "codec/crc16.h"

#include <algorithm>

CrcBytes Crc16(const QByteArray& cmdstring, int j) {
    // Reflected Modbus polynomial: bytes enter at the low end and the register shifts right.
    std::uint16_t crc = 0xFFFF;
    // A j past the end is a caller error; stopping at the last byte keeps it from reading
    // memory that is not part of the frame.
    const qsizetype last = std::min<qsizetype>(j, cmdstring.size() - 1);
    for (qsizetype i = 0; i <= last; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ static_cast<std::uint8_t>(cmdstring[i]));
        for (int bit = 0; bit < 8; ++bit) {
            const bool carry = (crc & 1u) != 0;
            crc = static_cast<std::uint16_t>(crc >> 1);
            if (carry)
                crc = static_cast<std::uint16_t>(crc ^ 0xA001u);
        }
    }
    CrcBytes result;
    result.HiByte = static_cast<std::uint8_t>(crc & 0xFFu);
    result.LoByte = static_cast<std::uint8_t>(crc >> 8);
    return result;
}
