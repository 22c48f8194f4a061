#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

// Writes all of text to fd; gives up quietly when the reader is gone.
void writeAll(int fd, const std::string& text);
// One line on stdout: the port path, and the answers to commands.
void say(const std::string& line);
// " 01 03 ..." as the log and the commands write bytes.
void appendHex(std::string& out, const std::uint8_t* bytes, std::size_t count);

// The rx/tx log on stderr. It must never hold up a reply: when whoever reads stderr falls
// behind, lines are dropped (and counted) instead of blocking the sensor. Received bytes are
// gathered into one "rx" line per burst, which goes out before any other line.
class Log {
public:
    void line(std::string text);
    void received(const std::uint8_t* bytes, std::size_t count);
    void flushReceived();
    bool holdsReceived() const { return !m_rx.empty(); }

private:
    void write(std::string text);

    std::string m_rx;
    std::uint64_t m_dropped = 0;
};

} // namespace sim
