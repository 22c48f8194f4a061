#pragma once

#include "codec/requests.h"

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <optional>

// A standard Modbus read of holding registers (function 3): address, 03, start, count and the
// CRC, 8 bytes. Unlike the tool's poll it carries no trailing byte. Threshold is the length of
// a full reply, ReplyMode kReplyModeRegisters.
RequestFrame BuildRegisterRead(std::uint8_t address, std::uint16_t start, std::uint16_t count);

// The register values of a function 3 reply, high byte first: nullopt unless the byte count
// is even and the reply holds exactly address, function, byte count, that many data bytes
// and the two CRC bytes. The CRC itself is CheckReply's business.
std::optional<QList<std::uint16_t>> RegisterValues(const QByteArray& reply);
