#pragma once

#include "sim/rtu.h"
#include "sim/sensor.h"

#include <optional>
#include <string>
#include <vector>

namespace sim {

// One or more sensors on one RS-485 line. Every sensor hears every request; what reaches the
// port is the one reply, or when several answer at once (the query address 250, a write to
// 250, two sensors with one address) their collision.
class Bus {
public:
    struct Answer {
        std::optional<Bytes> reply;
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

} // namespace sim
