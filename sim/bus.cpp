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
    std::vector<Reply> replies;
    for (Sensor& sensor : m_sensors) {
        if (sensor.servesAt(lineBaud)) {
            const int baudBefore = sensor.baudRate();
            const bool fixedBefore = sensor.rateFixed();
            if (std::optional<Bytes> reply = sensor.handle(request, seconds))
                replies.push_back({std::move(*reply), sensor.turnaroundMs()});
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
            replies.push_back(
                {readAtWrongRate(*reply, sensor.baudRate(), lineBaud), sensor.turnaroundMs()});
    }
    const std::size_t answering = replies.size();
    answer.replies = mergeOverlapping(std::move(replies), lineBaud);
    if (answering > 1 && answer.replies.size() == 1)
        answer.notes.push_back("-- " + std::to_string(answering) +
                               " sensors answer at once: the replies collide");
    else if (answer.replies.size() < answering)
        answer.notes.push_back("-- " + std::to_string(answering) +
                               " sensors answer, some at once: their replies collide");
    else if (answering > 1)
        answer.notes.push_back("-- " + std::to_string(answering) +
                               " sensors answer one after the other");
    return answer;
}

std::vector<Bus::Reply> mergeOverlapping(std::vector<Bus::Reply> replies, int lineBaud) {
    std::stable_sort(replies.begin(), replies.end(), [](const Bus::Reply& a, const Bus::Reply& b) {
        return a.turnaroundMs < b.turnaroundMs;
    });
    const double byteMs = 10'000.0 / lineBaud;
    std::vector<Bus::Reply> line;
    std::vector<std::vector<Bytes>> together; // the replies that make each one on the line
    for (Bus::Reply& reply : replies) {
        if (!line.empty()) {
            const Bus::Reply& ahead = line.back();
            const double aheadEnds =
                ahead.turnaroundMs + byteMs * static_cast<double>(ahead.bytes.size());
            if (reply.turnaroundMs < aheadEnds) {
                // Shifted by the whole bytes it starts later; an idle line is high.
                const auto shift =
                    static_cast<std::size_t>((reply.turnaroundMs - ahead.turnaroundMs) / byteMs);
                Bytes shifted(shift, 0xFF);
                shifted.insert(shifted.end(), reply.bytes.begin(), reply.bytes.end());
                together.back().push_back(std::move(shifted));
                line.back().bytes = collide(together.back());
                continue;
            }
        }
        together.push_back({reply.bytes});
        line.push_back(std::move(reply));
    }
    return line;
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
