/*
 * Runs the mbpoll command-line master against a simulator of its own for a set time and turns its
 * printed statistics and CPU use into reference figures. MeasureMbpoll fills one MbpollFigures,
 * which MbpollMsPerPoll and AddMbpollRows then read. Both look at ran first, since the other
 * fields mean nothing as a reference while it is false.
 */
#include "bench/mbpollscenario.h"

#include "bench/childprocess.h"
#include "bench/console.h"
#include "bench/sensorprocess.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

MbpollFigures MeasureMbpoll(const Options& o, const std::string& simProgram,
                            const std::string& scratch) {
    MbpollFigures figures;
    // A missing or non-executable mbpoll is no error: the figures go back with ran false and the
    // table gets a "not run" row.
    if (::access(o.mbpoll.c_str(), X_OK) != 0)
        return figures;
    SensorProcess sensor;
    if (!sensor.start(simProgram, scratch + "/mbpoll-sim.log", {"--baud", "19200"}))
        fail(u"the simulator did not start for mbpoll"_s);
    const std::string outPath = scratch + "/mbpoll.out";
    const int out = CreateForWriting(outPath);
    ChildProcess mbpoll;
    const std::int64_t started = MonotonicNs();
    const bool ok =
        mbpoll.start({o.mbpoll, "-m", "rtu", "-b", "19200", "-P", "none", "-a", "1", "-t",
                      "4",      "-r", "1",   "-c", "5",     "-l", "100",  "-o", "1", sensor.pty()},
                     {-1, out, out});
    ::close(out);
    if (!ok)
        return figures;
    std::this_thread::sleep_for(std::chrono::seconds(o.mbpollSeconds));
    rusage usage{};
    mbpoll.stop(SIGINT, 5000, &usage); // it prints its statistics on Ctrl-C
    // The span runs from before the start to after the stop, so mbpoll's start-up and shutdown
    // count in it and pull the achieved rate down slightly.
    figures.seconds = static_cast<double>(MonotonicNs() - started) / 1e9;
    const auto ms = [](const timeval& tv) {
        return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3;
    };
    figures.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);

    std::ifstream text(outPath);
    const std::regex stats(R"((\d+) frames transmitted, (\d+) received)");
    long polls = 0;
    for (std::string line; std::getline(text, line);) {
        std::smatch m;
        if (std::regex_search(line, m, stats)) {
            figures.sent = std::stol(m[1]);
            figures.received = std::stol(m[2]);
            figures.ran = true;
        }
        if (line.rfind("-- Polling slave", 0) == 0)
            ++polls;
    }
    // Without a statistics line, each "-- Polling slave" line counts as one poll both sent and
    // received, so a lost reply does not show in these figures.
    if (!figures.ran && polls > 0) {
        figures.sent = figures.received = polls;
        figures.ran = true;
    }
    return figures;
}

double MbpollMsPerPoll(const MbpollFigures& mb) {
    return mb.ran && mb.sent > 0 ? mb.cpuMs / static_cast<double>(mb.sent) : 0.0;
}

void AddMbpollRows(FigureTable& table, const MbpollFigures& mb) {
    table.section(u"Reference: mbpoll -l 100 (19200 baud, 5 registers) on the same paced line"_s);
    if (!mb.ran) {
        table.add(u"mbpoll"_s, u"not run (no mbpoll, or no statistics)"_s, u"-"_s, u"info"_s);
    } else {
        // The set rate is 10 polls a second, so the percentage is ten times the rate: 8.4/s gives
        // 84.0 %.
        const double rate = static_cast<double>(mb.sent) / mb.seconds;
        const double mbPerPoll = mb.sent ? mb.cpuMs / static_cast<double>(mb.sent) : 0.0;
        table.add(u"mbpoll achieved rate"_s,
                  u"%1/s of 10/s (%2 %), %3 sent, %4 received"_s
                      .arg(Fixed(rate, 2), Fixed(10.0 * rate, 1))
                      .arg(mb.sent)
                      .arg(mb.received),
                  u"reference (~84 %)"_s, u"ref"_s);
        table.add(u"mbpoll CPU per poll"_s, u"%1 ms"_s.arg(Fixed(mbPerPoll, 3)),
                  u"reference (~7 ms)"_s, u"ref"_s);
    }
}
