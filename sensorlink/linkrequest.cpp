#include "sensorlink/linkrequest.h"

#include "codec/crc16.h"
#include "codec/registerread.h"
#include "codec/replycheck.h"
#include "codec/requests.h"

namespace {

constexpr std::uint8_t kReadFunction = 3;
constexpr std::uint8_t kWriteFunction = 6;

LinkRequest FromFrame(const RequestFrame& frame, std::optional<std::uint8_t> replyAddress) {
    LinkRequest request;
    request.bytes = frame.Bytes;
    request.replyAddress = replyAddress;
    return request;
}

} // namespace

QString OutcomeText(Outcome outcome, std::optional<std::uint8_t> exceptionCode) {
    switch (outcome) {
    case Outcome::Ok:
        return QStringLiteral("ok");
    case Outcome::NoReply:
        return QStringLiteral("no reply");
    case Outcome::CrcError:
        return QStringLiteral("CRC error");
    case Outcome::Exception:
        return exceptionCode ? QStringLiteral("exception %1").arg(*exceptionCode)
                             : QStringLiteral("exception");
    case Outcome::Garbled:
        return QStringLiteral("garbled");
    case Outcome::SeveralReplies:
        return QStringLiteral("several replies");
    case Outcome::PortLost:
        return QStringLiteral("port lost");
    case Outcome::Cancelled:
        return QStringLiteral("cancelled");
    }
    return {};
}

LinkRequest AddressQueryRequest() {
    LinkRequest request = FromFrame(BuildAddressQuery(), std::nullopt);
    request.replySize = 7; // one register
    request.listenThrough = true;
    return request;
}

LinkRequest ReadingRequest(std::uint8_t address) {
    LinkRequest request = FromFrame(BuildRegisterRead(address, 0, 5), address);
    request.replySize = 5 + 2 * 5;
    return request;
}

LinkRequest ProbeRequest(std::uint8_t address) {
    LinkRequest request = FromFrame(BuildRegisterRead(address, 0, 1), address);
    request.replySize = 5 + 2;
    return request;
}

std::optional<LinkRequest> OffsetWriteRequest(Quantity quantity, int hundredths) {
    // The tool's parameter numbers: 0 the temperature offset, 1 the humidity offset.
    const int k = quantity == Quantity::Temperature ? 0 : 1;
    // Hundredths within the 16-bit range are exact as a float, and so is their hundredth
    // times 100 after EncodeParameter's rounding.
    const float value = static_cast<float>(hundredths) / 100.0f;
    if (!EncodeParameter(k, value) || hundredths < -32768 || hundredths > 32767)
        return std::nullopt;
    LinkRequest request = FromFrame(BuildParameterWrite(k, value), std::nullopt);
    request.replySize = 8; // the request's first six bytes echoed, then the CRC
    return request;
}

std::optional<LinkRequest> OwnOffsetWriteRequest(std::uint8_t address, Quantity quantity,
                                                 int hundredths) {
    std::optional<LinkRequest> request = OffsetWriteRequest(quantity, hundredths);
    if (!request || address < 1 || address > 247)
        return std::nullopt;
    request->bytes[0] = static_cast<char>(address);
    // The CRC of bytes 0..5 in bytes 6 and 7, in the order the codec's frames carry it.
    const CrcBytes crc = Crc16(request->bytes, 5);
    request->bytes[6] = static_cast<char>(crc.HiByte);
    request->bytes[7] = static_cast<char>(crc.LoByte);
    request->replyAddress = address;
    return request;
}

bool ReplyComplete(const LinkRequest& request, const QByteArray& reply) {
    const ReplyCheck check = CheckReply(reply, request.bytes);
    // Without a known size (an unknown function code, or no byte count yet), or with a wrong
    // CRC at that size (an echo of the request, noise), only the silence after the last byte
    // or the timeout ends the frame.
    return check.expectedSize && reply.size() >= *check.expectedSize &&
           check.crc == ReplyCheck::Crc::Right;
}

ReplyVerdict JudgeReply(const LinkRequest& request, const QByteArray& reply) {
    ReplyVerdict verdict;
    if (reply.isEmpty()) {
        verdict.outcome = Outcome::NoReply;
        return verdict;
    }
    const ReplyCheck check = CheckReply(reply, request.bytes);
    // An adapter that hears its own transmission echoes the query from 250, an address no
    // sensor answers from.
    verdict.framedAsReply =
        check.functionMatch == ReplyCheck::Match::Same && check.address != kConfigAddress;
    if (request.listenThrough && check.expectedSize && reply.size() > *check.expectedSize) {
        const ReplyVerdict first = JudgeReply(request, reply.left(*check.expectedSize));
        if (first.outcome == Outcome::Ok || first.outcome == Outcome::Exception) {
            verdict.outcome = Outcome::SeveralReplies;
            return verdict;
        }
    }
    verdict.outcome = Outcome::Garbled;
    // Bytes beyond the frame, a frame cut short, or a function the request did not ask for
    // are no reply to it: noise, a collision of several sensors, another framing.
    if (!check.expectedSize || reply.size() != *check.expectedSize ||
        check.functionMatch != ReplyCheck::Match::Same)
        return verdict;
    if (check.crc != ReplyCheck::Crc::Right) {
        verdict.outcome = Outcome::CrcError;
        return verdict;
    }
    if (request.replyAddress && check.address != request.replyAddress)
        return verdict; // another device answered
    if (check.exception) {
        verdict.address = check.address;
        verdict.outcome = Outcome::Exception;
        verdict.exceptionCode = check.exceptionCode;
        return verdict;
    }
    const auto requestFunction = check.requestFunction.value_or(0);
    if (requestFunction == kReadFunction && reply.size() != request.replySize)
        return verdict; // a register count the request did not ask for
    if (requestFunction == kWriteFunction && reply.mid(1, 5) != request.bytes.mid(1, 5))
        return verdict; // an echo of another write
    verdict.address = check.address;
    verdict.outcome = Outcome::Ok;
    return verdict;
}
