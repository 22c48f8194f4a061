#pragma once

#include "bench/benchoptions.h"
#include "bench/childprocess.h"

#include <cstdint>
#include <string>
#include <vector>

// The simulated sensor on its own pseudo-terminal, its log in a file.
class SensorProcess {
public:
    // Whether the log stamps each reply's last byte, for replyTimes().
    enum class ReplyTimes { Unlogged, Logged };

    // Starts the simulator with --steady and the extra options; true once it has named its pty.
    bool start(const std::string& program, const std::string& logPath,
               const std::vector<std::string>& extra, ReplyTimes times = ReplyTimes::Unlogged);
    ~SensorProcess() { stop(); }
    void stop();
    // One command on the simulator's stdin; true when it answered "ok ...".
    bool command(const std::string& line);
    const std::string& pty() const { return m_pty; }

    // The times (CLOCK_MONOTONIC ns) at which each reply's last byte was written, from the
    // "tx ... t=NS" lines of the log; empty unless started with ReplyTimes::Logged.
    std::vector<std::int64_t> replyTimes() const;

private:
    ChildProcess m_process;
    int m_out = -1;
    int m_in = -1; // the simulator's stdin
    std::string m_logPath;
    std::string m_pty;
};

// Starts the simulator with the bench's options as the port the window's list calls COM1
// (through KV4627S_COM1, for the tool in this process); the bench ends if it does not start.
void StartSensorAsCom1(SensorProcess& sensor, const Options& o, const std::string& logPath,
                       SensorProcess::ReplyTimes times = SensorProcess::ReplyTimes::Unlogged);
