#pragma once

#include <QByteArray>

// The last request the operator made and what became of it, and the bytes the receive event
// read after the last request that reached the line, kept as bytes: a reply is judged against
// the request it answered, whatever the window has shown since, and a request whose reply has
// not come, or that never went out, is known as such.
struct Exchange {
    enum class Fate {
        None,        // no request yet
        Written,     // on the line
        PortClosed,  // not sent: the port was closed
        WriteFailed, // not sent: the port refused the bytes
        HeldBack,    // not sent: a poll held back while the event count is ahead
    };

    QByteArray request;   // the last request written; empty until one has been
    QByteArray reply;     // what the last receive event read
    bool replied = false; // the receive event has read since the request was written
    Fate last = Fate::None;
};

// A request on the line starts a new exchange; an earlier reply is no answer to it.
inline void RecordRequest(Exchange& x, const QByteArray& bytes) {
    x.request = bytes;
    x.reply.clear();
    x.replied = false;
    x.last = Exchange::Fate::Written;
}

// A request that did not go out leaves the last one on the line to judge late bytes by.
inline void RecordUnsent(Exchange& x, Exchange::Fate why) {
    x.last = why;
}

// Every read is the reply now: bytes that come without a request are recorded all the same. A
// read that took nothing (the port refused it) answers nothing.
inline void RecordReply(Exchange& x, const QByteArray& bytes) {
    if (bytes.isEmpty())
        return;
    x.reply = bytes;
    x.replied = true;
}
