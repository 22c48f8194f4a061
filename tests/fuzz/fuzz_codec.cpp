// libFuzzer target for the codec: arbitrary reply bytes under any reply mode and start text,
// and arbitrary operator texts through the conversions and request builders. Besides the
// sanitizers' findings, it aborts when a result breaks a rule the window relies on.
#include "codec/crc16.h"
#include "codec/hextext.h"
#include "codec/numbers.h"
#include "codec/reply.h"
#include "codec/replycheck.h"
#include "codec/requests.h"

#include <QLocale>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

// The do/while wrapper makes the macro a single statement, so it can stand as the unbraced body of
// an if. It aborts by itself instead of using assert, so building with NDEBUG does not switch the
// checks off.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fputs("check failed: " #condition "\n", stderr);                                  \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace {

// The default locale belongs to the process and outlives one fuzz input, so it is chosen anew from
// every input; otherwise a failing input might not fail when replayed alone. The index must be 0
// to 3, as it goes unchecked into the table.
void SelectLocale(int index) {
    static int current = -1;
    if (index == current)
        return;
    static const char* const kLocales[] = {"C", "de_DE", "fr_FR", "ar_EG"};
    QLocale::setDefault(QLocale(QString::fromLatin1(kLocales[index])));
    current = index;
}

// Malformed UTF-8 turns into replacement characters, and passing the size keeps embedded NULs, so
// texts no keyboard would give are tried too.
QString TakeText(FuzzedDataProvider& data) {
    const std::string bytes = data.ConsumeRandomLengthString(48);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A raw 16-bit draw would hit one of the four listed modes about once in 16,000 tries, so about
// half the draws pick from the list and the rest stay arbitrary.
std::int16_t TakeReplyMode(FuzzedDataProvider& data) {
    static const std::int16_t kModes[] = {0, 1, 5, 6};
    if (data.ConsumeBool())
        return data.ConsumeIntegral<std::int16_t>();
    return kModes[data.ConsumeIntegralInRange<int>(0, 3)];
}

// The second argument of Crc16 is the last index covered, not a length: 5 covers bytes 0 to 5, and
// the CRC follows in bytes 6 and 7. The sent text takes three characters a byte, so 8 bytes give
// 24.
void CheckFrame(const RequestFrame& request, qsizetype length) {
    FUZZ_CHECK(request.Bytes.size() == length);
    const CrcBytes crc = Crc16(request.Bytes, 5);
    FUZZ_CHECK(static_cast<std::uint8_t>(request.Bytes[6]) == crc.HiByte);
    FUZZ_CHECK(static_cast<std::uint8_t>(request.Bytes[7]) == crc.LoByte);
    FUZZ_CHECK(FormatSentText(request.Bytes).size() == 3 * length);
}

void CheckConversions(const QString& text) {
    const auto number = TextToNumber(text);
    FUZZ_CHECK(IsNumeric(text) == number.has_value());
    const SingleValueResult single = SingleValue(text);
    // Compared in both directions: a text that is a number but gets no usable single must report
    // some status other than NotNumeric.
    FUZZ_CHECK((single.status == SingleValueResult::Status::NotNumeric) == !number.has_value());
    if (!number)
        return;
    FUZZ_CHECK(std::isfinite(*number));
    const double whole = WholeValue(*number);
    // Rounding is downwards, not towards zero: -2.5 must give -3, since -2 would be above the
    // number. The difference may be exactly 1.0, because for -1e-20 the subtraction from -1 rounds
    // up to it.
    FUZZ_CHECK(whole <= *number && *number - whole <= 1.0 && whole == std::trunc(whole));
    if (const auto byte = ByteValue(*number))
        FUZZ_CHECK(std::fabs(*byte - *number) <= 0.5);
    if (const auto integer = IntegerValue(whole))
        FUZZ_CHECK(*integer == whole);
    if (const auto wide = LongValue(*number))
        FUZZ_CHECK(std::fabs(*wide - *number) <= 0.5);
    // A finite double such as 1e300 does not fit a float, so Ok must also rule out an overflow to
    // infinity.
    if (single.status == SingleValueResult::Status::Ok)
        FUZZ_CHECK(std::isfinite(single.value));
}

void CheckDecode(const QByteArray& reply, std::int16_t mode, const QString& startText) {
    const DecodedReply decoded = DecodeReply(reply, mode, startText);
    FUZZ_CHECK(decoded.ReceivedText.size() == 3 * reply.size());
    FUZZ_CHECK(decoded.ReceivedText == FormatReceivedText(reply));
    if (mode != kReplyModeRegisters)
        FUZZ_CHECK(decoded.RowTexts.isEmpty());
    int previous = -1;
    for (const auto& [row, text] : decoded.RowTexts) {
        // Starting from -1 lets row 0 pass, and the strict rise rules out repeated rows, so there
        // are at most five.
        FUZZ_CHECK(row >= 0 && row <= 4 && row > previous);
        FUZZ_CHECK(!text.isEmpty());
        previous = row;
    }
    const bool addressMode = mode == kReplyModeAddress || mode == kReplyModeAddressChange;
    FUZZ_CHECK(decoded.AddressText.has_value() ==
               (addressMode && reply.size() >= (mode == 5 ? 4 : 1)));
}

// The reply against the poll that asked for it, and with its own CRC appended: a frame
// closed by its CRC checks right whenever the frame is as long as its function code says.
void CheckReplyFindings(const QByteArray& reply, const QByteArray& request) {
    const ReplyCheck c = CheckReply(reply, request);
    FUZZ_CHECK(c.size == reply.size());
    FUZZ_CHECK(c.address.has_value() == (reply.size() >= 1));
    FUZZ_CHECK(c.function.has_value() == (reply.size() >= 2));
    FUZZ_CHECK(!c.exceptionCode || c.exception);
    // A CRC verdict needs four bytes and, where the expected size is known, that many: with 7
    // expected, a 6-byte reply must stay TooShort.
    if (c.crc != ReplyCheck::Crc::TooShort)
        FUZZ_CHECK(reply.size() >= std::max<qsizetype>(4, c.expectedSize.value_or(0)));

    QByteArray framed = reply;
    // An empty frame would ask for a CRC up to index -1.
    if (framed.isEmpty())
        return;
    const CrcBytes crc = Crc16(framed, static_cast<int>(framed.size() - 1));
    framed.append(static_cast<char>(crc.HiByte));
    framed.append(static_cast<char>(crc.LoByte));
    const ReplyCheck f = CheckReply(framed, request);
    // An unknown expected size falls back to the frame's own size and so passes the test. A
    // one-byte reply grows to only three bytes and is left out.
    if (framed.size() >= 4 && f.expectedSize.value_or(framed.size()) == framed.size())
        FUZZ_CHECK(f.crc == ReplyCheck::Crc::Right);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    SelectLocale(data.ConsumeIntegralInRange<int>(0, 3));

    const std::int16_t mode = TakeReplyMode(data);
    const QString start = TakeText(data);
    const QString station = TakeText(data);
    const QString function = TakeText(data);
    const QString count = TakeText(data);
    const int k = data.ConsumeIntegralInRange<int>(-1, 6);
    const auto floatBits = data.ConsumeIntegral<std::uint32_t>();
    const int shown = data.ConsumeIntegral<int>();
    const int p = data.ConsumeIntegral<int>();
    const int t = data.ConsumeIntegralInRange<int>(-2, 300);
    // This takes whatever is left, so it must stay the last draw. Reordering the draws changes
    // what saved inputs mean.
    const std::vector<std::uint8_t> replyBytes = data.ConsumeRemainingBytes<std::uint8_t>();
    const QByteArray reply(reinterpret_cast<const char*>(replyBytes.data()),
                           static_cast<qsizetype>(replyBytes.size()));

    CheckDecode(reply, mode, start);

    for (const QString& text : {start, station, function, count})
        CheckConversions(text);

    const RequestFrame poll = BuildPollRequest(station, function, start, count);
    CheckFrame(poll, 9);
    CheckReplyFindings(reply, poll.Bytes);
    FUZZ_CHECK(poll.Bytes[8] == 0);
    // The cast matters for bytes above 127: 0xFF must count as 255 and give 515, where a signed
    // char would give 3.
    FUZZ_CHECK(poll.Threshold == 2 * static_cast<std::uint8_t>(poll.Bytes[5]) + 5);
    FUZZ_CHECK(poll.ReplyMode == kReplyModeRegisters);

    // Any float at all, NaN and infinities included, and the single value of a typed text.
    for (const float v : {std::bit_cast<float>(floatBits), SingleValue(count).value}) {
        const auto n = EncodeParameter(k, v);
        const RequestFrame write = BuildParameterWrite(k, v);
        CheckFrame(write, 8);
        // High byte first: 0x01 and 0x2C read as 300. A value that cannot be encoded must leave
        // zero here.
        const int written = static_cast<std::uint8_t>(write.Bytes[4]) * 256 +
                            static_cast<std::uint8_t>(write.Bytes[5]);
        FUZZ_CHECK(written == n.value_or(0));
    }

    CheckFrame(BuildAddressChange(p, t), 8);

    // What a poll shows, the operator may write back: it must read as the same hundredths.
    const auto readBack = TextToNumber(TwoDecimalText(shown));
    // Checked before the value is read. The next step rounds because 1.15 * 100.0 comes out just
    // below 115, and truncating would give 114.
    FUZZ_CHECK(readBack.has_value());
    FUZZ_CHECK(std::llround(*readBack * 100.0) == shown);
    return 0;
}
