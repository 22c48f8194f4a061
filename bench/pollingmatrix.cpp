/*
 * Measures the tool's cyclic polling at each baud rate and delivery, and lays the results out side
 * by side with verdicts. MeasurePlatform starts this same executable once more for a platform,
 * RunPollingRows does the polling there, and Print writes one line per column to standard output.
 * MeasurePlatform reads those lines back into DeliveryFigures, from which AddPlatformSections
 * builds the table. Print and the parsing code therefore have to agree on every key and on the
 * form of the pairs. A floor window runs beside the tool throughout, and CPU and latency verdicts
 * are taken relative to it.
 */
#include "bench/pollingmatrix.h"

#include "bench/childprocess.h"
#include "bench/console.h"
#include "bench/figures.h"
#include "bench/floorprocess.h"
#include "bench/keyvalues.h"
#include "bench/pairrange.h"
#include "bench/pollingscenario.h"
#include "bench/processclock.h"
#include "bench/sensorprocess.h"
#include "bench/toolbench.h"
#include "sim/delivery.h"

#include <QByteArray>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The bare window's CPU per 50 ms cycle as it stood when the serial path's targets were set:
// 1.33 ms offscreen (this bench), and 3.9 % of a core, 1.95 ms, on xcb under Xvfb.
double FloorReferenceMs(const std::string& platform) {
    // Any platform other than xcb gets the offscreen figure.
    return platform == "xcb" ? 1.95 : 1.33;
}

// In ms per poll, held against the tool's CPU less the floor's over the same slices.
constexpr double kSerialPathLimitMs = 0.25;
constexpr double kSerialPathVsMbpoll = 0.5;
// Applies to the latency after scaling by AtTargetsSpeed, not to the latency as timed.
constexpr double kLatencyLimitMs = 1.0;
constexpr int kReplyBytes = 15;

// How many pieces the model hands a poll's reply to the reader in.
std::size_t ChunksPerReply(const std::string& delivery, int baud) {
    const auto model = sim::parseDelivery(delivery);
    // An unknown delivery name is planned as byte by byte. The last argument is ten bit times in
    // nanoseconds, 520833 at 19200 baud, so the number of chunks may depend on the baud rate as
    // well as on the model.
    return sim::planDelivery(model.value_or(sim::Delivery::Byte), kReplyBytes, 0,
                             10'000'000'000 / baud)
        .size();
}

// Writes one column as a single "row" line, whose keys MeasurePlatform looks up by name: a key
// renamed here has to be renamed there too. Six decimals keep a time in ms exact to the
// nanosecond.
void Print(const DeliveryFigures& d) {
    std::printf("row baud=%d delivery=%s polls=%.0f replies=%.0f decoded=%.0f lost=%.0f "
                "late=%.0f rate=%.3f "
                "cpu=%.6f reads=%.6f wakeups=%.6f paints=%.6f added=%.6f tickmed=%.6f "
                "replymed=%.6f readmed=%.6f toolmed=%.6f p99=%.6f untimed=%.0f "
                "floorpaints=%.6f pairs=",
                d.baud, d.delivery.c_str(), d.polls, d.repliesSent, d.decoded, d.lost,
                d.lateFromLine, d.ratePercent, d.cpuMsPerPoll, d.readsPerReply, d.wakeupsPerReply,
                d.paintsPerPoll, d.addedMedianMs, d.tickToWriteMedianMs, d.replyToRowsMedianMs,
                d.replyToReadMedianMs, d.readToRowsMedianMs, d.tickToWriteP99Ms, d.untimedReplies,
                d.floorPaintsPerCycle);
    // The separator is empty before the first pair, so the list has no stray comma, and it holds
    // no spaces, so it stays one word of the line. A column without pairs ends in a bare "pairs=".
    const char* separator = "";
    for (const SlicePair& pair : d.pairs) {
        std::printf("%s%.6f/%.6f", separator, pair.toolMsPerPoll, pair.floorMsPerCycle);
        separator = ",";
    }
    std::printf("\n");
}

// "tool/floor,tool/floor,...", as Print writes the pairs.
std::vector<SlicePair> ParsePairs(const std::string& text) {
    std::vector<SlicePair> pairs;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        // An item without a slash is skipped, so an empty list gives no pairs.
        // "1.500000/1.330000,1.600000/1.340000" gives two, the tool's figure first in each.
        const auto slash = item.find('/');
        if (slash == std::string::npos)
            continue;
        pairs.push_back({std::strtod(item.substr(0, slash).c_str(), nullptr),
                         std::strtod(item.substr(slash + 1).c_str(), nullptr)});
    }
    return pairs;
}

// The serial path: what the tool spends per poll beyond the floor beside it, slice by slice.
PairRange SerialPathRange(const DeliveryFigures& d, double divisor = 1.0) {
    // A tool at 1.50 ms beside a floor at 1.33 ms gives 0.17 ms, or about 0.024 with a divisor of
    // 7 ms. A slice where the floor spent more than the tool gives a negative value, which is
    // kept, so low can lie below zero. The divisor must not be zero.
    std::vector<double> paths;
    for (const SlicePair& p : d.pairs)
        paths.push_back((p.toolMsPerPoll - p.floorMsPerCycle) / divisor);
    return PairRangeOf(paths);
}

// Keeps pairs whose floor is zero, unlike CpuTimeRatio, because nothing is divided by the single
// values here.
PairRange FloorRange(const DeliveryFigures& d) {
    std::vector<double> floor;
    for (const SlicePair& p : d.pairs)
        floor.push_back(p.floorMsPerCycle);
    return PairRangeOf(floor);
}

// A latency as it would have been timed on this machine as it stood when the targets were set:
// the tool's latency is event-loop work that slows with the host just as the floor beside it
// does, so the floor's CPU per cycle in the same seconds scales it back. Without pairs, as
// timed.
double AtTargetsSpeed(double ms, const DeliveryFigures& d, double floorReferenceMs) {
    const PairRange floor = FloorRange(d);
    // On a host running at half the speed the floor's median is 2.66 ms against a reference of
    // 1.33 ms, and a latency timed at 0.98 ms becomes 0.49 ms. A median of zero would make the
    // division meaningless, so the latency is then returned as timed, just as without pairs.
    return floor.count && floor.median > 0 ? ms * floorReferenceMs / floor.median : ms;
}

// "0.452 ms (0.980 as timed)", met when the scaled figure is within the latency target.
QString LatencyCell(double timedMs, const DeliveryFigures& d, double floorReferenceMs) {
    // The cell shows both figures, but only the scaled one decides whether the target is met.
    const double scaled = AtTargetsSpeed(timedMs, d, floorReferenceMs);
    return SideBySideTable::cell(Fixed(scaled, 3) + u" ms ("_s + Fixed(timedMs, 3) +
                                     u" as timed)"_s,
                                 scaled <= kLatencyLimitMs);
}

// Turns the summary of one run into the flat figures of a column. Delivery comes in separately
// because the run itself is only asked for its baud rate and counters.
DeliveryFigures FiguresOf(const PollFigures& p, const std::string& delivery) {
    DeliveryFigures d;
    d.baud = p.run.baud;
    d.delivery = delivery;
    d.polls = static_cast<double>(p.pollsSent);
    d.repliesSent = static_cast<double>(p.repliesSent);
    d.decoded = static_cast<double>(p.decoded);
    d.lost = static_cast<double>(p.replies.lost);
    d.lateFromLine = static_cast<double>(p.replies.lateFromLine);
    // The set rate is 1000 / kIntervalMs polls a second; at 20/s, an achieved 19.8/s gives 99.0 %.
    d.ratePercent = 100.0 * p.rate / (1000.0 / kIntervalMs);
    // The divisors are at least 1, so a column without any poll or decoded reply yields finite
    // numbers instead of a division by zero. The counts stored in d keep their true zero. Reads
    // and wake-ups are shared out over the decoded replies, CPU and paints over the polls sent.
    const double replies = std::max(1.0, d.decoded);
    const double polls = std::max(1.0, d.polls);
    d.cpuMsPerPoll = static_cast<double>(p.run.cpuNs) / 1e6 / polls;
    d.readsPerReply = static_cast<double>(p.run.portReads) / replies;
    d.wakeupsPerReply = static_cast<double>(p.run.portWakeups) / replies;
    d.paintsPerPoll = static_cast<double>(p.run.paints) / polls;
    // This is the sum of two medians, not the median of each poll's sum. The time between the
    // written request and the sensor's reply belongs to neither part, so the sensor's own delay is
    // not charged to the tool.
    d.addedMedianMs = p.tickToWrite.median + p.replyToRows.median;
    d.tickToWriteMedianMs = p.tickToWrite.median;
    d.replyToRowsMedianMs = p.replyToRows.median;
    d.replyToReadMedianMs = p.replyToRead.median;
    d.readToRowsMedianMs = p.readToRows.median;
    d.tickToWriteP99Ms = p.tickToWrite.p99;
    d.untimedReplies = static_cast<double>(p.unpairedReplies);
    return d;
}

QString Ratio(double value) {
    return Fixed(value, 2) + u"x"_s;
}

} // namespace

// Runs in the child process: polls every column in turn and prints the rows once all of them are
// done. The simulator has to be up first, because its pty is the port the window opens, and the
// floor has to be running before the first slice is marked.
int RunPollingRows(const Options& o, const std::string& dir) {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    SensorProcess sensor;
    if (!sensor.start(o.sim, dir + "/sim-" + platform.toStdString() + ".log", o.simOptions,
                      SensorProcess::ReplyTimes::Logged))
        fail(u"the simulator did not start"_s);
    // Set before the ToolBench is created, so that the window finds the simulated port from its
    // start.
    qputenv("KV4627S_COM1", QByteArray::fromStdString(sensor.pty()));

    // The floor beside the tool, started first so that its start-up is over before any slice.
    FloorProcess floor;
    if (!floor.start(o.floor, FloorWidgets::AsTheyStood,
                     dir + "/floor-tally-" + platform.toStdString()))
        fail(u"the floor window did not start on "_s + platform);

    // These three lists run in parallel: index i in each belongs to the same column, and the
    // printing loop at the end joins them by it. Each pass of the inner loop has to add exactly
    // one entry to every list.
    std::vector<ToolBench::PollRun> runs;
    std::vector<std::string> deliveries;
    std::vector<SameSecondsPairs> pairs;
    {
        // The enclosing block ends the window's life before the floor and the simulator are
        // stopped, so the tool never polls a sensor that is already gone.
        ToolBench tool(QString::fromStdString(sensor.pty()));
        if (!tool.show() || !tool.portOpen())
            fail(u"the window did not show with the port open on "_s + platform);
        for (const int baud : kMatrixBauds) {
            // Selecting a baud rate reopens the port, so its state is checked again before
            // anything is measured at the new rate.
            if (!tool.selectBaud(baud) || !tool.portOpen())
                fail(u"could not reopen the port at %1 baud"_s.arg(baud));
            for (const std::string& delivery : kDeliveries) {
                if (!sensor.command("delivery " + delivery))
                    fail(u"the simulator refused delivery "_s + QString::fromStdString(delivery));
                // Progress goes to stderr because standard output carries the rows that the parent
                // parses.
                std::fprintf(stderr, "  %s, %d baud, delivery %s: %d s ...\n", qPrintable(platform),
                             baud, delivery.c_str(), o.seconds);
                // A later emplace_back may move the elements, so this reference is good only
                // within this pass of the loop, which is as long as the callback below needs it.
                SameSecondsPairs& beside = pairs.emplace_back(floor);
                // The third argument is the length of a slice in ms, rounded down. The callback
                // hands the poll count so far to the pairs object, which sets the tool's share of
                // the slice beside the floor's.
                runs.push_back(tool.poll(kIntervalMs, o.seconds,
                                         o.seconds * 1000 / kSlicesPerColumn,
                                         [&](std::size_t polls) { beside.mark(polls); }));
                runs.back().baud = baud;
                deliveries.push_back(delivery);
            }
        }
        // VmHWM is the peak resident memory of this process, so the figure covers all the columns
        // together and not one of them. 51200 kB prints as 50.000.
        std::printf("memory peak_mb=%.3f\n", static_cast<double>(StatusKb("VmHWM")) / 1024.0);
    }
    floor.stop();
    // The reply times are fetched only after the simulator has stopped, when no further reply can
    // be added. The one list covers the whole session, and Summarise gets it for each run.
    sensor.stop();
    const std::vector<std::int64_t> replies = sensor.replyTimes();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // The run is moved into the summary, so runs[i] must not be read after this line;
        // FiguresOf takes the baud rate from the summary instead.
        DeliveryFigures d = FiguresOf(Summarise(std::move(runs[i]), replies), deliveries[i]);
        d.pairs = pairs[i].pairs();
        d.floorPaintsPerCycle = pairs[i].floorPaintsPerCycle();
        Print(d);
    }
    std::fflush(stdout);
    return 0;
}

// Divides slice by slice before taking the median, so a change in the host's speed touches both
// sides of a ratio alike.
PairRange CpuTimeRatio(const DeliveryFigures& d) {
    std::vector<double> ratios;
    for (const SlicePair& p : d.pairs) {
        // A slice in which the floor shows no CPU time has no ratio and is left out. A tool at
        // 1.995 ms beside a floor at 1.33 ms gives 1.5.
        if (p.floorMsPerCycle > 0)
            ratios.push_back(p.toolMsPerPoll / p.floorMsPerCycle);
    }
    return PairRangeOf(ratios);
}

// Measures one platform in a child process, as a Qt program picks its platform once, when the
// application object is created. What goes wrong with the child is reported through
// figures.problem instead of ending the run, so the caller can still show the other figures. An
// empty problem means that there is at least one row.
PlatformFigures MeasurePlatform(const Options& o, const std::string& logDir,
                                const std::string& platform) {
    PlatformFigures figures;
    figures.platform = platform;
    // Checked before anything is started, since Qt's xcb plugin cannot come up without a display.
    if (platform == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        figures.problem = "no X server (DISPLAY is not set)";
        return figures;
    }
    const std::string outPath = logDir + "/rows-" + platform + ".txt";
    // O_TRUNC matters when the directory is used again: rows left from an earlier run would
    // otherwise be parsed as this one's. O_CLOEXEC keeps this extra descriptor from surviving an
    // exec.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // /proc/self/exe names the running executable itself, so the child is the same build as the
    // parent wherever it was started from.
    std::vector<std::string> argv{
        "/proc/self/exe", "--polling-rows", "--seconds", std::to_string(o.seconds), "--sim", o.sim,
        "--floor",        o.floor};
    // Each simulator option gets a --sim-option flag of its own, which keeps an option that
    // contains spaces in one piece.
    for (const std::string& s : o.simOptions) {
        argv.push_back("--sim-option");
        argv.push_back(s);
    }
    // The simulator's log of every request and reply stays with the run's figures.
    argv.push_back("--log-dir");
    argv.push_back(logDir);
    ChildProcess child;
    // The platform travels in the environment, where both Qt and RunPollingRows look for it. Only
    // standard output goes to the file.
    const bool started = child.start(argv, {-1, out, -1}, {"QT_QPA_PLATFORM=" + platform});
    ::close(out);
    int status = 0;
    // Grows with the length of a column: three deliveries at 60 s give 3 * 2 * 62 + 120 = 492 s.
    // The 2 s per column and the fixed 120 s leave room for set-up, changes of rate and shutdown.
    const int budgetMs = (static_cast<int>(kDeliveries.size()) * 2 * (o.seconds + 2) + 120) * 1000;
    if (!started || !child.waitExit(budgetMs, &status)) {
        child.stop(SIGTERM, 3000);
        figures.problem = "the polling child did not finish";
        return figures;
    }
    // The exit code means something only after a normal exit, hence the order of the two tests. A
    // child killed by a signal ends up here as well.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        figures.problem = "the polling child failed (see above)";
        return figures;
    }
    std::ifstream text(outPath);
    for (std::string line; std::getline(text, line);) {
        std::istringstream words(line);
        const KeyValues f = ReadKeyValues(words);
        // Lines are told apart by their first word, and a line with any other beginning is
        // ignored, so other text on standard output does no harm.
        if (line.rfind("row ", 0) == 0) {
            DeliveryFigures d;
            d.baud = static_cast<int>(NumberOf(f, "baud"));
            d.delivery = TextOf(f, "delivery");
            d.polls = NumberOf(f, "polls");
            d.repliesSent = NumberOf(f, "replies");
            d.decoded = NumberOf(f, "decoded");
            d.lost = NumberOf(f, "lost");
            d.lateFromLine = NumberOf(f, "late");
            d.ratePercent = NumberOf(f, "rate");
            d.cpuMsPerPoll = NumberOf(f, "cpu");
            d.readsPerReply = NumberOf(f, "reads");
            d.wakeupsPerReply = NumberOf(f, "wakeups");
            d.paintsPerPoll = NumberOf(f, "paints");
            d.addedMedianMs = NumberOf(f, "added");
            d.tickToWriteMedianMs = NumberOf(f, "tickmed");
            d.replyToRowsMedianMs = NumberOf(f, "replymed");
            d.replyToReadMedianMs = NumberOf(f, "readmed");
            d.readToRowsMedianMs = NumberOf(f, "toolmed");
            d.tickToWriteP99Ms = NumberOf(f, "p99");
            d.untimedReplies = NumberOf(f, "untimed");
            d.floorPaintsPerCycle = NumberOf(f, "floorpaints");
            // The pairs come as text and need their own parser; the other figures of the row are
            // plain numbers.
            d.pairs = ParsePairs(TextOf(f, "pairs"));
            figures.rows.push_back(d);
        } else if (line.rfind("memory ", 0) == 0) {
            figures.peakMb = NumberOf(f, "peak_mb");
        }
    }
    // A child can exit with 0 and still leave nothing usable, so an empty result is made a problem
    // too.
    if (figures.rows.empty())
        figures.problem = "the polling child printed no rows";
    return figures;
}

// Adds one section per baud rate, a column for each delivery, and then a section on the floor
// itself. When the platform was not measured, a single heading with the reason takes the place of
// them all.
void AddPlatformSections(SideBySideTable& table, const PlatformFigures& figures,
                         double mbpollMsPerPoll) {
    const QString platform = QString::fromStdString(figures.platform);
    if (!figures.problem.empty()) {
        table.section(u"Cyclic polling on %1: not measured, %2"_s.arg(
            platform, QString::fromStdString(figures.problem)));
        return;
    }
    const double reference = FloorReferenceMs(figures.platform);
    // Pools the floor's slices from every column for the closing section. The verdicts do not use
    // this pool: each column is judged by its own pairs.
    std::vector<double> floorAll;
    for (const DeliveryFigures& d : figures.rows) {
        for (const SlicePair& p : d.pairs)
            floorAll.push_back(p.floorMsPerCycle);
    }
    const PairRange floorOverall = PairRangeOf(floorAll);
    for (const int baud : kMatrixBauds) {
        std::vector<const DeliveryFigures*> rows;
        // Walking the deliveries on the outside puts the rows in the order of kDeliveries,
        // whatever order they were read in, so that each cell lands under its own heading. The
        // pointers refer to figures.rows, which stays unchanged here.
        for (const std::string& delivery : kDeliveries) {
            for (const DeliveryFigures& d : figures.rows) {
                if (d.baud == baud && d.delivery == delivery)
                    rows.push_back(&d);
            }
        }
        // With a delivery missing or present twice, the cells would no longer match the columns,
        // so the whole baud rate is left out.
        if (rows.size() != kDeliveries.size())
            continue;
        // Worked out from the polls sent in the first column: 1200 polls at 50 ms make 60 s.
        const double seconds = rows.front()->polls * kIntervalMs / 1000.0;
        table.section(u"Cyclic polling at %1 ms, %2 baud, %3 platform, about %4 s per column"_s
                          .arg(kIntervalMs)
                          .arg(baud)
                          .arg(platform)
                          .arg(Fixed(seconds, 0)));
        // Calls make once per delivery and returns the cells in column order; every table row of
        // this section is built through it.
        const auto each = [&](const auto& make) {
            QStringList cells;
            for (const DeliveryFigures* d : rows)
                cells << make(*d);
            return cells;
        };
        table.add(u"tool CPU per poll, whole column"_s, each([](const DeliveryFigures& d) {
                      return Fixed(d.cpuMsPerPoll, 3) + u" ms"_s;
                  }),
                  u"info"_s);
        // CPU time on a virtual machine moves with the host's load from one minute to the next,
        // so the tool is only ever set against the floor window running beside it: both
        // processes over the same slices, the pairs' median with the lowest and highest pair.
        table.add(u"floor CPU per cycle beside it, its widgets as they stood: median of pairs"_s,
                  each([](const DeliveryFigures& d) {
                      const PairRange r = FloorRange(d);
                      return r.count ? Fixed(r.median, 3) + u" ms"_s : u"-"_s;
                  }),
                  u"info"_s);
        table.add(u"CPU time tool / that floor, same seconds: median (lowest to highest pair)"_s,
                  each([](const DeliveryFigures& d) {
                      return RangeCell(CpuTimeRatio(d), kCpuTimeRatioLimit, 2, u"x"_s);
                  }),
                  u"<= %1x"_s.arg(Fixed(kCpuTimeRatioLimit, 1)));
        // This compares CPU times from two different moments, so the host's present load is part
        // of the ratio and the row carries no verdict.
        table.add(u"tool / that floor's figure when the targets were set (%1 ms)"_s.arg(
                      Fixed(reference, 2)),
                  each([&](const DeliveryFigures& d) { return Ratio(d.cpuMsPerPoll / reference); }),
                  u"info"_s);
        table.add(u"serial path: tool - that floor, same seconds"_s,
                  each([](const DeliveryFigures& d) {
                      return RangeCell(SerialPathRange(d), kSerialPathLimitMs, 3, u" ms"_s);
                  }),
                  u"<= %1 ms"_s.arg(Fixed(kSerialPathLimitMs, 2)));
        // Zero means that mbpoll gave no figure. Leaving the row out also keeps zero from becoming
        // the divisor in SerialPathRange.
        if (mbpollMsPerPoll > 0) {
            table.add(u"serial path / mbpoll per poll (%1 ms)"_s.arg(Fixed(mbpollMsPerPoll, 3)),
                      each([&](const DeliveryFigures& d) {
                          return RangeCell(SerialPathRange(d, mbpollMsPerPoll), kSerialPathVsMbpoll,
                                           2, u"x"_s);
                      }),
                      u"<= %1x"_s.arg(Fixed(kSerialPathVsMbpoll, 1)));
        }
        table.add(u"chunks per reply as the line delivers it"_s,
                  each([&](const DeliveryFigures& d) {
                      return QString::number(ChunksPerReply(d.delivery, baud));
                  }),
                  u"-"_s);
        table.add(u"port reads per reply"_s, each([&](const DeliveryFigures& d) {
                      // A reply that arrives in one piece should take one read; 1.01 leaves room
                      // for one extra read in a hundred replies. A reply in several pieces may
                      // take up to three reads on average, however many pieces there are.
                      const bool oneChunk = ChunksPerReply(d.delivery, baud) == 1;
                      return SideBySideTable::cell(Fixed(d.readsPerReply, 2),
                                                   oneChunk ? d.readsPerReply <= 1.01
                                                            : d.readsPerReply <= 3.0);
                  }),
                  u"= 1 (one chunk), <= 3"_s);
        table.add(u"event-loop wake-ups to read the port, per reply"_s,
                  each([](const DeliveryFigures& d) { return Fixed(d.wakeupsPerReply, 2); }),
                  u"info"_s);
        // A reply the simulator sent too late for the next request is the line's, not the
        // tool's: on this machine the simulator is now and then scheduled tens of ms late.
        table.add(u"replies lost: whole before the next request, never shown"_s,
                  each([](const DeliveryFigures& d) {
                      return SideBySideTable::cell(Fixed(d.lost, 0), d.lost == 0);
                  }),
                  u"0"_s);
        table.add(u"  replies late from the line: last byte < 1 ms before the next request"_s,
                  each([](const DeliveryFigures& d) {
                      // The number in brackets counts every poll whose reply was not shown, for
                      // whatever reason, so it can be set against the lost and late counts.
                      return Fixed(d.lateFromLine, 0) + u" (polls - shown: "_s +
                             Fixed(d.polls - d.decoded, 0) + u")"_s;
                  }),
                  u"info"_s);
        table.add(u"poll rate, % of the set 20/s"_s, each([](const DeliveryFigures& d) {
                      // At 20 polls a second, 99 % means at least 19.8.
                      return SideBySideTable::cell(Fixed(d.ratePercent, 1), d.ratePercent >= 99.0);
                  }),
                  u">= 99 %"_s);
        // Latency is timed on the wall clock, which slows with the host as CPU time does; the
        // verdict rests on the median scaled to the floor's speed when the targets were set.
        table.add(u"tool-added latency, median, at the floor's speed of %1 ms (as timed)"_s.arg(
                      Fixed(reference, 2)),
                  each([&](const DeliveryFigures& d) {
                      return LatencyCell(d.addedMedianMs, d, reference);
                  }),
                  u"<= %1 ms"_s.arg(Fixed(kLatencyLimitMs, 0)));
        table.add(u"  of which tick -> request written / reply -> rows, medians"_s,
                  each([](const DeliveryFigures& d) {
                      return Fixed(d.tickToWriteMedianMs, 3) + u" / "_s +
                             Fixed(d.replyToRowsMedianMs, 3) + u" ms"_s;
                  }),
                  u"info"_s);
        // Splits the second figure of the row above at the moment the tool reads the port. The two
        // parts are medians taken separately, so they need not add up to it exactly.
        table.add(u"  reply -> rows: line and kernel until the tool reads / the tool"_s,
                  each([](const DeliveryFigures& d) {
                      return Fixed(d.replyToReadMedianMs, 3) + u" / "_s +
                             Fixed(d.readToRowsMedianMs, 3) + u" ms"_s;
                  }),
                  u"info"_s);
        table.add(u"tool's own share: tick -> written + read -> rows, median, scaled alike"_s,
                  each([&](const DeliveryFigures& d) {
                      // Leaves out the wait between the reply and the tool's read, which the row
                      // above gives to the line and the kernel. The sum is scaled and judged like
                      // the full latency.
                      return LatencyCell(d.tickToWriteMedianMs + d.readToRowsMedianMs, d,
                                         reference);
                  }),
                  u"<= %1 ms"_s.arg(Fixed(kLatencyLimitMs, 0)));
        table.add(u"tick -> request written, p99"_s, each([](const DeliveryFigures& d) {
                      return Fixed(d.tickToWriteP99Ms, 3) + u" ms"_s;
                  }),
                  u"info"_s);
        table.add(u"paint events per poll (the floor beside it, per cycle)"_s,
                  each([](const DeliveryFigures& d) {
                      return Fixed(d.paintsPerPoll, 2) + u" ("_s + Fixed(d.floorPaintsPerCycle, 2) +
                             u")"_s;
                  }),
                  u"info"_s);
        table.add(u"replies not timed (rows before the sensor noted the time)"_s,
                  each([](const DeliveryFigures& d) { return Fixed(d.untimedReplies, 0); }),
                  u"info"_s);
    }
    table.section(u"Floor on %1: a bare Qt window in a process of its own beside the tool, "
                  u"the same widget updates every 50 ms, no port"_s.arg(platform));
    // Written even when every baud rate was skipped. Without any pairs, PairRangeOf returns zeros,
    // so this row then reads 0.000 ms and the count of pairs below is 0.
    table.add(u"CPU per cycle, all slices: median (lowest to highest)"_s,
              {u"%1 ms (%2 to %3)"_s.arg(Fixed(floorOverall.median, 3), Fixed(floorOverall.low, 3),
                                         Fixed(floorOverall.high, 3))},
              u"info"_s);
    table.add(u"CPU per cycle when the targets were set"_s, {Fixed(reference, 2) + u" ms"_s},
              u"info"_s);
    // Taken from the first row alone: 1200 polls at 50 ms make 60 s, divided by the number of
    // slices in a column. The test for empty rows guards the call to front().
    const double sliceSeconds =
        figures.rows.empty() ? 0.0
                             : figures.rows.front().polls * kIntervalMs / 1000.0 / kSlicesPerColumn;
    table.add(u"pairs measured, slices of about %1 s"_s.arg(Fixed(sliceSeconds, 1)),
              {QString::number(floorAll.size())}, u"info"_s);
}
