#pragma once

#include <QByteArray>
#include <cstdint>

// CRC-16/MODBUS of a frame's leading bytes. The field names keep the window's historic
// naming, which runs against the bytes' weight: HiByte is the CRC's low-order byte and
// LoByte its high-order byte. Frames carry HiByte first, so the CRC travels low byte first.
struct CrcBytes {
    std::uint8_t HiByte = 0;
    std::uint8_t LoByte = 0;
};

// CRC over cmdstring[0] .. cmdstring[j], both ends included. j must be below cmdstring's size.
CrcBytes Crc16(const QByteArray& cmdstring, int j);
