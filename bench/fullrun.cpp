#include "bench/fullrun.h"

#include "bench/console.h"
#include "bench/figures.h"
#include "bench/mbpollscenario.h"
#include "bench/pollingmatrix.h"
#include "bench/processclock.h"
#include "bench/sensorprocess.h"
#include "bench/sidebysidetable.h"
#include "bench/startupscenario.h"
#include "bench/toolbench.h"

#include <QByteArray>
#include <QStringList>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr double kMemoryLimitMb = 45.0;

// The tool's CPU per poll at 19200 baud, byte by byte, offscreen: set against mbpoll's.
double ToolMsPerPollAt19200(const PlatformFigures& offscreen) {
    for (const DeliveryFigures& d : offscreen.rows) {
        if (d.baud == 19200 && d.delivery == "byte")
            return d.cpuMsPerPoll;
    }
    return 0;
}

} // namespace

int RunFull(const Options& o, const std::string& scratch) {
    FigureTable table;

    StartupFigures startup;
    ToolBench::CpuSample idle;
    double shownRssMb = 0;
    {
        SensorProcess sensor;
        if (!sensor.start(o.sim, scratch + "/sim.log", o.simOptions))
            fail(u"the simulator did not start"_s);
        qputenv("KV4627S_COM1", QByteArray::fromStdString(sensor.pty()));

        say(u"Start-up: %1 runs of kv-startup-probe ..."_s.arg(o.startupRuns));
        startup = MeasureStartup(o, sensor.pty());

        ToolBench tool(QString::fromStdString(sensor.pty()));
        if (!tool.show() || !tool.portOpen())
            fail(u"the window did not show with the port open on "_s +
                 QString::fromStdString(sensor.pty()));
        shownRssMb = static_cast<double>(StatusKb("VmRSS")) / 1024.0;
        say(u"Idle with the port open: %1 s ..."_s.arg(o.idleSeconds));
        ToolBench::runEventLoopFor(1000);
        idle = tool.idle(o.idleSeconds);
    }

    std::vector<PlatformFigures> platforms;
    for (const std::string platform : {"offscreen", "xcb"}) {
        say(u"Cyclic polling on %1: 2 baud rates x %2 delivery models x %3 s, then the bare "
            u"window twice %4 s ..."_s.arg(QString::fromStdString(platform))
                .arg(kDeliveries.size())
                .arg(o.seconds)
                .arg(o.floorSeconds));
        platforms.push_back(MeasurePlatform(o, scratch, platform));
    }

    say(u"mbpoll -l 100 against the simulator: %1 s ..."_s.arg(o.mbpollSeconds));
    const MbpollFigures mb = MeasureMbpoll(o, o.sim, scratch);

    QStringList columns;
    for (const std::string& d : kDeliveries)
        columns << QString::fromStdString(d);
    SideBySideTable polling(columns);
    for (const PlatformFigures& p : platforms)
        AddPlatformSections(polling, p, MbpollMsPerPoll(mb));

    table.section(u"Idle and memory"_s);
    const double idlePercent =
        idle.wallNs > 0 ? 100.0 * static_cast<double>(idle.cpuNs) / static_cast<double>(idle.wallNs)
                        : 0.0;
    table.addChecked(u"CPU idle, port open, %1 s"_s.arg(o.idleSeconds),
                     u"%1 % of a core"_s.arg(Fixed(idlePercent, 3)), u"about 0 % (< 0.5 %)"_s,
                     idlePercent < 0.5);
    const double peakMb = platforms.front().peakMb;
    table.addChecked(u"peak memory while polling (VmHWM, offscreen)"_s,
                     u"%1 MB"_s.arg(Fixed(peakMb, 1)), u"< %1 MB"_s.arg(Fixed(kMemoryLimitMb, 0)),
                     peakMb > 0 && peakMb < kMemoryLimitMb);
    table.add(u"memory with the window shown (VmRSS)"_s, u"%1 MB"_s.arg(Fixed(shownRssMb, 1)),
              u"-"_s, u"info"_s);

    AddStartupRows(table, startup);
    AddMbpollRows(table, mb, ToolMsPerPollAt19200(platforms.front()));

    say(QString());
    std::fputs(polling.render().toLocal8Bit().constData(), stdout);
    say(QString());
    std::fputs(table.render().toLocal8Bit().constData(), stdout);
    say(u"\n%1 figure(s) missed their target."_s.arg(polling.misses() + table.misses()));
    return 0;
}
