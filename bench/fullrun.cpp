#include "bench/fullrun.h"

#include "bench/console.h"
#include "bench/figures.h"
#include "bench/mbpollscenario.h"
#include "bench/pollingscenario.h"
#include "bench/sensorprocess.h"
#include "bench/startupscenario.h"
#include "bench/toolbench.h"
#include "bench/widgetfloor.h"

#include <QByteArray>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr double kMemoryLimitMb = 45.0;

} // namespace

int RunFull(const Options& o, const std::string& scratch) {
    FigureTable table;

    SensorProcess sensor;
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

    AddStartupRows(table, startup);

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
