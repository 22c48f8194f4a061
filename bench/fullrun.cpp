/*
 * Runs the scenarios one after another, then prints two tables: polling with the delivery models
 * side by side, and a plain one for the rest. RunFull holds the figures in locals and fills the
 * tables later, because some rows draw on more than one scenario: the polling sections take
 * mbpoll's time per poll, and the instruction rows stand beside a CPU time ratio from the
 * offscreen matrix. The tables count missed and unsure targets for the closing line; the value
 * returned is 0 whatever they count.
 */
#include "bench/fullrun.h"

#include "bench/assistantsections.h"
#include "bench/console.h"
#include "bench/figures.h"
#include "bench/instructioncount.h"
#include "bench/mbpollscenario.h"
#include "bench/pairfigures.h"
#include "bench/pairrange.h"
#include "bench/pollcount.h"
#include "bench/pollingmatrix.h"
#include "bench/pollingplatform.h"
#include "bench/pollingsections.h"
#include "bench/processclock.h"
#include "bench/sensorprocess.h"
#include "bench/sidebysidetable.h"
#include "bench/startupscenario.h"
#include "bench/toolbench.h"

#include <QStringList>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Applies to the floor with its widgets as they stood; the ratio to the floor as built now is
// shown for information, without a limit.
constexpr double kInstructionRatioLimit = 1.0;

// The column counted under callgrind, as the polling matrix measured it in CPU time.
const DeliveryFigures* CountedColumn(const PlatformFigures& offscreen) {
    for (const DeliveryFigures& d : offscreen.rows) {
        if (d.baud == kCountedBaud && d.delivery == kCountedDelivery)
            return &d;
    }
    // Null when the matrix has no such column; AddInstructionRows then leaves out the CPU time
    // row.
    return nullptr;
}

void AddInstructionRows(FigureTable& table, const InstructionFigures& n,
                        const DeliveryFigures* sameColumn) {
    table.section(u"Instructions, counted by callgrind: offscreen, 19200 baud, byte by byte, "
                  u"%1 polls after %2 to warm up"_s.arg(kCountedPolls)
                      .arg(kWarmUpPolls));
    if (!n.problem.empty()) {
        table.add(u"instructions"_s, u"not counted: "_s + QString::fromStdString(n.problem), u"-"_s,
                  u"MISS"_s);
        return;
    }
    const auto millions = [](double v) { return Fixed(v / 1e6, 3) + u" M"_s; };
    table.add(u"tool instructions per poll (serial path included)"_s, millions(n.toolPerPoll),
              u"-"_s, u"info"_s);
    table.add(u"floor instructions per cycle, its widgets as they stood"_s,
              millions(n.floorPerCycle), u"-"_s, u"info"_s);
    table.add(u"floor instructions per cycle, widgets as the window builds them now"_s,
              millions(n.floorLikeNowPerCycle), u"-"_s, u"info"_s);
    // A floor of 0 gives a ratio of 0, which the check below refuses, so an empty count cannot
    // pass as a perfect one. 9 M for the tool over 10 M for the floor gives 0.900x and passes.
    const double ratio = n.floorPerCycle > 0 ? n.toolPerPoll / n.floorPerCycle : 0;
    table.addChecked(u"tool / floor as its widgets stood, in instructions"_s,
                     Fixed(ratio, 3) + u"x"_s, u"<= %1x"_s.arg(Fixed(kInstructionRatioLimit, 1)),
                     ratio > 0 && ratio <= kInstructionRatioLimit);
    table.add(u"tool / floor as the window builds its widgets now, in instructions"_s,
              Fixed(n.floorLikeNowPerCycle > 0 ? n.toolPerPoll / n.floorLikeNowPerCycle : 0, 3) +
                  u"x"_s,
              u"-"_s, u"info"_s);
    if (sameColumn) {
        const PairRange r = CpuTimeRatio(*sameColumn);
        // section(' ', 0, -2) cuts the cell's last space-separated word: "a b c" becomes "a b".
        table.add(u"beside it, CPU time tool / floor as it stood, same seconds (that column)"_s,
                  RangeCell(r, kCpuTimeRatioLimit, 2, u"x"_s).section(QLatin1Char(' '), 0, -2),
                  u"<= %1x"_s.arg(Fixed(kCpuTimeRatioLimit, 1)),
                  RangeVerdict(r, kCpuTimeRatioLimit));
    }
    // The divisor is at least 1, so a run without polls shows its bare count instead of dividing
    // by zero.
    const auto perPoll = [](std::int64_t count, double polls) {
        return Fixed(static_cast<double>(count) / std::max(1.0, polls), 2);
    };
    table.add(u"paint events per counted poll / per floor cycle as it stood / as now"_s,
              u"%1 / %2 / %3"_s.arg(perPoll(n.paints, n.polls),
                                    perPoll(n.floorPaints, kCountedPolls),
                                    perPoll(n.floorLikeNowPaints, kCountedPolls)),
              u"-"_s, u"info"_s);
    // Reads and wake-ups are set against decoded replies, not polls: 90 reads for 45 replies out
    // of 50 polls show as 2.00.
    const double replies = std::max<double>(1.0, static_cast<double>(n.decoded));
    table.add(u"counted polls: replies decoded, port reads and wake-ups per reply"_s,
              u"%1 of %2, %3, %4"_s.arg(n.decoded).arg(n.polls).arg(
                  Fixed(static_cast<double>(n.reads) / replies, 2),
                  Fixed(static_cast<double>(n.wakeups) / replies, 2)),
              u"-"_s, u"info"_s);
}

} // namespace

int RunFull(const Options& o, const std::string& scratch) {
    FigureTable table;
    const std::string logDir = o.logDir.empty() ? scratch : o.logDir;

    // These outlive the block below, which ends the tool and then the sensor, in reverse order of
    // their declaration, before polling is measured. The tool's port thus keeps its other end for
    // as long as the tool exists.
    StartupFigures startup;
    ToolBench::CpuSample idle;
    double shownRssMb = 0;
    {
        SensorProcess sensor;
        StartSensorAsCom1(sensor, o, scratch + "/sim.log");

        say(u"Start-up: %1 runs of kv-startup-probe ..."_s.arg(o.startupRuns));
        startup = MeasureStartup(o, sensor.pty());

        ToolBench tool(QString::fromStdString(sensor.pty()));
        tool.showWithPortOpen(QString::fromStdString(sensor.pty()));
        shownRssMb = Mb(StatusKb("VmRSS"));
        say(u"Idle with the port open: %1 s ..."_s.arg(o.idleSeconds));
        // A second of event loop lets the work of showing the window and opening the port die
        // down, so that it is not counted as idle time.
        ToolBench::runEventLoopFor(1000);
        idle = tool.idle(o.idleSeconds);
    }

    std::vector<PlatformFigures> platforms;
    // offscreen has to stay first: peak memory and the column beside the instruction counts are
    // taken from platforms.front().
    for (const std::string platform : {"offscreen", "xcb"}) {
        say(u"Cyclic polling on %1: 2 baud rates x %2 delivery models x %3 s, the bare window "
            u"beside it ..."_s.arg(QString::fromStdString(platform))
                .arg(kDeliveries.size())
                .arg(o.seconds));
        platforms.push_back(MeasurePlatform(o, logDir, platform));
    }

    say(u"mbpoll -l 100 against the simulator: %1 s ..."_s.arg(o.mbpollSeconds));
    const MbpollFigures mb = MeasureMbpoll(o, o.sim, scratch);

    say(u"Instructions per poll under callgrind: the tool and the bare window twice, at once ..."_s);
    const InstructionFigures instructions = CountInstructions(o, logDir);

    QStringList columns;
    for (const std::string& d : kDeliveries)
        columns << QString::fromStdString(d);
    SideBySideTable polling(columns);
    for (const PlatformFigures& p : platforms)
        AddPlatformSections(polling, p, MbpollMsPerPoll(mb));

    table.section(u"Idle and memory"_s);
    // CPU time over wall time, as a percentage of one core: 30 ms in 10 s is 0.300 % and passes,
    // while exactly 0.5 % misses. Without wall time the result is 0.
    const double idlePercent =
        idle.wallNs > 0 ? 100.0 * static_cast<double>(idle.cpuNs) / static_cast<double>(idle.wallNs)
                        : 0.0;
    table.addChecked(u"CPU idle, port open, %1 s"_s.arg(o.idleSeconds),
                     u"%1 % of a core"_s.arg(Fixed(idlePercent, 3)), u"about 0 % (< 0.5 %)"_s,
                     idlePercent < 0.5);
    // A peak of 0 fails the check below, so a reading that gave nothing is not taken for low
    // memory.
    const double peakMb = platforms.front().peakMb;
    table.addChecked(u"peak memory while polling (VmHWM, offscreen)"_s,
                     u"%1 MB"_s.arg(Fixed(peakMb, 1)), u"< %1 MB"_s.arg(Fixed(kMemoryLimitMb, 0)),
                     peakMb > 0 && peakMb < kMemoryLimitMb);
    table.add(u"memory with the window shown (VmRSS)"_s, u"%1 MB"_s.arg(Fixed(shownRssMb, 1)),
              u"-"_s, u"info"_s);

    AddInstructionRows(table, instructions, CountedColumn(platforms.front()));
    AddStartupRows(table, startup);
    AddMbpollRows(table, mb);
    AddAssistantSections(table, o, scratch, logDir);

    say(QString());
    std::fputs(polling.render().toLocal8Bit().constData(), stdout);
    say(QString());
    std::fputs(table.render().toLocal8Bit().constData(), stdout);
    say(u"\n%1 figure(s) missed their target; %2 could not be told on this machine (unsure: "
        u"their pairs fell on both sides of the target)."_s.arg(polling.misses() + table.misses())
            .arg(polling.unsure() + table.unsure()));
    if (instructions.seconds > 0)
        say(u"Counting instructions took %1 s."_s.arg(Fixed(instructions.seconds, 0)));
    return 0;
}
