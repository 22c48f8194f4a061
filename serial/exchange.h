#pragma once

#include <QByteArray>

// The last request written to the line and the bytes the receive event read after it, kept
// as bytes: a reply is judged against the request it answered, whatever the window has shown
// since, and a request whose reply has not come is known as such.
struct Exchange {
    QByteArray request;   // empty until a request has been written
    QByteArray reply;     // what the last receive event read
    bool replied = false; // the receive event has read since the request was written

    bool awaitingReply() const { return !request.isEmpty() && !replied; }
};

// A request on the line starts a new exchange; an earlier reply is no answer to it.
inline void RecordRequest(Exchange& x, const QByteArray& bytes) {
    x.request = bytes;
    x.reply.clear();
    x.replied = false;
}

// Every read is the reply now: bytes that come without a request are recorded all the same.
inline void RecordReply(Exchange& x, const QByteArray& bytes) {
    x.reply = bytes;
    x.replied = true;
}
