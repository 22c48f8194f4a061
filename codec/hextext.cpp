/*
 * Turns frame bytes into hex text; one helper writes the digits, so the sent and received forms
 * differ only in where the blank stands.
 */
#include "codec/hextext.h"

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

void AppendHex(QString& text, std::uint8_t bb) {
    text += QLatin1Char(kDigits[bb >> 4]);
    text += QLatin1Char(kDigits[bb & 0x0F]);
}

} // namespace

QString FormatHex(std::uint8_t bb) {
    QString text;
    AppendHex(text, bb);
    return text;
}

QString FormatSentText(const QByteArray& bytes) {
    QString text;
    // Two digits and a blank for each byte; an empty array gives an empty text.
    text.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        AppendHex(text, static_cast<std::uint8_t>(byte));
        text += QLatin1Char(' ');
    }
    return text;
}

QString FormatReceivedText(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        text += QLatin1Char(' ');
        AppendHex(text, static_cast<std::uint8_t>(byte));
    }
    return text;
}
