// kv4627s-sim: a simulated KV4627S temperature/humidity sensor on a pseudo-terminal, for
// technicians without hardware and for the tool's tests.

#ifndef __linux__
#error "kv4627s-sim needs Linux: it serves the sensor on a pseudo-terminal made with openpty()"
#endif

#include "sim/rtu.h"
#include "sim/sensor.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

using sim::Bytes;

constexpr const char* kUsage =
    R"(Usage: kv4627s-sim [options]

Simulates a KV4627S temperature/humidity sensor speaking Modbus RTU. By default it creates a
pseudo-terminal and prints the path of its slave side as the first line on stdout; open that
path as the serial port.

Options:
  --address N       bus address of the sensor, 1..247 (default 1); it also answers 250
  --device PATH     serve on this existing serial device instead of a new pseudo-terminal
  --link PATH       also create a symbolic link PATH to the port (removed on exit)
  --steady          keep temperature and humidity fixed (no drift), for repeatable replies
  --temp C          raw temperature in degrees Celsius (default 25.00)
  --hum P           raw relative humidity in percent (default 60.00)
  --turnaround MS   pause between the end of a request and the reply (default 2 ms)
  --no-pacing       write each reply in one go after the turnaround, not at the line's speed
  --timestamps      log each "tx" line once the reply has gone, ending in " t=NS": the
                    CLOCK_MONOTONIC time in ns at which its last byte was written
  --fault KIND      fault applied to every reply (as the fault command, e.g. "late 200")
  --seed N          seed for the random bytes of noise and flood
  --help            show this text

Registers (function 3): 0 temperature x100, 1 humidity x100 (both calibrated: raw + offset),
2 temperature offset x100, 3 humidity offset x100 (signed), 4 baud rate. At address 250
register 0 reads as the sensor's address. Function 6 writes 0A00 and 0A02 (offsets), 0A04
(baud rate: 2400, 4800, 9600 or 19200) and 0B00 (address, 1..247). Bad register ranges or
values get a Modbus exception reply; other function codes with a known frame length get
exception 01; requests for other addresses and broadcasts get no reply.

Replies are paced like an RS-485 line: 10 bits per byte at the baud rate the port is set to
(read from the terminal settings for every reply; 9600 when unknown).

Commands on stdin, one per line, each acknowledged with a line "ok ..." (or "error ...")
on stdout:
  fault none|silent|late MS|bad-crc|noise N|echo|truncate N
                    silent: no reply; late: reply MS after the request; bad-crc: both CRC
                    bytes inverted; noise: N random bytes before the reply; echo: the
                    request comes back instead of the reply; truncate: only the first N
                    bytes of the reply
  vanish            close the port (as if the cable were pulled) and remove the link; the
                    simulator keeps running for further commands until quit or a signal
  flood BYTES       write that many random bytes at once, without pacing
  send HEX...       write these bytes now, e.g. "send 01 03 02 00 01 79 84"
  set temp C | set hum P | set address N
  status            print the address and registers 0..4
  quit              exit

Log: every received burst ("rx 01 03 ...") and every reply ("tx ...") goes to stderr.
SIGTERM and SIGINT end the simulator cleanly.
)";

volatile std::sig_atomic_t g_stop = 0;

extern "C" void onStopSignal(int) {
    g_stop = 1;
}

std::int64_t nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

timespec toTimespec(std::int64_t ns) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    return ts;
}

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

int baudFromSpeed(speed_t speed) {
    switch (speed) {
    case B300:
        return 300;
    case B600:
        return 600;
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    default:
        return 0;
    }
}

speed_t speedFromBaud(int baud) {
    switch (baud) {
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 19200:
        return B19200;
    default:
        return B9600;
    }
}

bool parseLong(const std::string& text, long min, long max, long& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    value = v;
    return true;
}

bool parseDouble(const std::string& text, double min, double max, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !(v >= min && v <= max))
        return false;
    value = v;
    return true;
}

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

struct Fault {
    enum Kind { None, Silent, Late, BadCrc, Noise, Echo, Truncate } kind = None;
    long amount = 0;

    std::string describe() const {
        switch (kind) {
        case None:
            return "none";
        case Silent:
            return "silent";
        case Late:
            return "late " + std::to_string(amount);
        case BadCrc:
            return "bad-crc";
        case Noise:
            return "noise " + std::to_string(amount);
        case Echo:
            return "echo";
        case Truncate:
            return "truncate " + std::to_string(amount);
        }
        return "none";
    }
};

// words[0] is the fault kind, words[1] its number where it takes one.
std::optional<Fault> parseFault(const std::vector<std::string>& words, std::string& error) {
    Fault fault;
    const std::string kind = words.empty() ? std::string() : words[0];
    long limit = 0;
    if (kind == "none")
        fault.kind = Fault::None;
    else if (kind == "silent")
        fault.kind = Fault::Silent;
    else if (kind == "bad-crc")
        fault.kind = Fault::BadCrc;
    else if (kind == "echo")
        fault.kind = Fault::Echo;
    else if (kind == "late") {
        fault.kind = Fault::Late;
        limit = 600000;
    } else if (kind == "noise") {
        fault.kind = Fault::Noise;
        limit = 4096;
    } else if (kind == "truncate") {
        fault.kind = Fault::Truncate;
        limit = 4096;
    } else {
        error = "unknown fault '" + kind +
                "' (none, silent, late MS, bad-crc, noise N, echo, truncate N)";
        return std::nullopt;
    }
    const std::size_t wanted = limit > 0 ? 2 : 1;
    if (words.size() != wanted || (limit > 0 && !parseLong(words[1], 0, limit, fault.amount))) {
        error = limit > 0 ? "fault " + kind + " needs a number from 0 to " + std::to_string(limit)
                          : "fault " + kind + " takes no number";
        return std::nullopt;
    }
    return fault;
}

struct Options {
    long address = 1;
    std::string device;
    std::string link;
    bool steady = false;
    double temperature = 25.0;
    double humidity = 60.0;
    double turnaroundMs = 2.0;
    bool pacing = true;
    bool timestamps = false;
    Fault fault;
    std::optional<unsigned long> seed;
};

class Simulator {
public:
    explicit Simulator(const Options& options);
    int run();

private:
    struct Outgoing {
        Bytes data;
        std::int64_t start = 0; // when the first byte may go out
        bool paced = true;
        bool flood = false;
        std::size_t sent = 0;
        bool logged = false;
        std::string lateLog; // with --timestamps: the tx line, logged after the last byte
    };

    bool openLine();
    void closeLine();
    int lineBaud() const;
    std::int64_t byteNs() const { return 10'000'000'000 / lineBaud(); }
    std::int64_t frameGapNs() const;

    void readLine(std::int64_t now);
    void onFrame(const Bytes& request, std::int64_t arrival);
    void serviceTx();
    void flushRxLog();
    void onCommandLine(const std::string& line);
    void readCommands();
    void log(std::string line);

    Options m_options;
    sim::Sensor m_sensor;
    sim::RtuFramer m_framer;
    Fault m_fault;
    std::mt19937 m_random;
    std::int64_t m_startNs = 0;

    int m_fd = -1;        // the line: the pty master, or the device
    int m_keepSlave = -1; // our own slave fd keeps the pty alive while the tool reopens it
    std::string m_portPath;
    bool m_linkMade = false;
    std::int64_t m_lineRestUntil = 0; // after a read error, before the line is tried again

    std::deque<Outgoing> m_tx;
    bool m_waitWritable = false;
    std::int64_t m_lastRx = 0;
    std::string m_rxLog;

    std::uint64_t m_droppedLogLines = 0;

    bool m_stdinOpen = true;
    std::string m_stdinBuffer;
    bool m_quit = false;
};

Simulator::Simulator(const Options& options)
    : m_options(options), m_fault(options.fault),
      m_random(options.seed ? static_cast<std::mt19937::result_type>(*options.seed)
                            : std::random_device{}()) {
    m_sensor.setAddress(static_cast<std::uint8_t>(options.address));
    m_sensor.setSteady(options.steady);
    m_sensor.setTemperature(options.temperature);
    m_sensor.setHumidity(options.humidity);
}

// The log must never hold up a reply: when whoever reads stderr falls behind, lines are
// dropped (and counted) instead of blocking the sensor.
void Simulator::log(std::string line) {
    pollfd out{STDERR_FILENO, POLLOUT, 0};
    if (poll(&out, 1, 0) != 1 || !(out.revents & POLLOUT)) {
        ++m_droppedLogLines;
        return;
    }
    if (m_droppedLogLines > 0) {
        line =
            "-- " + std::to_string(m_droppedLogLines) + " log lines dropped (stderr full)\n" + line;
        m_droppedLogLines = 0;
    }
    line += '\n';
    writeAll(STDERR_FILENO, line);
}

bool Simulator::openLine() {
    if (m_options.device.empty()) {
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            std::fprintf(stderr, "kv4627s-sim: cannot create a pseudo-terminal: %s\n",
                         std::strerror(errno));
            return false;
        }
        // Raw, so the pty never echoes a request back before the tool has opened the port.
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(slave, TCSANOW, &tio);
        const char* name = ttyname(slave);
        m_portPath = name ? name : "";
        m_fd = master;
        m_keepSlave = slave;
        fcntl(m_keepSlave, F_SETFD, FD_CLOEXEC);
    } else {
        m_fd = ::open(m_options.device.c_str(), O_RDWR | O_NOCTTY);
        if (m_fd < 0) {
            std::fprintf(stderr, "kv4627s-sim: cannot open %s: %s\n", m_options.device.c_str(),
                         std::strerror(errno));
            return false;
        }
        m_portPath = m_options.device;
        termios tio{};
        if (tcgetattr(m_fd, &tio) == 0) {
            // A real line runs at the sensor's own baud rate, 8N1.
            cfmakeraw(&tio);
            tio.c_cflag |= CLOCAL | CREAD;
            cfsetispeed(&tio, speedFromBaud(m_sensor.baudRate()));
            cfsetospeed(&tio, speedFromBaud(m_sensor.baudRate()));
            tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    fcntl(m_fd, F_SETFD, FD_CLOEXEC);

    if (!m_options.link.empty()) {
        struct stat st {};
        if (lstat(m_options.link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(m_options.link.c_str()); // a stale link of an earlier run
        if (symlink(m_portPath.c_str(), m_options.link.c_str()) != 0) {
            std::fprintf(stderr, "kv4627s-sim: cannot create link %s: %s\n", m_options.link.c_str(),
                         std::strerror(errno));
            closeLine();
            return false;
        }
        m_linkMade = true;
    }
    return true;
}

void Simulator::closeLine() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_keepSlave >= 0)
        ::close(m_keepSlave);
    m_fd = -1;
    m_keepSlave = -1;
    m_tx.clear();
    m_waitWritable = false;
    if (m_linkMade) {
        // Only remove the link if it is still ours.
        char target[4096];
        const ssize_t n = readlink(m_options.link.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == m_portPath)
            ::unlink(m_options.link.c_str());
        m_linkMade = false;
    }
}

int Simulator::lineBaud() const {
    const int fd = m_keepSlave >= 0 ? m_keepSlave : m_fd;
    termios tio{};
    if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
        const int baud = baudFromSpeed(cfgetospeed(&tio));
        if (baud > 0)
            return baud;
    }
    return 9600;
}

std::int64_t Simulator::frameGapNs() const {
    // 3.5 character times, but never below a few ms: a loaded machine may split a burst.
    return std::max<std::int64_t>(35 * byteNs() / 10, 5'000'000);
}

void Simulator::flushRxLog() {
    if (m_rxLog.empty())
        return;
    log("rx" + m_rxLog);
    m_rxLog.clear();
}

void Simulator::readLine(std::int64_t now) {
    std::uint8_t buffer[4096];
    std::vector<Bytes> frames;
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n > 0) {
            // At most 64 bytes a line: a short line goes into a pipe whole or not at all.
            for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
                if (m_rxLog.size() >= 3 * 64)
                    flushRxLog();
                const std::size_t piece = std::min<std::size_t>(static_cast<std::size_t>(n) - at,
                                                                64 - m_rxLog.size() / 3);
                appendHex(m_rxLog, buffer + at, piece);
                at += piece;
            }
            m_framer.feed({buffer, static_cast<std::size_t>(n)}, frames);
            m_lastRx = now;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // EIO or end of file: the other side is closed for now (a device unplugged, or a pty
        // with no slave open). Try again a little later instead of spinning.
        m_lineRestUntil = now + 100'000'000;
        break;
    }
    for (const Bytes& frame : frames)
        onFrame(frame, now);
}

void Simulator::onFrame(const Bytes& request, std::int64_t arrival) {
    flushRxLog();
    const double seconds = static_cast<double>(arrival - m_startNs) / 1e9;
    std::optional<Bytes> reply = m_sensor.handle(request, seconds);
    if (!reply)
        return;

    Outgoing out;
    out.paced = m_options.pacing;
    out.start = arrival + static_cast<std::int64_t>(m_options.turnaroundMs * 1e6);
    switch (m_fault.kind) {
    case Fault::None:
        break;
    case Fault::Silent:
        log("-- fault silent: no reply");
        return;
    case Fault::Late:
        out.start = arrival + m_fault.amount * 1'000'000;
        break;
    case Fault::BadCrc:
        reply->at(reply->size() - 1) ^= 0xFF;
        reply->at(reply->size() - 2) ^= 0xFF;
        break;
    case Fault::Noise: {
        Bytes noisy(static_cast<std::size_t>(m_fault.amount));
        for (auto& b : noisy)
            b = static_cast<std::uint8_t>(m_random() & 0xFF);
        reply->insert(reply->begin(), noisy.begin(), noisy.end());
        break;
    }
    case Fault::Echo:
        *reply = request;
        break;
    case Fault::Truncate:
        reply->resize(std::min(reply->size(), static_cast<std::size_t>(m_fault.amount)));
        break;
    }
    if (reply->empty()) {
        log("-- fault truncate 0: no reply");
        return;
    }
    out.data = std::move(*reply);
    m_tx.push_back(std::move(out));
}

void Simulator::serviceTx() {
    while (!m_tx.empty() && m_fd >= 0) {
        Outgoing& out = m_tx.front();
        const std::int64_t now = nowNs();
        if (now < out.start)
            return;
        if (!out.logged) {
            flushRxLog();
            std::string line;
            if (out.flood) {
                line = "tx flood of " + std::to_string(out.data.size()) + " random bytes";
            } else {
                // Long noise bursts are shortened: a log line must stay small to stay cheap.
                line = "tx";
                appendHex(line, out.data.data(), std::min<std::size_t>(out.data.size(), 64));
                if (out.data.size() > 64)
                    line += " ... (" + std::to_string(out.data.size()) + " bytes)";
            }
            if (m_options.timestamps)
                out.lateLog = std::move(line);
            else
                log(line);
            out.logged = true;
        }
        if (out.paced) {
            // Like a UART: byte k has left the wire (k + 1) character times after the start.
            const std::int64_t perByte = byteNs();
            while (out.sent < out.data.size()) {
                const timespec due =
                    toTimespec(out.start + static_cast<std::int64_t>(out.sent + 1) * perByte);
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
                }
                const ssize_t n = ::write(m_fd, &out.data[out.sent], 1);
                if (n == 1) {
                    ++out.sent;
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                    // The reader is not keeping up: send the rest when there is room.
                    out.paced = false;
                    m_waitWritable = true;
                    return;
                }
                log(std::string("-- write failed: ") + std::strerror(errno));
                out.sent = out.data.size();
            }
        } else {
            while (out.sent < out.data.size()) {
                const ssize_t n = ::write(m_fd, &out.data[out.sent], out.data.size() - out.sent);
                if (n > 0) {
                    out.sent += static_cast<std::size_t>(n);
                    continue;
                }
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0 && errno == EAGAIN) {
                    m_waitWritable = true;
                    return;
                }
                log(std::string("-- write failed: ") + std::strerror(errno));
                out.sent = out.data.size();
            }
        }
        // Taken right after the last write, so a reader can time its own reaction to the reply.
        if (!out.lateLog.empty())
            log(out.lateLog + " t=" + std::to_string(nowNs()));
        m_tx.pop_front();
    }
    m_waitWritable = false;
}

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
        m_fault = *fault;
        say("ok fault " + m_fault.describe());
    } else if (command == "vanish") {
        closeLine();
        say("ok vanish");
    } else if (command == "flood" || command == "send") {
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
            std::string digits;
            for (const std::string& w : words)
                digits += w;
            if (digits.empty() || digits.size() % 2 != 0 ||
                digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                say("error send needs hexadecimal bytes, e.g. send 01 03 02 00 01 79 84");
                return;
            }
            for (std::size_t i = 0; i < digits.size(); i += 2)
                data.push_back(
                    static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
        }
        if (m_fd < 0) {
            say("error the port is closed (vanished)");
            return;
        }
        Outgoing out;
        out.data = std::move(data);
        out.start = nowNs();
        out.paced = false;
        out.flood = command == "flood";
        const std::size_t size = out.data.size();
        m_tx.push_back(std::move(out));
        say("ok " + command + " " + std::to_string(size));
    } else if (command == "set") {
        double value = 0;
        long address = 0;
        if (words.size() == 2 && words[0] == "temp" && parseDouble(words[1], -100, 200, value)) {
            m_sensor.setTemperature(value);
        } else if (words.size() == 2 && words[0] == "hum" && parseDouble(words[1], 0, 100, value)) {
            m_sensor.setHumidity(value);
        } else if (words.size() == 2 && words[0] == "address" &&
                   parseLong(words[1], 1, 247, address)) {
            m_sensor.setAddress(static_cast<std::uint8_t>(address));
        } else {
            say("error set temp C (-100..200) | set hum P (0..100) | set address N (1..247)");
            return;
        }
        say("ok set " + words[0] + " " + words[1]);
    } else if (command == "status") {
        const double seconds = static_cast<double>(nowNs() - m_startNs) / 1e9;
        std::string text = "ok status address " + std::to_string(m_sensor.address()) + " registers";
        for (int i = 0; i < sim::Sensor::kRegisterCount; ++i)
            text += " " + std::to_string(m_sensor.registerValue(i, seconds));
        text += " fault " + m_fault.describe();
        say(text);
    } else if (command == "quit") {
        say("ok quit");
        m_quit = true;
    } else {
        say("error unknown command '" + command + "' (see --help)");
    }
}

void Simulator::readCommands() {
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    if (n <= 0) {
        // No more commands; the sensor goes on serving the line.
        m_stdinOpen = false;
        return;
    }
    m_stdinBuffer.append(buffer, static_cast<std::size_t>(n));
    std::size_t end;
    while ((end = m_stdinBuffer.find('\n')) != std::string::npos && !m_quit) {
        std::string line = m_stdinBuffer.substr(0, end);
        m_stdinBuffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        onCommandLine(line);
    }
    if (m_stdinBuffer.size() > 65536)
        m_stdinBuffer.clear(); // no line of ours is that long
}

int Simulator::run() {
    if (!openLine())
        return 1;
    m_startNs = nowNs();
    say(m_portPath);
    log("kv4627s-sim: sensor at address " + std::to_string(m_sensor.address()) + " on " +
        m_portPath + (m_options.link.empty() ? "" : " (link " + m_options.link + ")") + ", fault " +
        m_fault.describe());

    sigset_t unblocked;
    sigemptyset(&unblocked);

    while (!g_stop && !m_quit) {
        std::int64_t now = nowNs();
        std::int64_t wake = now + 1'000'000'000;
        if (!m_tx.empty() && !m_waitWritable)
            wake = std::min(wake, m_tx.front().start);
        if (m_framer.pending() || !m_rxLog.empty())
            wake = std::min(wake, m_lastRx + frameGapNs());
        const bool lineResting = now < m_lineRestUntil;
        if (lineResting)
            wake = std::min(wake, m_lineRestUntil);

        pollfd fds[2];
        nfds_t count = 0;
        int lineIndex = -1;
        int stdinIndex = -1;
        if (m_fd >= 0 && !lineResting) {
            lineIndex = static_cast<int>(count);
            fds[count++] = {m_fd, static_cast<short>(POLLIN | (m_waitWritable ? POLLOUT : 0)), 0};
        }
        if (m_stdinOpen) {
            stdinIndex = static_cast<int>(count);
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        const timespec timeout = toTimespec(std::max<std::int64_t>(wake - now, 0));
        // Stop signals are only let through while waiting here, so none can cut a reply short.
        const int ready = ppoll(fds, count, &timeout, &unblocked);
        if (ready < 0 && errno != EINTR) {
            log(std::string("kv4627s-sim: poll failed: ") + std::strerror(errno));
            break;
        }
        now = nowNs();
        if (ready > 0 && lineIndex >= 0) {
            const short events = fds[lineIndex].revents;
            if (events & (POLLIN | POLLHUP | POLLERR))
                readLine(now);
            if (events & POLLOUT)
                m_waitWritable = false;
        }
        if (ready > 0 && stdinIndex >= 0 &&
            (fds[stdinIndex].revents & (POLLIN | POLLHUP | POLLERR)))
            readCommands();
        if ((m_framer.pending() || !m_rxLog.empty()) && now >= m_lastRx + frameGapNs()) {
            std::vector<Bytes> frames;
            m_framer.silence(frames);
            for (const Bytes& frame : frames)
                onFrame(frame, now);
            flushRxLog();
        }
        if (!m_waitWritable)
            serviceTx();
    }
    flushRxLog();
    closeLine();
    log(std::string("kv4627s-sim: stopped") + (g_stop ? " by signal" : ""));
    return 0;
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "kv4627s-sim: %s\nTry --help.\n", message.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--steady") {
            options.steady = true;
        } else if (arg == "--timestamps") {
            options.timestamps = true;
        } else if (arg == "--no-pacing") {
            options.pacing = false;
        } else if (arg == "--address") {
            if (!value(text) || !parseLong(text, 1, 247, options.address))
                return usageError("--address needs a number from 1 to 247");
        } else if (arg == "--device") {
            if (!value(options.device) || options.device.empty())
                return usageError("--device needs a path");
        } else if (arg == "--link") {
            if (!value(options.link) || options.link.empty())
                return usageError("--link needs a path");
        } else if (arg == "--temp") {
            if (!value(text) || !parseDouble(text, -100, 200, options.temperature))
                return usageError("--temp needs degrees Celsius from -100 to 200");
        } else if (arg == "--hum") {
            if (!value(text) || !parseDouble(text, 0, 100, options.humidity))
                return usageError("--hum needs a relative humidity from 0 to 100");
        } else if (arg == "--turnaround") {
            if (!value(text) || !parseDouble(text, 0, 10000, options.turnaroundMs))
                return usageError("--turnaround needs milliseconds from 0 to 10000");
        } else if (arg == "--seed") {
            long seed = 0;
            if (!value(text) || !parseLong(text, 0, 4294967295L, seed))
                return usageError("--seed needs a number from 0 to 4294967295");
            options.seed = static_cast<unsigned long>(seed);
        } else if (arg == "--fault") {
            if (!value(text))
                return usageError(
                    "--fault needs a kind, e.g. --fault bad-crc or --fault \"late 200\"");
            std::replace(text.begin(), text.end(), '=', ' ');
            std::replace(text.begin(), text.end(), ':', ' ');
            std::string error;
            const std::optional<Fault> fault = parseFault(splitWords(text), error);
            if (!fault)
                return usageError(error);
            options.fault = *fault;
        } else {
            return usageError("unknown option '" + arg + "'");
        }
    }

    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);

    Simulator simulator(options);
    return simulator.run();
}
