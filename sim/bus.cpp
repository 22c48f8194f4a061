#include "sim/bus.h"

#include "sim/wrongrate.h"

#include <algorithm>

namespace sim {

std::string Bus::name(const Sensor& sensor) const {
    return m_sensors.size() == 1 ? "the sensor"
                                 : "the sensor at " + std::to_string(sensor.address());
}

Bus::Answer Bus::answer(const Bytes& request, double seconds, int lineBaud, bool garble) {
    Answer answer;
    std::vector<Bytes> replies;
    for (Sensor& sensor : m_sensors) {
        if (sensor.servesAt(lineBaud)) {
            const int baudBefore = sensor.baudRate();
            const bool fixedBefore = sensor.rateFixed();
            if (std::optional<Bytes> reply = sensor.handle(request, seconds))
                replies.push_back(std::move(*reply));
            if (sensor.rateFixed() && (!fixedBefore || sensor.baudRate() != baudBefore))
                answer.newBaud = sensor.baudRate();
            continue;
        }
        // On a real line the request arrives as framing errors: nothing the sensor can read.
        answer.notes.push_back("-- request at " + std::to_string(lineBaud) + " baud, " +
                               name(sensor) + " serves at " + std::to_string(sensor.baudRate()) +
                               (garble ? ": its reply as read at the wrong rate" : ": no reply"));
        if (!garble)
            continue;
        // What the port would make of the sensor's answer at the sensor's own rate; the sensor
        // itself takes nothing from a request it could not read.
        Sensor deaf = sensor;
        if (std::optional<Bytes> reply = deaf.handle(request, seconds))
            replies.push_back(readAtWrongRate(*reply, sensor.baudRate(), lineBaud));
    }
    if (replies.size() == 1) {
        answer.reply = std::move(replies.front());
    } else if (replies.size() > 1) {
        answer.notes.push_back("-- " + std::to_string(replies.size()) +
                               " sensors answer at once: the replies collide");
        answer.reply = collide(replies);
    }
    return answer;
}

Bytes collide(const std::vector<Bytes>& replies) {
    Bytes line;
    for (const Bytes& reply : replies) {
        if (line.size() < reply.size())
            line.resize(reply.size(), 0xFF); // an idle line is high
        for (std::size_t i = 0; i < reply.size(); ++i)
            line[i] &= reply[i];
    }
    // Identical replies (two sensors given one address) or a lucky mix would check out; real
    // drivers never start in the same instant, so the frame is spoiled as the line would.
    if (crcMatches(line))
        line.back() ^= 0x01;
    return line;
}

} // namespace sim
