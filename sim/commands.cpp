// The command language on stdin: one command a line, each answered with "ok ..." or
// "error ..." on stdout (the list is in the help text).

#include "sim/clock.h"
#include "sim/simulator.h"
#include "sim/words.h"

#include <cerrno>
#include <cstdio>

#include <unistd.h>

namespace sim {

namespace {

// Formats through a fixed buffer; snprintf cuts longer text to 31 characters and always ends it
// with a null. With "%.2f", 0.3 comes out as "0.30".
std::string number(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

// Does one read per call and keeps an unfinished line in m_stdinBuffer. "sta" in one read and
// "tus\n" in the next therefore run as a single "status".
void Simulator::readCommands() {
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Nothing to read just now or an interrupting signal is not the end of input, so m_stdinOpen
    // stays true and a later call tries again.
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // Zero is end of file, a negative count any other read error. A last line without a newline
    // stays in the buffer and is not run.
    if (n <= 0) {
        // No more commands; the sensor goes on serving the line.
        m_stdinOpen = false;
        return;
    }
    m_stdinBuffer.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    // A single read can bring several commands, so this runs until no whole line is left. m_quit
    // is tested each time round, so lines that follow "quit" are not carried out.
    while ((end = m_stdinBuffer.find('\n')) != std::string::npos && !m_quit) {
        std::string line = m_stdinBuffer.substr(0, end);
        m_stdinBuffer.erase(0, end + 1);
        // Input with CRLF line ends leaves a carriage return here, which would otherwise cling to
        // the last word.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        onCommandLine(line);
    }
    if (m_stdinBuffer.size() > 65536)
        m_stdinBuffer.clear(); // no line of ours is that long
}

// Dispatches on the first word and passes on the rest. A blank line gets no answer; for any other
// line the answer comes from here or from the helper called.
void Simulator::onCommandLine(const std::string& line) {
    std::vector<std::string> words = splitWords(line);
    if (words.empty())
        return;
    const std::string command = words[0];
    words.erase(words.begin());

    if (command == "fault") {
        std::string error;
        const std::optional<Fault> fault = parseFault(words, error);
        if (!fault) {
            say("error " + error);
            return;
        }
        // Assigned only once parsing has succeeded, so a mistyped fault command leaves the earlier
        // fault in force.
        m_fault = *fault;
        say("ok fault " + m_fault.describe());
    } else if (command == "delivery") {
        const std::optional<Delivery> delivery =
            words.size() == 1 ? parseDelivery(words[0]) : std::nullopt;
        if (!delivery) {
            say("error delivery needs byte, fifo, usb1 or usb16");
            return;
        }
        m_tx.setDelivery(*delivery);
        say("ok delivery " + deliveryName(*delivery));
    } else if (command == "vanish") {
        closeLine();
        say("ok vanish");
    } else if (command == "return") {
        // The order matters: openLine is reached only when there are no stray arguments and the
        // line is closed, so a device still open is never opened a second time.
        if (!words.empty()) {
            say("error return takes no arguments");
        } else if (m_line.isOpen()) {
            say("error the device has not vanished");
        } else if (!openLine()) {
            say("error the line could not be opened again (see stderr)");
        } else {
            m_log.line("kv4627s-sim: back on " + m_line.path());
            say("ok return " + m_line.path());
        }
    } else if (command == "flood" || command == "send") {
        sendCommand(command, words);
    } else if (command == "set") {
        setCommand(words);
    } else if (command == "status") {
        statusCommand(words);
    } else if (command == "quit") {
        say("ok quit");
        m_quit = true;
    } else {
        say("error unknown command '" + command + "' (see --help)");
    }
}

// "flood N" (random bytes) and "send HEX..." (given bytes): written at once, without pacing.
void Simulator::sendCommand(const std::string& command, const std::vector<std::string>& words) {
    // The bytes are built before the port is checked. A flood refused because the port is closed
    // has still drawn its bytes from m_random, so later random bytes differ from a run without it.
    Bytes data;
    if (command == "flood") {
        long count = 0;
        if (words.size() != 1 || !parseLong(words[0], 1, 10'000'000, count)) {
            say("error flood needs a byte count from 1 to 10000000");
            return;
        }
        data.resize(static_cast<std::size_t>(count));
        for (auto& b : data)
            b = static_cast<std::uint8_t>(m_random() & 0xFF);
    } else {
        // The words are joined before being cut into pairs, so "send 0103 02" and "send 01 03 02"
        // give the same three bytes.
        std::string digits;
        for (const std::string& w : words)
            digits += w;
        // Everything is checked before conversion: std::stoul throws when it finds no digits, and
        // an odd count would leave a lone digit as the last byte.
        if (digits.empty() || digits.size() % 2 != 0 ||
            digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
            say("error send needs hexadecimal bytes, e.g. send 01 03 02 00 01 79 84");
            return;
        }
        for (std::size_t i = 0; i < digits.size(); i += 2)
            data.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    }
    if (!m_line.isOpen()) {
        say("error the port is closed (vanished)");
        return;
    }
    Transmitter::Outgoing out;
    out.data = std::move(data);
    out.start = nowNs();
    out.paced = false;
    out.flood = command == "flood";
    // Taken before the push, because out is moved from there and its data can no longer be relied
    // on for the count in the answer.
    const std::size_t size = out.data.size();
    m_tx.push(std::move(out));
    say("ok " + command + " " + std::to_string(size));
}

// "... at A" at the end of a command picks the sensors at address A (one, unless a write gave
// two the same address); without it the command is for every sensor on the line.
std::optional<std::vector<Sensor*>> Simulator::pickSensors(std::vector<std::string>& words) {
    // Strips the "at A" it understood from words, so callers test only their own arguments: "temp
    // 21.5 at 3" becomes "temp 21.5". On failure it has already printed the error, and callers
    // just return. The pointers refer to the bus's own sensors and hold only while that vector is
    // not resized.
    std::vector<Sensor*> picked;
    long address = 0;
    const bool named = words.size() >= 2 && words[words.size() - 2] == "at";
    // On success this fills address, which the loop below compares only when named is true.
    if (named && !parseLong(words.back(), 1, 247, address)) {
        say("error 'at' needs a sensor's address, 1..247");
        return std::nullopt;
    }
    for (Sensor& sensor : m_bus.sensors())
        if (!named || sensor.address() == address)
            picked.push_back(&sensor);
    if (picked.empty()) {
        say("error no sensor at address " + words.back());
        return std::nullopt;
    }
    if (named)
        words.resize(words.size() - 2);
    return picked;
}

void Simulator::statusCommand(std::vector<std::string> words) {
    const std::optional<std::vector<Sensor*>> sensors = pickSensors(words);
    if (!sensors)
        return;
    // Whatever is left after pickSensors has removed "at A" is an unwanted argument.
    if (!words.empty()) {
        say("error status takes no arguments but 'at A'");
        return;
    }
    // Time since the start in seconds, taken once so that every sensor in the answer is read at
    // the same moment.
    const double seconds = static_cast<double>(nowNs() - m_startNs) / 1e9;
    std::string text = "ok status";
    for (const Sensor* sensor : *sensors) {
        text += " address " + std::to_string(sensor->address()) + " registers";
        for (int i = 0; i < Sensor::kRegisterCount; ++i)
            text += ' ' + std::to_string(sensor->registerValue(i, seconds));
        // The spread a batch was given, where there is any, so a run can be checked against it.
        if (sensor->biasTemperature() != 0)
            text += " bias-temp " + number("%.2f", sensor->biasTemperature());
        if (sensor->biasHumidity() != 0)
            text += " bias-hum " + number("%.2f", sensor->biasHumidity());
        // "%g" drops trailing zeros, so a time constant of 20 prints as "20".
        if (sensor->settling() != 0)
            text += " tau " + number("%g", sensor->settling());
    }
    // The fault belongs to the whole line and not to one sensor, so it is printed once, after the
    // last sensor.
    text += " fault " + m_fault.describe();
    say(text);
}

void Simulator::setCommand(std::vector<std::string> words) {
    // Built before pickSensors shortens words, so the final "ok" line still carries the "at A"
    // part.
    const std::string command = "set " + joinWords(words);
    const std::optional<std::vector<Sensor*>> sensors = pickSensors(words);
    if (!sensors)
        return;
    double value = 0;
    long address = 0;
    const double seconds = static_cast<double>(nowNs() - m_startNs) / 1e9;
    // The range check is part of the condition. "temp 500" fails it, matches no later branch
    // either and ends in the usage error, with no sensor changed.
    if (words.size() == 2 && words[0] == "temp" && parseDouble(words[1], -100, 200, value)) {
        for (Sensor* sensor : *sensors)
            sensor->moveTemperature(value, seconds);
    } else if (words.size() == 2 && words[0] == "hum" && parseDouble(words[1], 0, 100, value)) {
        for (Sensor* sensor : *sensors)
            sensor->moveHumidity(value, seconds);
    } else if (words.size() == 2 && words[0] == "address" && parseLong(words[1], 1, 247, address)) {
        // Counts the sensors picked, not those on the line: a lone sensor needs no "at", while two
        // that share address A are refused even with "at A".
        if (sensors->size() > 1) {
            say("error several sensors would share address " + words[1] +
                ": say which with 'set address N at A'");
            return;
        }
        // parseLong has limited the value to 1..247, so the cast to one byte loses nothing.
        sensors->front()->setAddress(static_cast<std::uint8_t>(address));
    } else if (words.size() == 2 && words[0] == "keep-offsets" &&
               (words[1] == "on" || words[1] == "off")) {
        for (Sensor* sensor : *sensors)
            sensor->setKeepOffsets(words[1] == "on");
    } else {
        say("error set temp C (-100..200) | set hum P (0..100) | set address N (1..247) | set "
            "keep-offsets on|off, each for one sensor with 'at A'");
        return;
    }
    say("ok " + command);
}

} // namespace sim
