// kv-bench: figures of the tool polling the simulated sensor over a pseudo-terminal paced
// like a real line. The bench process is the tool itself (real window, real serial control,
// offscreen platform); the simulator, the start-up probe and mbpoll run as child processes
// that the bench ends by their process ids, also when it fails or is interrupted.
//
//   kv-bench [--seconds S] [--sim PATH] [--probe PATH]   the full table
//   kv-bench --soak [--minutes M]                         long cyclic polling, memory per minute
//   --sim-option ARG                                      passed on to the simulator

#include "bench/childprocess.h"
#include "bench/figures.h"
#include "bench/toolbench.h"
#include "bench/widgetfloor.h"
#include "window/applicationidentity.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

constexpr int kIntervalMs = 50;
constexpr double kTurnaroundMs = 2.0; // the simulator's default pause before replying
constexpr int kRequestBytes = 9;
constexpr int kReplyBytes = 15;
constexpr double kMemoryLimitMb = 45.0;
constexpr double kStartupLimitMs = 300.0;

void say(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString& text) {
    ChildProcess::killAllFromSignal();
    std::fputs((u"kv-bench: "_s + text + u"\n"_s).toLocal8Bit().constData(), stderr);
    std::exit(1);
}

struct Options {
    bool soak = false;
    int minutes = 10;
    int seconds = 60;
    int idleSeconds = 10;
    int startupRuns = 10;
    int mbpollSeconds = 20;
    int floorSeconds = 20;
    std::string sim;
    std::string probe;
    std::string mbpoll = "/usr/bin/mbpoll";
    std::vector<std::string> simOptions; // for looking into a figure, e.g. --no-pacing
};

// A scratch folder for the simulators' logs, removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        char name[] = "/tmp/kv-bench-XXXXXX";
        if (::mkdtemp(name))
            m_path = name;
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The simulated sensor on its own pseudo-terminal, its log in a file.
class Sensor {
public:
    bool start(const std::string& program, const std::string& logPath,
               const std::vector<std::string>& extra) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return false;
        const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        std::vector<std::string> argv{program, "--steady"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        const bool started = m_process.start(argv, {-1, out[1], log});
        ::close(out[1]);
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
    ~Sensor() { stop(); }
    void stop() {
        if (m_process.running())
            m_process.stop(SIGTERM, 3000);
        if (m_out >= 0)
            ::close(m_out);
        m_out = -1;
    }
    const std::string& pty() const { return m_pty; }

    // The times (CLOCK_MONOTONIC ns) at which each reply's last byte was written, from the
    // "tx ... t=NS" lines of the log.
    std::vector<std::int64_t> replyTimes() const {
        std::vector<std::int64_t> times;
        std::ifstream log(m_logPath);
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("tx ", 0) != 0)
                continue;
            const auto at = line.rfind(" t=");
            if (at != std::string::npos)
                times.push_back(std::stoll(line.substr(at + 3)));
        }
        std::sort(times.begin(), times.end());
        return times;
    }

private:
    ChildProcess m_process;
    int m_out = -1;
    std::string m_logPath;
    std::string m_pty;
};

struct StartupFigures {
    std::vector<double> ms;
    std::vector<double> rssMb;
    int failures = 0;
};

StartupFigures MeasureStartup(const Options& o, const std::string& pty) {
    StartupFigures figures;
    const std::regex pattern(R"(shown_ns=(\d+) rss_kb=(\d+))");
    for (int i = 0; i < o.startupRuns; ++i) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            fail(u"cannot create a pipe"_s);
        ChildProcess probe;
        const std::int64_t started = MonotonicNs();
        const bool ok = probe.start({o.probe}, {-1, out[1], -1},
                                    {"KV4627S_COM1=" + pty, "QT_QPA_PLATFORM=offscreen"});
        ::close(out[1]);
        const std::string line = ok ? ReadLineWithin(out[0], 20'000) : std::string();
        ::close(out[0]);
        if (!probe.waitExit(10'000))
            probe.stop(SIGTERM, 2000);
        std::smatch m;
        if (!std::regex_search(line, m, pattern)) {
            ++figures.failures;
            continue;
        }
        figures.ms.push_back(static_cast<double>(std::stoll(m[1]) - started) / 1e6);
        figures.rssMb.push_back(static_cast<double>(std::stoll(m[2])) / 1024.0);
    }
    return figures;
}

struct MbpollFigures {
    bool ran = false;
    long sent = 0;
    long received = 0;
    double seconds = 0;
    double cpuMs = 0;
};

MbpollFigures MeasureMbpoll(const Options& o, const std::string& simProgram,
                            const std::string& scratch) {
    MbpollFigures figures;
    if (::access(o.mbpoll.c_str(), X_OK) != 0)
        return figures;
    Sensor sensor;
    if (!sensor.start(simProgram, scratch + "/mbpoll-sim.log", {}))
        fail(u"the simulator did not start for mbpoll"_s);
    const std::string outPath = scratch + "/mbpoll.out";
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
    if (!figures.ran && polls > 0) {
        figures.sent = figures.received = polls;
        figures.ran = true;
    }
    return figures;
}

struct PollFigures {
    ToolBench::PollRun run;
    std::size_t pollsSent = 0;
    std::size_t decoded = 0;
    double rate = 0;
    Spread tickToWrite;
    Spread tickToOutput;
    Spread replyToRows;
    Spread writeToRows;
    Spread writeToReply; // the simulator's side: request written -> reply's last byte
    std::size_t unpairedReplies = 0;
    std::size_t repliesSent = 0;
};

PollFigures Summarise(ToolBench::PollRun run, const std::vector<std::int64_t>& replyTimes) {
    PollFigures p;
    p.pollsSent = run.port.outputs.size();
    p.decoded = run.port.rowsUpdated.size();
    if (run.ticks.size() >= 2) {
        p.rate = static_cast<double>(run.ticks.size() - 1) /
                 (static_cast<double>(run.ticks.back() - run.ticks.front()) / 1e9);
    }
    p.tickToWrite = SpreadOf(PairedDelaysMs(run.ticks, run.writes));
    p.tickToOutput = SpreadOf(PairedDelaysMs(run.ticks, run.port.outputs));
    p.writeToRows = SpreadOf(PairedDelaysMs(run.writes, run.port.rowsUpdated));
    if (!run.ticks.empty()) {
        // The replies to this run's requests; the next run starts well over 400 ms later.
        const std::int64_t from = run.ticks.front();
        const std::int64_t to = run.ticks.back() + 400'000'000;
        std::vector<std::int64_t> mine;
        for (const std::int64_t t : replyTimes) {
            if (t >= from && t <= to)
                mine.push_back(t);
        }
        p.replyToRows = SpreadOf(PairedDelaysMs(mine, run.port.rowsUpdated, &p.unpairedReplies));
        p.writeToReply = SpreadOf(PairedDelaysMs(run.writes, mine));
        p.repliesSent = mine.size();
    }
    p.run = std::move(run);
    return p;
}

QString Ms(const Spread& s) {
    return u"median %1 ms, p99 %2 ms (n=%3)"_s.arg(Fixed(s.median, 3), Fixed(s.p99, 3))
        .arg(s.count);
}

double LineTimeMs(int baud) {
    return (kRequestBytes + kReplyBytes) * 10.0 * 1000.0 / baud + kTurnaroundMs;
}

void AddPollRows(FigureTable& table, const PollFigures& p) {
    const int baud = p.run.baud;
    const double setRate = 1000.0 / kIntervalMs;
    const long lost = static_cast<long>(p.pollsSent) - static_cast<long>(p.decoded);
    table.section(u"Cyclic polling at %1 ms for %2 s, %3 baud"_s.arg(kIntervalMs)
                      .arg(Fixed(p.run.wallSeconds, 1))
                      .arg(baud));
    table.add(u"polls sent / replies sent by the sensor / decoded"_s,
              u"%1 / %2 / %3"_s.arg(p.pollsSent).arg(p.repliesSent).arg(p.decoded), u"-"_s,
              u"info"_s);
    table.add(u"communication events / reads that were no full reply"_s,
              u"%1 / %2"_s.arg(p.run.port.events).arg(p.run.port.otherReads), u"-"_s, u"info"_s);
    const double line = LineTimeMs(baud);
    table.addChecked(u"replies lost"_s, QString::number(lost),
                     u"0 (line %1 ms < %2 ms interval)"_s.arg(Fixed(line, 1)).arg(kIntervalMs),
                     line < kIntervalMs ? lost == 0 : true);
    table.addChecked(u"achieved poll rate"_s,
                     u"%1/s (%2 %)"_s.arg(Fixed(p.rate, 2), Fixed(100.0 * p.rate / setRate, 1)),
                     u">= 99 % of %1/s"_s.arg(Fixed(setRate, 0)), p.rate >= 0.99 * setRate);
    table.addChecked(
        u"CPU while polling"_s,
        u"%1 % of a core (%2 ms per poll)"_s.arg(
            Fixed(p.run.cpuPercent, 2), Fixed(p.pollsSent ? static_cast<double>(p.run.cpuNs) / 1e6 /
                                                                static_cast<double>(p.pollsSent)
                                                          : 0.0,
                                              3)),
        u"<= 2 %"_s, p.run.cpuPercent <= 2.0);
    table.addChecked(u"(a) tick -> request written"_s, Ms(p.tickToWrite), u"median <= 1 ms"_s,
                     p.tickToWrite.count > 0 && p.tickToWrite.median <= 1.0);
    table.add(u"    of which tick -> Output() done"_s, Ms(p.tickToOutput), u"-"_s, u"info"_s);
    // The serial control hands the request to the driver inside Output().
    table.addChecked(u"(b) reply's last byte -> rows updated"_s, Ms(p.replyToRows),
                     u"median <= 1 ms"_s, p.replyToRows.count > 0 && p.replyToRows.median <= 1.0);
    const double added = p.tickToWrite.median + p.replyToRows.median;
    table.addChecked(u"added by the tool per poll, (a) + (b)"_s,
                     u"%1 ms (medians)"_s.arg(Fixed(added, 3)), u"<= 1 ms"_s, added <= 1.0);
    table.add(u"line time: 9 + 15 bytes x 10 bits + 2 ms turnaround"_s,
              u"%1 ms"_s.arg(Fixed(line, 1)), u"< %1 ms interval"_s.arg(kIntervalMs),
              line < kIntervalMs ? u"ok"_s : u"MISS"_s);
    table.add(u"measured: request written -> reply's last byte (sensor)"_s,
              Ms(p.writeToReply) + u", max %1 ms"_s.arg(Fixed(p.writeToReply.max, 1)),
              u"reply pacing + turnaround"_s, u"info"_s);
    table.add(u"measured: request written -> rows updated"_s,
              Ms(p.writeToRows) + u", max %1 ms"_s.arg(Fixed(p.writeToRows.max, 1)),
              u"the above + (b)"_s, u"info"_s);
    if (p.unpairedReplies > 0)
        // The sensor notes the time after its write returns; when it is preempted in between,
        // the window may already have shown the reply, and the pair cannot be timed.
        table.add(u"    replies not timed (rows updated before the sensor noted the time)"_s,
                  QString::number(p.unpairedReplies), u"-"_s, u"info"_s);
}

int RunSoak(const Options& o, const std::string& scratch) {
    Sensor sensor;
    if (!sensor.start(o.sim, scratch + "/soak-sim.log", o.simOptions))
        fail(u"the simulator did not start"_s);
    qputenv("KV4627S_COM1", QByteArray::fromStdString(sensor.pty()));
    ToolBench tool(QString::fromStdString(sensor.pty()));
    if (!tool.show() || !tool.portOpen())
        fail(u"the window did not show with the port open"_s);
    if (!tool.selectBaud(19200))
        fail(u"could not select 19200 baud"_s);
    say(u"Soak: cyclic polling at %1 ms, 19200 baud, %2 min"_s.arg(kIntervalMs).arg(o.minutes));
    const std::int64_t rssStart = StatusKb("VmRSS");
    say(u"  min  0: VmRSS %1 MB"_s.arg(Fixed(static_cast<double>(rssStart) / 1024.0, 2)));
    std::int64_t rssLast = rssStart;
    ToolBench::PollRun run = tool.poll(kIntervalMs, o.minutes * 60, [&](int minute) {
        rssLast = StatusKb("VmRSS");
        say(u"  min %1: VmRSS %2 MB, polls %3, events %4"_s.arg(minute, 2).arg(
            Fixed(static_cast<double>(rssLast) / 1024.0, 2), tool.pollCount(), tool.eventCount()));
    });
    const std::size_t sent = run.port.outputs.size();
    const std::size_t decoded = run.port.rowsUpdated.size();
    const long pollCount = run.pollCount.toLong();
    const long eventCount = run.eventCount.toLong();
    // Both captions start at 1 when cyclic polling starts; each poll and each event adds one.
    const bool consistent = pollCount - 1 == static_cast<long>(sent) &&
                            eventCount - 1 == run.port.events &&
                            run.port.events == static_cast<std::int64_t>(decoded);
    const double growthMb = static_cast<double>(rssLast - rssStart) / 1024.0;
    say(u"End: lblCounter %1, lblErrCounter %2, polls sent %3, replies decoded %4, lost %5"_s
            .arg(run.pollCount, run.eventCount)
            .arg(sent)
            .arg(decoded)
            .arg(static_cast<long>(sent) - static_cast<long>(decoded)));
    say(u"Counters %1 (lblCounter - 1 = polls sent, lblErrCounter - 1 = events = replies)"_s.arg(
        consistent ? u"consistent"_s : u"INCONSISTENT"_s));
    say(u"Memory: VmRSS %1 -> %2 MB (%3 MB), VmHWM %4 MB; CPU %5 % of a core"_s.arg(
        Fixed(static_cast<double>(rssStart) / 1024.0, 2),
        Fixed(static_cast<double>(rssLast) / 1024.0, 2), Fixed(growthMb, 2),
        Fixed(static_cast<double>(StatusKb("VmHWM")) / 1024.0, 2), Fixed(run.cpuPercent, 2)));
    return consistent && sent == decoded ? 0 : 1;
}

int RunFull(const Options& o, const std::string& scratch) {
    FigureTable table;

    Sensor sensor;
    std::vector<std::string> simOptions{"--timestamps"};
    simOptions.insert(simOptions.end(), o.simOptions.begin(), o.simOptions.end());
    if (!sensor.start(o.sim, scratch + "/sim.log", simOptions))
        fail(u"the simulator did not start"_s);
    qputenv("KV4627S_COM1", QByteArray::fromStdString(sensor.pty()));

    say(u"Start-up: %1 runs of kv-startup-probe ..."_s.arg(o.startupRuns));
    const StartupFigures startup = MeasureStartup(o, sensor.pty());

    std::vector<PollFigures> polls;
    ToolBench::CpuSample idle;
    double peakMb = 0;
    double shownRssMb = 0;
    {
        ToolBench tool(QString::fromStdString(sensor.pty()));
        if (!tool.show() || !tool.portOpen())
            fail(u"the window did not show with the port open on "_s +
                 QString::fromStdString(sensor.pty()));
        shownRssMb = static_cast<double>(StatusKb("VmRSS")) / 1024.0;
        say(u"Idle with the port open: %1 s ..."_s.arg(o.idleSeconds));
        ToolBench::runEventLoopFor(1000);
        idle = tool.idle(o.idleSeconds);

        std::vector<ToolBench::PollRun> runs;
        for (const int baud : {19200, 9600}) {
            if (!tool.selectBaud(baud) || !tool.portOpen())
                fail(u"could not reopen the port at %1 baud"_s.arg(baud));
            say(u"Polling at %1 ms, %2 baud: %3 s ..."_s.arg(kIntervalMs).arg(baud).arg(o.seconds));
            runs.push_back(tool.poll(kIntervalMs, o.seconds));
            runs.back().baud = baud;
        }
        peakMb = static_cast<double>(StatusKb("VmHWM")) / 1024.0;
        sensor.stop();
        const std::vector<std::int64_t> replies = sensor.replyTimes();
        for (ToolBench::PollRun& run : runs)
            polls.push_back(Summarise(std::move(run), replies));
    }

    say(u"A bare Qt window making the same widget updates: %1 s ..."_s.arg(o.floorSeconds));
    const double floorPercent = MeasureWidgetFloorPercent(o.floorSeconds);

    say(u"mbpoll -l 100 against the simulator: %1 s ..."_s.arg(o.mbpollSeconds));
    const MbpollFigures mb = MeasureMbpoll(o, o.sim, scratch);

    for (const PollFigures& p : polls)
        AddPollRows(table, p);

    table.section(u"Floor: a bare Qt window, the same widget updates every 50 ms, no port"_s);
    table.add(u"CPU of the bare window"_s,
              u"%1 % of a core (%2 ms per cycle)"_s.arg(Fixed(floorPercent, 2),
                                                        Fixed(floorPercent / 2.0, 3)),
              u"what the text boxes and lamps cost"_s, u"info"_s);

    table.section(u"Idle and memory"_s);
    const double idlePercent =
        idle.wallNs > 0 ? 100.0 * static_cast<double>(idle.cpuNs) / static_cast<double>(idle.wallNs)
                        : 0.0;
    table.addChecked(u"CPU idle, port open, %1 s"_s.arg(o.idleSeconds),
                     u"%1 % of a core"_s.arg(Fixed(idlePercent, 3)), u"about 0 % (< 0.5 %)"_s,
                     idlePercent < 0.5);
    table.addChecked(u"peak memory while polling (VmHWM)"_s, u"%1 MB"_s.arg(Fixed(peakMb, 1)),
                     u"< %1 MB"_s.arg(Fixed(kMemoryLimitMb, 0)), peakMb < kMemoryLimitMb);
    table.add(u"memory with the window shown (VmRSS)"_s, u"%1 MB"_s.arg(Fixed(shownRssMb, 1)),
              u"-"_s, u"info"_s);

    table.section(u"Start-up, exec to window shown (kv-startup-probe, offscreen)"_s);
    const Spread startMs = SpreadOf(startup.ms);
    const Spread startMb = SpreadOf(startup.rssMb);
    table.addChecked(
        u"start-up time"_s,
        u"median %1 ms, max %2 ms (n=%3%4)"_s.arg(Fixed(startMs.median, 1), Fixed(startMs.max, 1))
            .arg(startMs.count)
            .arg(startup.failures ? u", %1 failed"_s.arg(startup.failures) : QString()),
        u"< %1 ms"_s.arg(Fixed(kStartupLimitMs, 0)),
        startMs.count > 0 && startup.failures == 0 && startMs.median < kStartupLimitMs);
    table.addChecked(
        u"memory at shown (VmRSS)"_s,
        u"median %1 MB, max %2 MB"_s.arg(Fixed(startMb.median, 1), Fixed(startMb.max, 1)),
        u"< %1 MB"_s.arg(Fixed(kMemoryLimitMb, 0)),
        startMb.count > 0 && startMb.max < kMemoryLimitMb);

    table.section(u"Reference: mbpoll -l 100 (19200 baud, 5 registers) on the same paced line"_s);
    if (!mb.ran) {
        table.add(u"mbpoll"_s, u"not run (no mbpoll, or no statistics)"_s, u"-"_s, u"info"_s);
    } else {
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
        if (!polls.empty() && polls.front().pollsSent > 0) {
            const PollFigures& p = polls.front();
            const double toolPerPoll =
                static_cast<double>(p.run.cpuNs) / 1e6 / static_cast<double>(p.pollsSent);
            table.addChecked(u"tool CPU per poll vs mbpoll (19200 baud)"_s,
                             u"%1 ms vs %2 ms"_s.arg(Fixed(toolPerPoll, 3), Fixed(mbPerPoll, 3)),
                             u"tool below mbpoll"_s, toolPerPoll < mbPerPoll);
        }
    }

    say(QString());
    std::fputs(table.render().toLocal8Bit().constData(), stdout);
    say(u"\n%1 figure(s) missed their target."_s.arg(table.misses()));
    return 0;
}

std::string SiblingPath(const std::string& relative) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / relative).lexically_normal().string();
}

} // namespace

int main(int argc, char* argv[]) {
    Options o;
    o.sim = SiblingPath("../sim/kv4627s-sim");
    o.probe = SiblingPath("kv-startup-probe");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto number = [&](int& out, int min, int max) {
            if (i + 1 >= argc)
                fail(QString::fromStdString(arg + " needs a number"));
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || v < min || v > max)
                fail(QString::fromStdString(arg + " needs a number from " + std::to_string(min) +
                                            " to " + std::to_string(max)));
            out = static_cast<int>(v);
        };
        if (arg == "--soak")
            o.soak = true;
        else if (arg == "--minutes")
            number(o.minutes, 1, 24 * 60);
        else if (arg == "--seconds")
            number(o.seconds, 1, 3600);
        else if (arg == "--sim" && i + 1 < argc)
            o.sim = argv[++i];
        else if (arg == "--probe" && i + 1 < argc)
            o.probe = argv[++i];
        else if (arg == "--sim-option" && i + 1 < argc)
            o.simOptions.emplace_back(argv[++i]);
        else if (arg == "--help" || arg == "-h") {
            say(u"Usage: kv-bench [--seconds S] [--sim PATH] [--probe PATH] [--sim-option ARG]...\n"
                u"       kv-bench --soak [--minutes M] [--sim-option ARG]...\n"
                u"--sim-option passes ARG to the simulator, e.g. --no-pacing to see what the\n"
                u"byte-by-byte arrival of a paced reply costs."_s);
            return 0;
        } else
            fail(QString::fromStdString("unknown option '" + arg + "' (try --help)"));
    }
    if (::access(o.sim.c_str(), X_OK) != 0)
        fail(u"no simulator at "_s + QString::fromStdString(o.sim));
    if (!o.soak && ::access(o.probe.c_str(), X_OK) != 0)
        fail(u"no start-up probe at "_s + QString::fromStdString(o.probe));

    ChildProcess::installStopHandler();
    ScratchDir scratch;
    if (scratch.path().empty())
        fail(u"cannot create a scratch folder"_s);

    // The figures are for the offscreen platform, with or without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Qt wants one (and warns in every probe without it); a private one will do.
        const std::string runtime = scratch.path() + "/runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
    QApplication app(argc, argv);
    SetApplicationIdentity();

    return o.soak ? RunSoak(o, scratch.path()) : RunFull(o, scratch.path());
}
