/*
 * Runs the simulator as a child with a pipe to its stdin and one from its stdout. The first line
 * it prints is taken as the pty name; after that, command() writes a line and reads the next one
 * as its answer, so answers are matched by order alone. Reply times come from the log file
 * instead, which can still be read after stop().
 */
#include "bench/sensorprocess.h"

#include "bench/console.h"

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <csignal>
#include <fstream>

#include <fcntl.h>
#include <unistd.h>

bool SensorProcess::start(const std::string& program, const std::string& logPath,
                          const std::vector<std::string>& extra, ReplyTimes times) {
    // Index 0 is the read end, 1 the write end: the child gets in[0] and out[1], this process
    // keeps the other two. O_CLOEXEC keeps these ends from leaking into other programs the bench
    // starts.
    int out[2];
    int in[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return false;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return false;
    }
    const int log = CreateForWriting(logPath);
    std::vector<std::string> argv{program, "--steady"};
    if (times == ReplyTimes::Logged)
        argv.push_back("--timestamps");
    argv.insert(argv.end(), extra.begin(), extra.end());
    // The child's ends are closed here whether or not it started: while this process held out[1],
    // a simulator that died would never give end of file on out[0].
    const bool started = m_process.start(argv, {in[0], out[1], log});
    ::close(out[1]);
    ::close(in[0]);
    // Stored before the check for failure, so stop() closes it in either case; out[0] is not yet
    // in m_out there and has to be closed by hand.
    m_in = in[1];
    if (log >= 0)
        ::close(log);
    if (!started) {
        ::close(out[0]);
        return false;
    }
    m_out = out[0];
    m_logPath = logPath;
    m_pty = ReadLineWithin(m_out, 10'000);
    return !m_pty.empty();
}

void SensorProcess::stop() {
    if (m_process.running())
        m_process.stop(SIGTERM, 3000);
    if (m_out >= 0)
        ::close(m_out);
    if (m_in >= 0)
        ::close(m_in);
    // The destructor calls stop() again after an explicit one; -1 keeps it from closing descriptor
    // numbers that may by then belong to something else.
    m_out = -1;
    m_in = -1;
}

bool SensorProcess::command(const std::string& line) {
    const std::string text = line + '\n';
    if (m_in < 0 || ::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return false;
    return ReadLineWithin(m_out, 10'000).rfind("ok ", 0) == 0;
}

std::vector<std::int64_t> SensorProcess::replyTimes() const {
    std::vector<std::int64_t> times;
    std::ifstream log(m_logPath);
    for (std::string line; std::getline(log, line);) {
        if (line.rfind("tx ", 0) != 0)
            continue;
        // Searches from the end, so the last " t=" on the line counts: "tx ... t=1500" gives 1500.
        // Lines without a stamp are passed over.
        const auto at = line.rfind(" t=");
        if (at != std::string::npos)
            times.push_back(std::stoll(line.substr(at + 3)));
    }
    std::sort(times.begin(), times.end());
    return times;
}

void StartSensorAsCom1(SensorProcess& sensor, const Options& o, const std::string& logPath,
                       SensorProcess::ReplyTimes times) {
    // The tool is polled at several rates against one sensor: it answers at whatever rate the
    // port is set to, unless the options given say otherwise.
    std::vector<std::string> options = o.simOptions;
    if (std::find(options.begin(), options.end(), "--baud") == options.end() &&
        std::find(options.begin(), options.end(), "--any-rate") == options.end())
        options.insert(options.begin(), "--any-rate");
    if (!sensor.start(o.sim, logPath, options, times))
        fail(QStringLiteral("the simulator did not start"));
    // Possible only now, since the pty's name is known once start() has returned.
    qputenv("KV4627S_COM1", QByteArray::fromStdString(sensor.pty()));
}
