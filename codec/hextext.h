#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Two upper-case hex digits, leading zero below 16.
QString FormatHex(std::uint8_t bb);

// Request text for txtCommand: each byte's text followed by one blank.
QString FormatSentText(const QByteArray& bytes);

// Reply text for txtState: one blank before each byte's text.
QString FormatReceivedText(const QByteArray& bytes);
