#include "codec/reply.h"

#include "codec/hextext.h"
#include "codec/numbers.h"
#include "codec/requests.h"

namespace {

constexpr int kLastRow = 4; // rows 5..7 never receive register data

// Row of the first register. Kept in double: a start text such as 1e300 must not overflow.
double RowOffset(const QString& startText) {
    const auto number = TextToNumber(startText);
    if (!number)
        return 0.0;
    const double x = WholeValue(*number);
    return x == 0.0 ? 0.0 : (x - 1.0) * 2.0;
}

QString RowText(int row, int raw) {
    if (row == kLastRow)
        return QString::number(raw); // baud rate, unsigned
    // Temperature readings go negative above 20000 (-455.35 at most), the others only in the
    // upper half of the 16-bit range.
    const int threshold = row == 0 ? 20000 : 32768;
    return TwoDecimalText(raw > threshold ? raw - 65536 : raw);
}

void DecodeRegisters(const QByteArray& reply, const QString& startText,
                     QList<std::pair<int, QString>>& rows) {
    // Without a byte count there is nothing to decode; the row the offset selects is left as
    // it is rather than being zeroed.
    if (reply.size() < 3)
        return;
    const double offset = RowOffset(startText);
    const int count = static_cast<std::uint8_t>(reply[2]) / 2;
    // A reply shorter than its byte count claims reuses, for each missing byte, the byte
    // taken for the same position in the register before.
    int high = 0;
    int low = 0;
    for (int m = 0; m < count; ++m) {
        const qsizetype highIndex = 3 + 2 * m;
        if (highIndex < reply.size())
            high = static_cast<std::uint8_t>(reply[highIndex]);
        if (highIndex + 1 < reply.size())
            low = static_cast<std::uint8_t>(reply[highIndex + 1]);
        int raw = high * 256 + low;
        if (raw == 0xFFFF) // the sensor's "no value"
            raw = 0;
        const double row = m + offset;
        if (row < 0.0 || row > kLastRow)
            continue;
        rows.append({static_cast<int>(row), RowText(static_cast<int>(row), raw)});
    }
}

} // namespace

DecodedReply DecodeReply(const QByteArray& reply, std::int16_t replyMode,
                         const QString& startText) {
    DecodedReply decoded;
    decoded.ReceivedText = FormatReceivedText(reply);
    switch (replyMode) {
    case kReplyModeRegisters:
        DecodeRegisters(reply, startText, decoded.RowTexts);
        break;
    case kReplyModeAddressChange:
        if (reply.size() >= 4)
            decoded.AddressText = QString::number(static_cast<std::uint8_t>(reply[3]));
        break;
    case kReplyModeAddress:
        if (reply.size() >= 1)
            decoded.AddressText = QString::number(static_cast<std::uint8_t>(reply[0]));
        break;
    default:
        break;
    }
    return decoded;
}
