#include "codec/replycheck.h"

#include "codec/crc16.h"
#include "codec/requests.h"

namespace {

constexpr std::uint8_t kExceptionBit = 0x80;

std::optional<std::uint8_t> ByteAt(const QByteArray& bytes, qsizetype index) {
    if (index >= bytes.size())
        return std::nullopt;
    return static_cast<std::uint8_t>(bytes[index]);
}

std::optional<qsizetype> ExpectedSize(const QByteArray& reply) {
    const auto function = ByteAt(reply, 1);
    if (!function)
        return std::nullopt;
    if (*function & kExceptionBit)
        return 5; // address, function, exception code, CRC
    switch (*function) {
    case 1:
    case 2:
    case 3:
    case 4:
        if (const auto count = ByteAt(reply, 2))
            return 5 + *count; // address, function, byte count, data, CRC
        return std::nullopt;
    case 5:
    case 6:
    case 15:
    case 16:
        return 8; // the request's first six bytes echoed, CRC
    default:
        return std::nullopt;
    }
}

// The CRC closes the frame: the expected size's bytes when more arrived, all of them when its
// size is not known. A frame still short of its size cannot be checked, nor can one shorter
// than address, function code and CRC.
ReplyCheck::Crc CheckCrc(const QByteArray& reply, std::optional<qsizetype> expectedSize) {
    if (expectedSize && reply.size() < *expectedSize)
        return ReplyCheck::Crc::TooShort;
    const qsizetype n = expectedSize.value_or(reply.size());
    if (n < 4)
        return ReplyCheck::Crc::TooShort;
    const CrcBytes crc = Crc16(reply, static_cast<int>(n - 3));
    const bool right = static_cast<std::uint8_t>(reply[n - 2]) == crc.HiByte &&
                       static_cast<std::uint8_t>(reply[n - 1]) == crc.LoByte;
    return right ? ReplyCheck::Crc::Right : ReplyCheck::Crc::Wrong;
}

ReplyCheck::Match MatchAddress(std::optional<std::uint8_t> reply,
                               std::optional<std::uint8_t> request) {
    if (!reply || !request)
        return ReplyCheck::Match::NotKnown;
    if (*reply == *request)
        return ReplyCheck::Match::Same;
    if (*request == kConfigAddress)
        return ReplyCheck::Match::AnyDevice;
    return ReplyCheck::Match::Other;
}

// An exception reply answers the function it names without the high bit.
ReplyCheck::Match MatchFunction(std::optional<std::uint8_t> reply,
                                std::optional<std::uint8_t> request) {
    if (!reply || !request)
        return ReplyCheck::Match::NotKnown;
    if (*reply == *request ||
        ((*reply & kExceptionBit) != 0 && (*reply & ~kExceptionBit) == *request))
        return ReplyCheck::Match::Same;
    return ReplyCheck::Match::Other;
}

} // namespace

ReplyCheck CheckReply(const QByteArray& reply, const QByteArray& request) {
    ReplyCheck check;
    check.size = reply.size();
    check.expectedSize = ExpectedSize(reply);
    check.crc = CheckCrc(reply, check.expectedSize);
    check.address = ByteAt(reply, 0);
    check.function = ByteAt(reply, 1);
    check.requestAddress = ByteAt(request, 0);
    check.requestFunction = ByteAt(request, 1);
    check.addressMatch = MatchAddress(check.address, check.requestAddress);
    check.functionMatch = MatchFunction(check.function, check.requestFunction);
    check.exception = check.function && (*check.function & kExceptionBit) != 0;
    if (check.exception)
        check.exceptionCode = ByteAt(reply, 2);
    return check;
}
