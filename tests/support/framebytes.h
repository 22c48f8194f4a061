#pragma once

#include "codec/crc16.h"

#include <QByteArray>
#include <cstdint>
#include <initializer_list>

// The bytes of the frames a scripted line hears and answers. The CRC comes from the codec; the
// tests of the codec's own CRC, and of the programs that must agree with it byte for byte,
// write theirs out.

// The frame with its CRC, low byte first.
inline QByteArray WithCrc(QByteArray frame) {
    const CrcBytes crc = Crc16(frame, static_cast<int>(frame.size()) - 1);
    frame.append(static_cast<char>(crc.HiByte));
    frame.append(static_cast<char>(crc.LoByte));
    return frame;
}

// Each value as one byte, its low eight bits.
inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (const int v : values)
        bytes.append(static_cast<char>(v & 0xFF));
    return bytes;
}

// A register's value as the sensor sends it: two's complement, high byte first.
inline QByteArray Word(int v) {
    const auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    return Bytes({u >> 8, u & 0xFF});
}

// The first two bytes of a request to address, which a scripted line answers by: the address
// and the function, a read of registers unless told.
inline QByteArray Prefix(std::uint8_t address, int function = 0x03) {
    return Bytes({address, function});
}
