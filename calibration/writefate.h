#pragma once

// What became of one offset write, as far as the assistant can know it.
enum class WriteFate {
    NotSent,           // nothing was sent: refused, cancelled before it left, or no port
    SentUnconfirmed,   // the write left but its reply was not clean: taken or not, unknown
    ReadBackEqual,     // confirmed, and the offset read back is the one written
    ReadBackDifferent, // confirmed, but the sensor holds another offset
    ReadBackFailed,    // confirmed, but the read-back got no clean reply
};
