/*
 * Starts the probe afresh for each run and subtracts the time noted here from the one the probe
 * prints, which works because CLOCK_MONOTONIC is shared by all processes on the machine. The
 * samples are then reduced to two checked rows, and runs without a usable line are counted apart
 * as failures.
 */
#include "bench/startupscenario.h"

#include "bench/childprocess.h"
#include "bench/console.h"

#include <csignal>
#include <regex>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Held against the median, so a single slow run does not fail the row; the maximum is only shown.
constexpr double kStartupLimitMs = 300.0;

} // namespace

StartupFigures MeasureStartup(const Options& o, const std::string& pty) {
    StartupFigures figures;
    const std::regex pattern(R"(shown_ns=(\d+) rss_kb=(\d+))");
    for (int i = 0; i < o.startupRuns; ++i) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            fail(u"cannot create a pipe"_s);
        ChildProcess probe;
        // Read before the child is created, so the cost of creating it and of exec is part of the
        // figure.
        const std::int64_t started = MonotonicNs();
        const bool ok = probe.start({o.probe}, {-1, out[1], -1},
                                    {"KV4627S_COM1=" + pty, "QT_QPA_PLATFORM=offscreen"});
        ::close(out[1]);
        // Longer than the 10 s after which the probe reports even without a paint, so that late
        // line can still be read.
        const std::string line = ok ? ReadLineWithin(out[0], 20'000) : std::string();
        ::close(out[0]);
        if (!probe.waitExit(10'000))
            probe.stop(SIGTERM, 2000);
        std::smatch m;
        // A probe that did not start leaves an empty line, which cannot match either; such a run
        // adds no sample to either list.
        if (!std::regex_search(line, m, pattern)) {
            ++figures.failures;
            continue;
        }
        // Nanoseconds to milliseconds: started at 5'000'000'000 and shown at 5'180'000'000 gives
        // 180 ms.
        figures.ms.push_back(static_cast<double>(std::stoll(m[1]) - started) / 1e6);
        figures.rssMb.push_back(Mb(std::stoll(m[2])));
    }
    return figures;
}

void AddStartupRows(FigureTable& table, const StartupFigures& startup) {
    table.section(u"Start-up, exec to window shown (kv-startup-probe, offscreen)"_s);
    const Spread startMs = SpreadOf(startup.ms);
    const Spread startMb = SpreadOf(startup.rssMb);
    // One failed run is enough to miss this row, whatever the median, and a set without samples
    // cannot pass.
    table.addChecked(
        u"start-up time"_s,
        u"median %1 ms, max %2 ms (n=%3%4)"_s.arg(Fixed(startMs.median, 1), Fixed(startMs.max, 1))
            .arg(startMs.count)
            .arg(startup.failures ? u", %1 failed"_s.arg(startup.failures) : QString()),
        u"< %1 ms"_s.arg(Fixed(kStartupLimitMs, 0)),
        startMs.count > 0 && startup.failures == 0 && startMs.median < kStartupLimitMs);
    // Judged by the maximum, unlike the time above: every run has to stay under the memory limit.
    table.addChecked(
        u"memory at shown (VmRSS)"_s,
        u"median %1 MB, max %2 MB"_s.arg(Fixed(startMb.median, 1), Fixed(startMb.max, 1)),
        u"< %1 MB"_s.arg(Fixed(kMemoryLimitMb, 0)),
        startMb.count > 0 && startMb.max < kMemoryLimitMb);
}
