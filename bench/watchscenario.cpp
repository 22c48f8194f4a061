#include "bench/watchscenario.h"

#include "bench/childprocess.h"
#include "bench/processclock.h"
#include "bench/sensorprocess.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIntervalMs = 1000;
constexpr int kWarmUpS = 10; // the window's first paints and the port's opening left out
// Watching at 100 ms until the hex log has been filled eight times over takes about seven
// minutes; on a loaded machine more.
constexpr int kFillLogLimitMs = 20 * 60 * 1000;
constexpr int kSampleS = 5;
constexpr double kCpuLimitPercent = 1.0;
constexpr double kGrowthLimitMb = 5.0;
constexpr double kSecondsPerDay = 24 * 3600;

struct MemorySample {
    double s = 0;
    double kb = 0;
};

// Least-squares slope of kb over s, in kB per second.
double SlopeKbPerS(const std::vector<MemorySample>& samples) {
    if (samples.size() < 2)
        return 0;
    double meanS = 0;
    double meanKb = 0;
    for (const MemorySample& m : samples) {
        meanS += m.s;
        meanKb += m.kb;
    }
    meanS /= static_cast<double>(samples.size());
    meanKb /= static_cast<double>(samples.size());
    double num = 0;
    double den = 0;
    for (const MemorySample& m : samples) {
        num += (m.s - meanS) * (m.kb - meanKb);
        den += (m.s - meanS) * (m.s - meanS);
    }
    return den > 0 ? num / den : 0;
}

// The highest kb of the first and of the last third of the samples, with the growth between
// them in kB per second. A leak lifts every peak; memory that is reclaimed in batches (the hex
// log's text) rises between its drops and leaves the peaks where they were.
struct PeakGrowth {
    double firstKb = 0;
    double lastKb = 0;
    double kbPerS = 0;
};

PeakGrowth PeakGrowthOf(const std::vector<MemorySample>& samples) {
    PeakGrowth growth;
    const std::size_t third = samples.size() / 3;
    if (third < 1)
        return growth;
    const auto peak = [](auto from, auto to) {
        return std::max_element(
                   from, to,
                   [](const MemorySample& a, const MemorySample& b) { return a.kb < b.kb; })
            ->kb;
    };
    growth.firstKb = peak(samples.begin(), samples.begin() + static_cast<long>(third));
    growth.lastKb = peak(samples.end() - static_cast<long>(third), samples.end());
    // Between the middles of the two thirds.
    const double apartS = samples[samples.size() - 1 - third / 2].s - samples[third / 2].s;
    growth.kbPerS = apartS > 0 ? (growth.lastKb - growth.firstKb) / apartS : 0;
    return growth;
}

std::vector<MemorySample> From(const std::vector<MemorySample>& samples, double fromS) {
    std::vector<MemorySample> from;
    std::copy_if(samples.begin(), samples.end(), std::back_inserter(from),
                 [&](const MemorySample& m) { return m.s >= fromS; });
    return from;
}

// The heap in use as the window wrote it each second from "watching" on, moved to the
// measurement's time axis, which starts kWarmUpS later, and cut at its end.
std::vector<MemorySample> HeapSamples(const std::string& path, double untilS) {
    std::vector<MemorySample> samples;
    std::ifstream in(path);
    double s = 0;
    double kb = 0;
    while (in >> s >> kb) {
        s -= kWarmUpS;
        if (s >= 0 && s <= untilS && kb >= 0)
            samples.push_back({s, kb});
    }
    return samples;
}

} // namespace

WatchFigures MeasureWatch(const Options& o, const std::string& scratch, const std::string& logDir,
                          int seconds) {
    WatchFigures figures;
    figures.seconds = seconds;
    const char* display = std::getenv("DISPLAY");
    figures.platform = display && *display ? "xcb" : "offscreen";

    SensorProcess sensor;
    if (!sensor.start(o.sim, logDir + "/watch-sim.log",
                      {"--baud", "9600", "--address", "7,8", "--noise-temp", "0.02", "--noise-hum",
                       "0.1", "--seed", "1"},
                      SensorProcess::ReplyTimes::Logged)) {
        figures.problem = "the simulator did not start";
        return figures;
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        figures.problem = "no pipe";
        return figures;
    }
    const int err = CreateForWriting(logDir + "/watch-window.err");
    const std::string heapLog = logDir + "/watch-heap.txt";
    ChildProcess window;
    const bool started = window.start(
        {o.assistantWatch, "--port", sensor.pty(), "--baud", "9600", "--address", "7", "--interval",
         std::to_string(kIntervalMs), "--fill-log-from", "8", "--heap-log", heapLog},
        {-1, out[1], err},
        {"QT_QPA_PLATFORM=" + figures.platform, "XDG_CONFIG_HOME=" + scratch + "/watch-config"});
    ::close(out[1]);
    if (err >= 0)
        ::close(err);
    const std::int64_t filling = MonotonicNs();
    const std::string line = started ? ReadLineWithin(out[0], kFillLogLimitMs) : std::string();
    figures.fillS = static_cast<double>(MonotonicNs() - filling) / 1e9;
    ::close(out[0]);
    clockid_t clock{};
    if (line != "watching" || ::clock_getcpuclockid(window.pid(), &clock) != 0) {
        figures.problem = "the window did not start watching (see watch-window.err)";
        return figures;
    }

    std::this_thread::sleep_for(std::chrono::seconds(kWarmUpS));
    const std::int64_t t0 = MonotonicNs();
    const std::int64_t cpu0 = ClockNs(clock);
    std::vector<MemorySample> samples;
    double rssStartKb = 0;
    double rssEndKb = 0;
    std::ofstream memoryLog(logDir + "/watch-memory.txt");
    memoryLog << "# s RssAnon_kB VmRSS_kB, from " << kWarmUpS << " s after Start\n";
    for (int s = 0;; s += kSampleS) {
        const std::int64_t until = t0 + std::int64_t{s} * 1'000'000'000;
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(std::max<std::int64_t>(0, until - MonotonicNs())));
        const MemorySample m{static_cast<double>(s),
                             static_cast<double>(StatusKbOf(window.pid(), "RssAnon"))};
        const auto rssKb = static_cast<double>(StatusKbOf(window.pid(), "VmRSS"));
        samples.push_back(m);
        if (s == 0)
            rssStartKb = rssKb;
        rssEndKb = rssKb;
        memoryLog << m.s << ' ' << m.kb << ' ' << rssKb << '\n';
        if (s >= seconds)
            break;
    }
    const std::int64_t t1 = MonotonicNs();
    const std::int64_t cpu1 = ClockNs(clock);
    window.stop(SIGTERM, 3000);
    sensor.stop();
    if (cpu1 < 0) {
        figures.problem = "the window ended while it was measured";
        return figures;
    }

    const std::vector<std::int64_t> replies = sensor.replyTimes();
    figures.readings = static_cast<std::size_t>(std::count_if(
        replies.begin(), replies.end(), [&](std::int64_t t) { return t >= t0 && t < t1; }));
    const double cpuMs = static_cast<double>(cpu1 - cpu0) / 1e6;
    figures.cpuMsPerReading = cpuMs / std::max<double>(1.0, static_cast<double>(figures.readings));
    figures.cpuPercent = 100.0 * static_cast<double>(cpu1 - cpu0) / static_cast<double>(t1 - t0);

    // The first quarter still holds the heap's growing into its working size.
    figures.fitFromS = std::max(kSampleS, seconds / 4 / kSampleS * kSampleS);
    const std::vector<MemorySample> fitted = From(samples, figures.fitFromS);
    figures.anonGrowthMbPerDay = SlopeKbPerS(fitted) * kSecondsPerDay / 1024.0;
    const PeakGrowth anonPeaks = PeakGrowthOf(fitted);
    figures.anonPeaks = {anonPeaks.firstKb / 1024.0, anonPeaks.lastKb / 1024.0,
                         anonPeaks.kbPerS * kSecondsPerDay / 1024.0};
    const PeakGrowth heapPeaks =
        PeakGrowthOf(From(HeapSamples(heapLog, seconds), figures.fitFromS));
    figures.heapPeaks = {heapPeaks.firstKb / 1024.0, heapPeaks.lastKb / 1024.0,
                         heapPeaks.kbPerS * kSecondsPerDay / 1024.0};
    figures.anonStartMb = samples.front().kb / 1024.0;
    figures.anonEndMb = samples.back().kb / 1024.0;
    figures.rssStartMb = rssStartKb / 1024.0;
    figures.rssEndMb = rssEndKb / 1024.0;
    return figures;
}

void AddWatchRows(FigureTable& table, const WatchFigures& figures) {
    table.section(u"The assistant: Watch at 1 s, 9600 baud, the plot shown (its window on %1, "
                  u"%2 s after %3 s to settle; before that, Watch at 100 ms on a second sensor "
                  u"filled the hex log eight times over, in %4 s)"_s
                      .arg(QString::fromStdString(figures.platform))
                      .arg(figures.seconds)
                      .arg(kWarmUpS)
                      .arg(Fixed(figures.fillS, 0)));
    if (!figures.problem.empty()) {
        table.add(u"Watch"_s, u"not measured: "_s + QString::fromStdString(figures.problem), u"-"_s,
                  u"MISS"_s);
        return;
    }
    table.addChecked(u"CPU per reading; share of a core"_s,
                     u"%1 ms; %2 % (%3 readings)"_s
                         .arg(Fixed(figures.cpuMsPerReading, 2), Fixed(figures.cpuPercent, 3))
                         .arg(figures.readings),
                     u"< %1 % at 1 Hz"_s.arg(Fixed(kCpuLimitPercent, 0)),
                     figures.readings > 0 && figures.cpuPercent < kCpuLimitPercent);
    // The hex log is at its steady size before the measurement and the plot's hour has its
    // memory from the start. The log's text is still reclaimed in batches some minutes apart,
    // so growth is judged by the peaks, which a leak would lift. It is judged on the heap in
    // use: RssAnon also moves by a few hundred kB whenever glibc hands freed pages back to the
    // system or takes them again, and over ten minutes extrapolated to a day one such step
    // reads as tens of MB.
    const auto peaks = [](const WatchFigures::Peaks& p) {
        return u"%1 MB (peaks %2 -> %3 MB)"_s.arg(Fixed(p.growthMbPerDay, 2), Fixed(p.firstMb, 2),
                                                  Fixed(p.lastMb, 2));
    };
    const bool heapRead = figures.heapPeaks.firstMb > 0;
    table.addChecked(u"memory growth extrapolated to 24 h (the heap in use, its peaks in the "
                     u"first and the last third from %1 s)"_s.arg(Fixed(figures.fitFromS, 0)),
                     heapRead ? peaks(figures.heapPeaks) : u"not read"_s,
                     u"< %1 MB"_s.arg(Fixed(kGrowthLimitMb, 0)),
                     heapRead && figures.heapPeaks.growthMbPerDay < kGrowthLimitMb);
    table.add(u"the same from RssAnon's peaks"_s, peaks(figures.anonPeaks), u"-"_s, u"info"_s);
    table.add(
        u"a straight line through RssAnon from %1 s, extrapolated to 24 h; per reading"_s.arg(
            Fixed(figures.fitFromS, 0)),
        u"%1 MB; %2 kB"_s.arg(
            Fixed(figures.anonGrowthMbPerDay, 2),
            Fixed(figures.anonGrowthMbPerDay * 1024.0 / kSecondsPerDay * kIntervalMs / 1000.0, 2)),
        u"-"_s, u"info"_s);
    table.add(u"memory at the start and the end (RssAnon; VmRSS)"_s,
              u"%1 -> %2 MB; %3 -> %4 MB"_s.arg(
                  Fixed(figures.anonStartMb, 2), Fixed(figures.anonEndMb, 2),
                  Fixed(figures.rssStartMb, 2), Fixed(figures.rssEndMb, 2)),
              u"-"_s, u"info"_s);
}
