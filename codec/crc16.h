#pragma once

#include <QByteArray>
#include <cstdint>

// CRC-16/MODBUS of a frame's leading bytes. HiByte and LoByte are the window's own names for
// the two CRC fields, and they run against the bytes' weight: HiByte carries the CRC's
// low-order byte and LoByte its high-order byte. Frames carry HiByte first, so the CRC
// travels low byte first, as Modbus RTU wants it.
struct CrcBytes {
    std::uint8_t HiByte = 0;
    std::uint8_t LoByte = 0;
};

// CRC over cmdstring[0] .. cmdstring[j], both ends included. j must be below cmdstring's size.
CrcBytes Crc16(const QByteArray& cmdstring, int j);
