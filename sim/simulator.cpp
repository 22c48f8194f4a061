#include "sim/simulator.h"

#include "sim/clock.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include <poll.h>
#include <unistd.h>

namespace sim {

volatile std::sig_atomic_t g_stop = 0;

namespace {

std::vector<Sensor> makeSensors(const Options& options, std::uint64_t seed) {
    std::vector<Sensor> sensors;
    for (const std::uint8_t address : options.addresses) {
        Sensor sensor;
        sensor.setAddress(address);
        sensor.setSteady(options.steady);
        sensor.setTemperature(options.temperature);
        sensor.setHumidity(options.humidity);
        // Each sensor its own noise, all of it repeatable under --seed.
        sensor.setNoise(options.noiseTemperature, options.noiseHumidity,
                        seed << 8 | sensors.size());
        sensor.setKeepOffsets(std::find(options.keepOffsets.begin(), options.keepOffsets.end(),
                                        address) != options.keepOffsets.end());
        sensor.setRefuseOwnWrites(std::find(options.refuseOwnWrites.begin(),
                                            options.refuseOwnWrites.end(),
                                            address) != options.refuseOwnWrites.end());
        const std::size_t i = sensors.size();
        // One value given stands for every sensor.
        auto own = [i](const std::vector<double>& values) {
            return values.size() == 1 ? values.front() : values.at(i);
        };
        sensor.setTurnaroundMs(own(options.turnaroundMs));
        sensor.setSettling(own(options.tauSeconds));
        sensor.setBias(own(options.biasTemperature), own(options.biasHumidity));
        if (!options.anyRate)
            sensor.serveOnlyAt(static_cast<std::uint16_t>(options.bauds.empty() ? kFactoryBaud
                                                          : options.bauds.size() == 1
                                                              ? options.bauds.front()
                                                              : options.bauds.at(i)));
        sensors.push_back(sensor);
    }
    return sensors;
}

} // namespace

Simulator::Simulator(const Options& options)
    : m_options(options), m_seed(options.seed.value_or(std::random_device{}())),
      m_bus(makeSensors(options, m_seed)), m_fault(options.fault),
      m_random(static_cast<std::mt19937::result_type>(m_seed)), m_tx(m_log, options.timestamps) {
    m_tx.setDelivery(options.delivery);
}

std::int64_t Simulator::frameGapNs() const {
    // 3.5 character times, but never below a few ms: a loaded machine may split a burst.
    return std::max<std::int64_t>(35 * byteNs() / 10, 5'000'000);
}

bool Simulator::openLine() {
    m_framer = RtuFramer();
    m_lineRestUntil = 0;
    return m_line.open(m_options.device, m_options.link, servingBaud());
}

int Simulator::servingBaud() const {
    return m_bus.baudRate();
}

void Simulator::closeLine() {
    m_line.close();
    m_tx.clear();
}

void Simulator::readLine(std::int64_t now) {
    for (const Bytes& frame : readFrames(now))
        onFrame(frame, now);
}

// A request heard while a paced reply is on its way is answered once that reply has left the
// wire, as a sensor on a half-duplex line would; waiting for the adapter to hand over the
// reply's last bytes as well would answer it late. Its reply is queued after the one going out.
bool Simulator::takeInputWhileSending() {
    const std::int64_t now = nowNs();
    const std::int64_t arrival = std::max(now, m_tx.lineFreeAt());
    for (Bytes& frame : readFrames(now))
        m_heldFrames.emplace_back(std::move(frame), arrival);
    return now >= m_lineRestUntil;
}

std::vector<Bytes> Simulator::readFrames(std::int64_t now) {
    std::uint8_t buffer[4096];
    std::vector<Bytes> frames;
    for (;;) {
        const ssize_t n = ::read(m_line.fd(), buffer, sizeof buffer);
        if (n > 0) {
            m_log.received(buffer, static_cast<std::size_t>(n));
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
    return frames;
}

void Simulator::onFrame(const Bytes& request, std::int64_t arrival) {
    m_log.flushReceived();
    const int lineBaud = m_line.baud();
    const double seconds = static_cast<double>(arrival - m_startNs) / 1e9;
    Bus::Answer answer = m_bus.answer(request, seconds, lineBaud, m_options.garble);
    for (const std::string& note : answer.notes)
        m_log.line(note);

    std::function<void()> whenSent;
    if (answer.newBaud) {
        const int newBaud = *answer.newBaud;
        whenSent = [this, newBaud] {
            m_line.setDeviceBaud(newBaud);
            m_log.line("-- now serving at " + std::to_string(newBaud) + " baud");
        };
    }
    // The new rate holds once the last reply has gone: a broadcast write has none to wait for,
    // and a write whose reply the fault swallows was taken all the same.
    std::vector<Transmitter::Outgoing> going;
    for (Bus::Reply& reply : answer.replies) {
        Transmitter::Outgoing out;
        out.paced = m_options.pacing;
        out.baud = lineBaud; // a reply goes out at the rate its request came in
        out.start = arrival + static_cast<std::int64_t>(reply.turnaroundMs * 1e6);
        std::string note;
        if (!applyFault(m_fault, request, arrival, m_random, reply.bytes, out.start, note)) {
            m_log.line(note);
            continue;
        }
        out.data = std::move(reply.bytes);
        going.push_back(std::move(out));
    }
    if (going.empty()) {
        if (whenSent)
            whenSent();
        return;
    }
    going.back().whenSent = std::move(whenSent);
    for (Transmitter::Outgoing& out : going)
        m_tx.push(std::move(out));
}

// The line has been quiet for a frame gap: whatever the framer still holds cannot grow.
void Simulator::endOfBurst(std::int64_t now) {
    std::vector<Bytes> frames;
    m_framer.silence(frames);
    for (const Bytes& frame : frames)
        onFrame(frame, now);
    m_log.flushReceived();
}

int Simulator::run() {
    if (!openLine())
        return 1;
    m_startNs = nowNs();
    say(m_line.path());
    std::string addresses;
    for (const Sensor& sensor : m_bus.sensors())
        addresses += (addresses.empty() ? "" : ", ") + std::to_string(sensor.address());
    m_log.line(std::string("kv4627s-sim: ") +
               (m_bus.sensors().size() == 1 ? "sensor at address " : "sensors at addresses ") +
               addresses + " on " + m_line.path() +
               (m_options.link.empty() ? "" : " (link " + m_options.link + ")") + ", fault " +
               m_fault.describe() + ", delivery " + deliveryName(m_tx.delivery()));

    sigset_t unblocked;
    sigemptyset(&unblocked);

    while (!g_stop && !m_quit) {
        std::int64_t now = nowNs();
        std::int64_t wake = now + 1'000'000'000;
        if (!m_tx.idle() && !m_tx.waitingForRoom())
            wake = std::min(wake, m_tx.nextStart());
        if (m_framer.pending() || m_log.holdsReceived())
            wake = std::min(wake, m_lastRx + frameGapNs());
        const bool lineResting = now < m_lineRestUntil;
        if (lineResting)
            wake = std::min(wake, m_lineRestUntil);

        pollfd fds[2];
        nfds_t count = 0;
        int lineIndex = -1;
        int stdinIndex = -1;
        if (m_line.isOpen() && !lineResting) {
            lineIndex = static_cast<int>(count);
            fds[count++] = {m_line.fd(),
                            static_cast<short>(POLLIN | (m_tx.waitingForRoom() ? POLLOUT : 0)), 0};
        }
        if (m_stdinOpen) {
            stdinIndex = static_cast<int>(count);
            fds[count++] = {STDIN_FILENO, POLLIN, 0};
        }
        const timespec timeout = toTimespec(std::max<std::int64_t>(wake - now, 0));
        // Stop signals are only let through while waiting here, so none can cut a reply short.
        const int ready = ppoll(fds, count, &timeout, &unblocked);
        if (ready < 0 && errno != EINTR) {
            m_log.line(std::string("kv4627s-sim: poll failed: ") + std::strerror(errno));
            break;
        }
        now = nowNs();
        if (ready > 0 && lineIndex >= 0) {
            const short events = fds[lineIndex].revents;
            if (events & (POLLIN | POLLHUP | POLLERR))
                readLine(now);
            if (events & POLLOUT)
                m_tx.roomAgain();
        }
        if (ready > 0 && stdinIndex >= 0 &&
            (fds[stdinIndex].revents & (POLLIN | POLLHUP | POLLERR)))
            readCommands();
        if ((m_framer.pending() || m_log.holdsReceived()) && now >= m_lastRx + frameGapNs())
            endOfBurst(now);
        if (!m_tx.waitingForRoom())
            m_tx.service(m_line, [this] { return takeInputWhileSending(); });
        std::vector<std::pair<Bytes, std::int64_t>> held;
        held.swap(m_heldFrames);
        for (const auto& [frame, arrival] : held)
            onFrame(frame, arrival);
    }
    m_log.flushReceived();
    closeLine();
    m_log.line(std::string("kv4627s-sim: stopped") + (g_stop ? " by signal" : ""));
    return 0;
}

} // namespace sim
