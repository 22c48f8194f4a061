#include "codec/requests.h"

#include "codec/crc16.h"
#include "codec/numbers.h"

namespace {

// Bytes 6 and 7: the CRC of bytes 0..5, low-order byte first.
void PutCrc(QByteArray& frame) {
    const CrcBytes crc = Crc16(frame, 5);
    frame[6] = static_cast<char>(crc.HiByte);
    frame[7] = static_cast<char>(crc.LoByte);
}

char AsByte(std::uint8_t value) {
    return static_cast<char>(value);
}

// A poll field whose byte cannot be formed goes out as 0 rather than stopping the poll.
std::uint8_t FieldByte(const QString& text, bool wholeValueFirst) {
    const auto number = TextToNumber(text);
    if (!number)
        return 0;
    return ByteValue(wholeValueFirst ? WholeValue(*number) : *number).value_or(0);
}

} // namespace

RequestFrame BuildPollRequest(const QString& stationText, const QString& functionText,
                              const QString& startText, const QString& countText) {
    RequestFrame request;
    request.Bytes = QByteArray(9, '\0');
    request.Bytes[0] = AsByte(FieldByte(stationText, true));
    // The function code is rounded, not floored: 3.7 asks for function 4.
    request.Bytes[1] = AsByte(FieldByte(functionText, false));
    request.Bytes[3] = AsByte(FieldByte(startText, true));
    const std::uint8_t count = FieldByte(countText, true);
    request.Bytes[5] = AsByte(count);
    PutCrc(request.Bytes);
    // A full read reply: address, function, byte count, two bytes a register, CRC.
    request.Threshold = static_cast<std::int16_t>(2 * count + 5);
    request.ReplyMode = kReplyModeRegisters;
    return request;
}

RequestFrame BuildAddressQuery() {
    RequestFrame request;
    request.Bytes = QByteArray(8, '\0');
    request.Bytes[0] = AsByte(kConfigAddress);
    request.Bytes[1] = 3;
    request.Bytes[5] = 1;
    PutCrc(request.Bytes);
    request.Threshold = 6;
    request.ReplyMode = kReplyModeAddress;
    return request;
}

std::optional<std::uint16_t> EncodeParameter(int k, float v) {
    // Single-precision steps, each stored back into a float, and the rounding only after them:
    // -1.23499 x 100 + 65536 in 32-bit arithmetic is exactly 65412.5, which rounds half to
    // even to FF 84, the register value the sensor is meant to get; the same sum in double is
    // a hair above the half and would round to FF 85.
    volatile float x = v;
    if (k == 0 || k == 1)
        x = x * 100.0f;
    if (x < 0.0f) // -0.0 is not below 0
        x = x + 65536.0f;
    const auto n = LongValue(static_cast<double>(x));
    if (!n)
        return std::nullopt;
    // A value a hair below 0 can sum to exactly 65536; it is written as 0.
    if (*n == 65536)
        return std::uint16_t{0};
    if (*n < 0 || *n > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

RequestFrame BuildParameterWrite(int k, float v) {
    // Callers refuse values that EncodeParameter cannot encode; should one slip through, it
    // goes out as 00 00 instead of as some wrapped value.
    const std::uint16_t n = EncodeParameter(k, v).value_or(0);
    RequestFrame request;
    request.Bytes = QByteArray(8, '\0');
    request.Bytes[0] = AsByte(kConfigAddress);
    request.Bytes[1] = 6;
    request.Bytes[2] = 0x0A;
    request.Bytes[3] = AsByte(static_cast<std::uint8_t>(static_cast<unsigned>(k) * 2u));
    request.Bytes[4] = AsByte(static_cast<std::uint8_t>(n >> 8));
    request.Bytes[5] = AsByte(static_cast<std::uint8_t>(n & 0xFFu));
    PutCrc(request.Bytes);
    request.Threshold = 6;
    request.ReplyMode = kReplyModeAddress;
    return request;
}

RequestFrame BuildAddressChange(int p, int t) {
    RequestFrame request;
    request.Bytes = QByteArray(8, '\0');
    request.Bytes[0] = AsByte(ByteValue(p).value_or(0));
    request.Bytes[1] = 6;
    request.Bytes[2] = 0x0B;
    request.Bytes[5] = AsByte(ByteValue(t).value_or(0));
    PutCrc(request.Bytes);
    request.Threshold = 6;
    request.ReplyMode = kReplyModeAddressChange;
    return request;
}
