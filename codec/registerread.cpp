/*
 * Builds a function 3 request and unpacks the registers of its reply, high byte first in both. The
 * two share no state: the parser relies on the reply's own byte count, not on the count requested.
 */
#include "codec/registerread.h"

#include "codec/crc16.h"

#include <algorithm>

RequestFrame BuildRegisterRead(std::uint8_t address, std::uint16_t start, std::uint16_t count) {
    RequestFrame request;
    request.Bytes = QByteArray(8, '\0');
    request.Bytes[0] = static_cast<char>(address);
    request.Bytes[1] = 3;
    request.Bytes[2] = static_cast<char>(start >> 8);
    request.Bytes[3] = static_cast<char>(start & 0xFFu);
    request.Bytes[4] = static_cast<char>(count >> 8);
    request.Bytes[5] = static_cast<char>(count & 0xFFu);
    // Covers bytes 0 to 5, so these must be filled in before this call.
    const CrcBytes crc = Crc16(request.Bytes, 5);
    request.Bytes[6] = static_cast<char>(crc.HiByte);
    request.Bytes[7] = static_cast<char>(crc.LoByte);
    // Modbus allows 125 registers at most; a larger count only saturates the threshold.
    request.Threshold = static_cast<std::int16_t>(std::min(5 + 2 * int{count}, 0x7FFF));
    request.ReplyMode = kReplyModeRegisters;
    return request;
}

std::optional<QList<std::uint16_t>> RegisterValues(const QByteArray& reply) {
    // The size test comes first so that bytes 1 and 2 exist when read; an exception reply
    // (function 0x83) is refused here too.
    if (reply.size() < 5 || reply[1] != 3)
        return std::nullopt;
    const int count = static_cast<std::uint8_t>(reply[2]);
    // A count of 4 needs 9 bytes and gives two values; a count of 0 in 5 bytes gives an empty
    // list, not nullopt.
    if (count % 2 != 0 || reply.size() != 5 + count)
        return std::nullopt;
    QList<std::uint16_t> values;
    values.reserve(count / 2);
    for (int i = 0; i < count; i += 2) {
        const auto high = static_cast<std::uint8_t>(reply[3 + i]);
        const auto low = static_cast<std::uint8_t>(reply[4 + i]);
        values.append(static_cast<std::uint16_t>(high << 8 | low));
    }
    return values;
}
