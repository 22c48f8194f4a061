#pragma once

#include "sim/rtu.h"
#include "sim/sensor.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

// One or more sensors on one RS-485 line. Every sensor hears every request; what reaches the
// port is the one reply, or when several answer (the query address 250, a write to 250, two
// sensors with one address) each reply after its sensor's turnaround, and where replies would
// be on the wire at the same time, their collision.
class Bus {
public:
    struct Reply {
        Bytes bytes;
        double turnaroundMs = 0; // from the end of the request to the first byte
    };
    struct Answer {
        std::vector<Reply> replies;     // in the order they start, none overlapping
        std::vector<std::string> notes; // for the log
        std::optional<int> newBaud;     // the rate a sensor has just taken
    };

    explicit Bus(std::vector<Sensor> sensors) : m_sensors(std::move(sensors)) {}

    std::vector<Sensor>& sensors() { return m_sensors; }
    const std::vector<Sensor>& sensors() const { return m_sensors; }
    // The rate to open a device at: the first sensor's.
    int baudRate() const { return m_sensors.front().baudRate(); }

    // A sensor that does not serve at lineBaud cannot read the request; with garble the port
    // gets its reply as read at the wrong rate, otherwise nothing from it.
    Answer answer(const Bytes& request, double seconds, int lineBaud, bool garble);

private:
    std::string name(const Sensor& sensor) const;

    std::vector<Sensor> m_sensors;
};

// Replies sent at once on a wired bus: a low (0) bit from any driver wins, so the port reads
// the bitwise AND, as long as the longest. The result is one frame whose CRC fails.
Bytes collide(const std::vector<Bytes>& replies);

// Replies that start apart: each that begins before the one ahead of it has left the wire
// (10 bits a byte at lineBaud) collides with it, shifted by the bytes it starts later.
std::vector<Bus::Reply> mergeOverlapping(std::vector<Bus::Reply> replies, int lineBaud);

} // namespace sim
