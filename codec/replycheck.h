#pragma once

#include <QByteArray>
#include <cstdint>
#include <optional>

// What a reply's bytes say about themselves and about the request they answer, for the
// technician's information only: the window decodes every reply whatever this finds.
struct ReplyCheck {
    enum class Crc { TooShort, Right, Wrong };
    // NotKnown: no request to compare with, or the reply is too short to hold the byte.
    // AnyDevice: the request went to the configuration address, which every sensor answers
    // under its own address.
    enum class Match { NotKnown, Same, Other, AnyDevice };

    qsizetype size = 0;
    // The size a well-formed reply with this function code (and byte count) has. Bytes beyond
    // it are not part of the frame: the CRC is checked at its end.
    std::optional<qsizetype> expectedSize;
    Crc crc = Crc::TooShort; // TooShort also for a frame still short of its expected size

    std::optional<std::uint8_t> address;  // reply byte 0
    std::optional<std::uint8_t> function; // reply byte 1
    std::optional<std::uint8_t> requestAddress;
    std::optional<std::uint8_t> requestFunction;
    Match addressMatch = Match::NotKnown;
    Match functionMatch = Match::NotKnown;

    // A Modbus exception reply: the function code with its high bit set, then the exception
    // code (absent when the reply ends before it).
    bool exception = false;
    std::optional<std::uint8_t> exceptionCode;
};

// request: the bytes of the last request sent, empty when there is none.
ReplyCheck CheckReply(const QByteArray& reply, const QByteArray& request);
