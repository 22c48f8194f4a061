#pragma once

#include "sim/bus.h"
#include "sim/fault.h"
#include "sim/line.h"
#include "sim/log.h"
#include "sim/options.h"
#include "sim/rtu.h"
#include "sim/transmitter.h"

#include <csignal>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim {

// Set by SIGTERM and SIGINT; the main loop ends when it sees it.
extern volatile std::sig_atomic_t g_stop;

// The sensor serving its line: one poll loop over the line and stdin, requests cut into frames
// and answered (simulator.cpp), commands read from stdin (commands.cpp).
class Simulator {
public:
    explicit Simulator(const Options& options);
    int run();

private:
    std::int64_t byteNs() const { return 10'000'000'000 / m_line.baud(); }
    std::int64_t frameGapNs() const;

    void readLine(std::int64_t now);
    std::vector<Bytes> readFrames(std::int64_t now);
    bool takeInputWhileSending();
    void onFrame(const Bytes& request, std::int64_t arrival);
    void endOfBurst(std::int64_t now);
    void closeLine();
    bool openLine();
    int servingBaud() const;

    void readCommands();
    void onCommandLine(const std::string& line);
    void sendCommand(const std::string& command, const std::vector<std::string>& words);
    std::optional<std::vector<Sensor*>> pickSensors(std::vector<std::string>& words);
    void statusCommand(std::vector<std::string> words);
    void setCommand(std::vector<std::string> words);

    Options m_options;
    std::uint64_t m_seed; // --seed, or a random one
    Bus m_bus;
    RtuFramer m_framer;
    Fault m_fault;
    std::mt19937 m_random;
    std::int64_t m_startNs = 0;

    Log m_log;
    Line m_line;
    Transmitter m_tx;
    std::int64_t m_lineRestUntil = 0; // after a read error, before the line is tried again
    std::int64_t m_lastRx = 0;
    // Requests heard while a reply was going out, each with the time it counts as arrived.
    std::vector<std::pair<Bytes, std::int64_t>> m_heldFrames;

    bool m_stdinOpen = true;
    std::string m_stdinBuffer;
    bool m_quit = false;
};

} // namespace sim
