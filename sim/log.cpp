/*
 * Writes text to descriptors: answers go to stdout through say(), and the log goes to stderr
 * through Log. Received bytes collect as hex in m_rx until flushReceived() sends them, which
 * line() does first so that the log keeps the order of events. Log::write() asks poll() without
 * waiting and counts the line as dropped when stderr has no room.
 */
#include "sim/log.h"

#include <algorithm>
#include <cerrno>

#include <poll.h>
#include <unistd.h>

namespace sim {

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the reader is gone: nothing to tell anyone
        done += static_cast<std::size_t>(n);
    }
}

void say(const std::string& line) {
    writeAll(STDOUT_FILENO, line + '\n');
}

void appendHex(std::string& out, const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < count; ++i) {
        out += ' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
}

void Log::line(std::string text) {
    flushReceived();
    write(std::move(text));
}

void Log::received(const std::uint8_t* bytes, std::size_t count) {
    // At most 64 bytes a line: a short line goes into a pipe whole or not at all.
    for (std::size_t at = 0; at < count;) {
        if (m_rx.size() >= 3 * 64)
            flushReceived();
        // Each byte takes three characters, so size / 3 is the number held: with 60 held and 10
        // arriving, 4 go on this line and 6 on the next.
        const std::size_t piece = std::min<std::size_t>(count - at, 64 - m_rx.size() / 3);
        appendHex(m_rx, bytes + at, piece);
        at += piece;
    }
}

void Log::flushReceived() {
    if (m_rx.empty())
        return;
    write("rx" + m_rx);
    m_rx.clear();
}

void Log::write(std::string text) {
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT)) {
        ++m_dropped;
        return;
    }
    if (m_dropped > 0) {
        text = "-- " + std::to_string(m_dropped) + " log lines dropped (stderr full)\n" + text;
        m_dropped = 0;
    }
    text += '\n';
    writeAll(STDERR_FILENO, text);
}

} // namespace sim
