#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// Reply modes: how the receive event decodes the bytes that answer a request.
enum ReplyModes : std::int16_t {
    kReplyModeNone = 0,          // before the first request: show bytes, decode nothing
    kReplyModeRegisters = 1,     // poll: register data into the value rows
    kReplyModeAddressChange = 5, // address change: byte 3 is the address
    kReplyModeAddress = 6,       // address query and parameter write: byte 0 is the address
};

// The address every sensor of the family answers, whatever its own bus address; its reply
// carries its own address.
inline constexpr std::uint8_t kConfigAddress = 250;

struct RequestFrame {
    QByteArray Bytes;           // 9 bytes for the poll, 8 for every other request
    std::int16_t Threshold = 0; // receive threshold for the reply
    std::int16_t ReplyMode = kReplyModeNone;
};

// Modbus read from the four poll fields, each of which has passed IsNumeric. A field whose
// byte cannot be formed goes out as 0. The ninth byte is a zero after the CRC, written and
// shown with the rest; the sensor takes the request from the first eight bytes and drops it.
RequestFrame BuildPollRequest(const QString& stationText, const QString& functionText,
                              const QString& startText, const QString& countText);

// FA 03 00 00 00 01 91 81: read register 0 of the broadcast-style address 250.
RequestFrame BuildAddressQuery();

// Write register 0A00 + 2k of device 250. k is 0..5; v is the single value of the row's text.
// Callers pass only values EncodeParameter can encode; any other value goes out as 00 00.
RequestFrame BuildParameterWrite(int k, float v);

// The 16-bit register value a parameter write carries: x100 for k 0 and 1, negative values
// as two's complement, all in 32-bit float steps before rounding half to even.
// nullopt when the value does not fit 16 bits.
std::optional<std::uint16_t> EncodeParameter(int k, float v);

// Write register 0B00 of device p with the new address t; p and t are 0..255.
RequestFrame BuildAddressChange(int p, int t);
