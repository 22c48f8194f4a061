#pragma once

#include "sim/delivery.h"
#include "sim/line.h"
#include "sim/log.h"
#include "sim/rtu.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace sim {

// Bytes waiting to go out on the line, in order, each paced like a UART sends them and handed
// to the reader as the delivery model has it, or written at once; every one is logged as a
// "tx" line when it starts (with timestamps: when it ends).
class Transmitter {
public:
    struct Outgoing {
        Bytes data;
        std::int64_t start = 0; // when the first byte may go out
        bool paced = true;
        bool flood = false;
        int baud = 0;                   // the rate to pace at; 0: the rate the line is set to
        std::function<void()> whenSent; // called once the last byte is out
    };

    Transmitter(Log& log, bool timestamps) : m_log(log), m_timestamps(timestamps) {}

    void push(Outgoing out) {
        Pending pending;
        pending.out = std::move(out);
        m_queue.push_back(std::move(pending));
    }
    void clear();
    void setDelivery(Delivery delivery) { m_delivery = delivery; }
    Delivery delivery() const { return m_delivery; }
    bool idle() const { return m_queue.empty(); }
    // When the front may start; meaningful only when not idle.
    std::int64_t nextStart() const { return m_queue.front().out.start; }
    // The line's buffer was full: wait for room before going on.
    bool waitingForRoom() const { return m_waitForRoom; }
    void roomAgain() { m_waitForRoom = false; }

    // Sends whatever is due on the line; a paced reply is sent whole, sleeping between its
    // bytes, at the rate the line is set to. While it sleeps, bytes coming in from the reader
    // are handed to onInput, which returns false when the line cannot be read for now.
    void service(const Line& line, const std::function<bool()>& onInput = {});
    // When the paced reply on its way has left the wire (its adapter may still hold the last
    // bytes); 0 when none is.
    std::int64_t lineFreeAt() const;

private:
    struct Pending {
        Outgoing out;
        std::size_t sent = 0;
        std::vector<Chunk> plan; // paced: when each part reaches the reader
        std::size_t nextChunk = 0;
        bool logged = false;
        std::string lateLog;             // with timestamps: the tx line, logged after the last byte
        std::int64_t lastHandOverNs = 0; // when the last write began
        std::int64_t wireEnd = 0;        // paced: when the last byte has left the wire
    };
    void logStart(Pending& p);
    bool sendPaced(int fd, int baud, Pending& p, const std::function<bool()>& onInput);
    bool sendAtOnce(int fd, Pending& p);

    Log& m_log;
    bool m_timestamps;
    Delivery m_delivery = Delivery::Byte;
    std::deque<Pending> m_queue;
    bool m_waitForRoom = false;
};

} // namespace sim
