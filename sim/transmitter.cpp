#include "sim/transmitter.h"

#include "sim/clock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace sim {

namespace {

// Sleeps until `due`, handing the reader's bytes to onInput as they come. A request sent while
// the adapter still holds the end of a reply must be heard when it comes, not after that.
void waitUntil(int fd, std::int64_t due, const std::function<bool()>& onInput) {
    for (std::int64_t now = nowNs(); onInput && now < due; now = nowNs()) {
        pollfd in{fd, POLLIN, 0};
        const timespec timeout = toTimespec(due - now);
        if (ppoll(&in, 1, &timeout, nullptr) <= 0)
            continue;
        if (!(in.revents & POLLIN) || !onInput())
            break; // nothing to read (no reader on the pty), or the line is resting
    }
    sleepUntil(due);
}

} // namespace

void Transmitter::clear() {
    m_queue.clear();
    m_waitForRoom = false;
}

std::int64_t Transmitter::lineFreeAt() const {
    return m_queue.empty() ? 0 : m_queue.front().wireEnd;
}

void Transmitter::service(const Line& line, const std::function<bool()>& onInput) {
    const int fd = line.fd();
    while (!m_queue.empty() && fd >= 0) {
        Pending& p = m_queue.front();
        if (nowNs() < p.out.start)
            return;
        logStart(p);
        const int baud = p.out.baud > 0 ? p.out.baud : line.baud();
        if (!(p.out.paced ? sendPaced(fd, baud, p, onInput) : sendAtOnce(fd, p)))
            return;
        // The time the last bytes were handed to the line, taken just before their write: a
        // reader on the other core may see them, and react, before that write returns.
        if (!p.lateLog.empty())
            m_log.line(p.lateLog + " t=" + std::to_string(p.lastHandOverNs));
        const std::function<void()> whenSent = std::move(p.out.whenSent);
        m_queue.pop_front();
        if (whenSent)
            whenSent();
    }
    m_waitForRoom = false;
}

void Transmitter::logStart(Pending& p) {
    if (p.logged)
        return;
    std::string line;
    if (p.out.flood) {
        line = "tx flood of " + std::to_string(p.out.data.size()) + " random bytes";
    } else {
        // Long noise bursts are shortened: a log line must stay small to stay cheap.
        line = "tx";
        appendHex(line, p.out.data.data(), std::min<std::size_t>(p.out.data.size(), 64));
        if (p.out.data.size() > 64)
            line += " ... (" + std::to_string(p.out.data.size()) + " bytes)";
    }
    if (m_timestamps)
        p.lateLog = std::move(line);
    else
        m_log.line(line);
    p.logged = true;
}

// Like a UART: byte k has left the wire (k + 1) character times after the start; the delivery
// model says when the reader gets it. False when the reader is not keeping up: the rest goes
// out at once when there is room.
bool Transmitter::sendPaced(int fd, int baud, Pending& p, const std::function<bool()>& onInput) {
    if (p.plan.empty()) {
        const std::int64_t characterNs = 10'000'000'000 / baud;
        p.plan = planDelivery(m_delivery, p.out.data.size(), p.out.start, characterNs);
        p.wireEnd = p.out.start + static_cast<std::int64_t>(p.out.data.size()) * characterNs;
    }
    while (p.nextChunk < p.plan.size()) {
        const Chunk& chunk = p.plan[p.nextChunk];
        waitUntil(fd, chunk.due, onInput);
        p.lastHandOverNs = nowNs();
        const ssize_t n = ::write(fd, &p.out.data[p.sent], chunk.bytes);
        if (n == static_cast<ssize_t>(chunk.bytes)) {
            p.sent += chunk.bytes;
            ++p.nextChunk;
            continue;
        }
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) {
            if (n > 0)
                p.sent += static_cast<std::size_t>(n);
            p.out.paced = false;
            m_waitForRoom = true;
            return false;
        }
        m_log.line(std::string("-- write failed: ") + std::strerror(errno));
        p.sent = p.out.data.size();
        break;
    }
    return true;
}

// False when the line's buffer is full: the rest goes out when there is room.
bool Transmitter::sendAtOnce(int fd, Pending& p) {
    while (p.sent < p.out.data.size()) {
        p.lastHandOverNs = nowNs();
        const ssize_t n = ::write(fd, &p.out.data[p.sent], p.out.data.size() - p.sent);
        if (n > 0) {
            p.sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            m_waitForRoom = true;
            return false;
        }
        m_log.line(std::string("-- write failed: ") + std::strerror(errno));
        p.sent = p.out.data.size();
    }
    return true;
}

} // namespace sim
