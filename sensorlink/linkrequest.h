#pragma once

#include "calibration/quantity.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

// How one exchange with a sensor ended.
enum class Outcome {
    Ok,        // a clean reply from the device asked
    NoReply,   // nothing arrived within the request's timeout
    CrcError,  // a frame of the right shape whose CRC is wrong
    Exception, // a Modbus exception reply (code in exceptionCode)
    Garbled,   // bytes that make no reply to this request: noise, a collision, another device
    // A clean reply, and further bytes after it within the reply window: more than one device
    // answered (only for requests that listen through their window)
    SeveralReplies,
    PortLost,  // the device vanished (cable pulled, adapter unplugged)
    Cancelled, // ended by the caller before its end
};

// "ok", "no reply", "CRC error", "exception n", "garbled", "several replies", "port lost",
// "cancelled".
QString OutcomeText(Outcome outcome, std::optional<std::uint8_t> exceptionCode = std::nullopt);

// One request as the link sends it, with what its reply must look like.
struct LinkRequest {
    QByteArray bytes;
    qsizetype replySize = 0; // a full normal reply
    // The address a clean reply must come from; nullopt for requests to the configuration
    // address 250, which every sensor answers under its own address.
    std::optional<std::uint8_t> replyAddress;
    // Listen until the timeout even after a clean reply, and call any byte after it a second
    // answer: where every sensor on the line answers, a second one may reply a few ms after
    // the first without overlapping it, and a write to 250 would then reach both.
    bool listenThrough = false;
};

// FA 03 00 00 00 01 91 81, the tool's address query; it listens through its reply window.
LinkRequest AddressQueryRequest();
// Registers 0..4 (temperature, humidity, both offsets, baud rate) of the device at address.
LinkRequest ReadingRequest(std::uint8_t address);
// Register 0 of the device at address: the cheapest question a sensor answers.
LinkRequest ProbeRequest(std::uint8_t address);
// The tool's parameter write to address 250 of one quantity's offset, in hundredths. nullopt
// when the value does not fit the register.
std::optional<LinkRequest> OffsetWriteRequest(Quantity quantity, int hundredths);
// The same parameter write sent to one sensor's own address (function 06 to that address, as
// the address change goes), which only that sensor takes and answers with its echo: the write
// for a line with several sensors. nullopt for an address no sensor owns (0, 248..255) and for
// a value that does not fit the register.
std::optional<LinkRequest> OwnOffsetWriteRequest(std::uint8_t address, Quantity quantity,
                                                 int hundredths);

struct ReplyVerdict {
    Outcome outcome = Outcome::NoReply;
    std::optional<std::uint8_t> exceptionCode;
    std::optional<std::uint8_t> address; // the replying device's, for a clean reply
    // The bytes begin as a reply to this request does (its function code, or that code as an
    // exception): sent at the port's rate by a device there, though perhaps not clean. A
    // sensor's reply read at another rate comes out as junk that seldom does.
    bool framedAsReply = false;
};

// Whether the bytes received so far make a whole frame: the size that the function code and
// byte count call for, with a right CRC at its end.
bool ReplyComplete(const LinkRequest& request, const QByteArray& reply);

// What a finished reply means for this request; empty means no reply. For a request that
// listens through, a clean reply (or exception reply) followed by any further byte is
// SeveralReplies.
ReplyVerdict JudgeReply(const LinkRequest& request, const QByteArray& reply);

// One finished exchange.
struct ExchangeResult {
    LinkRequest request;
    QByteArray reply;
    int baud = 0;
    ReplyVerdict verdict;
    std::chrono::milliseconds elapsed{}; // from the request to the end
};
