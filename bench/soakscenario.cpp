/*
 * Polls one simulated sensor for the whole soak, noting memory at each mark, then holds three
 * accounts of the run against each other: the window's captions, what the port recorded and the
 * reply times in the simulator's log. The exit status comes from that comparison; memory and CPU
 * are only printed.
 */
#include "bench/soakscenario.h"

#include "bench/console.h"
#include "bench/figures.h"
#include "bench/pollingscenario.h"
#include "bench/sensorprocess.h"
#include "bench/toolbench.h"

using namespace Qt::StringLiterals;

int RunSoak(const Options& o, const std::string& scratch) {
    SensorProcess sensor;
    StartSensorAsCom1(sensor, o, scratch + "/soak-sim.log", SensorProcess::ReplyTimes::Logged);
    ToolBench tool(QString::fromStdString(sensor.pty()));
    tool.showWithPortOpen();
    if (!tool.selectBaud(19200))
        fail(u"could not select 19200 baud"_s);
    say(u"Soak: cyclic polling at %1 ms, 19200 baud, %2 min"_s.arg(kIntervalMs).arg(o.minutes));
    const std::int64_t rssStart = StatusKb("VmRSS");
    say(u"  min  0: VmRSS %1 MB"_s.arg(Fixed(Mb(rssStart), 2)));
    std::int64_t rssLast = rssStart;
    int marks = 0;
    // The marks are numbered by counting the calls, the first being minute 0, whose memory has
    // already been printed above.
    ToolBench::PollRun run = tool.poll(kIntervalMs, o.minutes * 60, 60'000, [&](std::size_t) {
        const int minute = marks++;
        if (minute == 0)
            return; // the start
        rssLast = StatusKb("VmRSS");
        say(u"  min %1: VmRSS %2 MB, polls %3, events %4"_s.arg(minute, 2).arg(
            Fixed(Mb(rssLast), 2), tool.pollCount(), tool.eventCount()));
    });
    // Copied out now because run is moved into Summarise() below; from there on its captions and
    // CPU figure are read through figures.run.
    const std::size_t sent = run.port.outputs.size();
    const std::size_t decoded = run.port.rowsUpdated.size();
    const std::int64_t events = run.port.events;
    // Both captions start at 1 when cyclic polling starts; each poll and each event adds one.
    const bool consistent = run.pollCount.toLong() - 1 == static_cast<long>(sent) &&
                            run.eventCount.toLong() - 1 == events;
    // Stopped before its log is read, so that the file no longer grows under replyTimes().
    sensor.stop();
    const PollFigures figures = Summarise(std::move(run), sensor.replyTimes());
    const ReplyAccount& replies = figures.replies;
    // With 100 replies shown and 2 late ones, 100 to 102 events fit.
    const bool oneEventPerReply = EventsFitReplies(events, decoded, replies.lateFromLine);
    // Measured up to the last minute mark, not to the moment of printing; if no mark followed the
    // first, the growth is 0.
    const double growthMb = Mb(rssLast - rssStart);
    say(u"End: lblCounter %1, lblErrCounter %2, polls sent %3, replies decoded %4, lost %5, "
        u"late from the line %6"_s.arg(figures.run.pollCount, figures.run.eventCount)
            .arg(sent)
            .arg(decoded)
            .arg(replies.lost)
            .arg(replies.lateFromLine));
    say(u"Counters %1 (lblCounter - 1 = polls sent, lblErrCounter - 1 = events)"_s.arg(
        consistent ? u"consistent"_s : u"INCONSISTENT"_s));
    say(u"Receive events %1 for %2 replies shown, %3 late from the line%4"_s.arg(events)
            .arg(decoded)
            .arg(replies.lateFromLine)
            .arg(oneEventPerReply ? QString()
                                  : u": NOT ONE PER REPLY, PLUS ONE AT MOST PER LATE REPLY"_s));
    say(u"Memory: VmRSS %1 -> %2 MB (%3 MB), VmHWM %4 MB; CPU %5 % of a core"_s.arg(
        Fixed(Mb(rssStart), 2), Fixed(Mb(rssLast), 2), Fixed(growthMb, 2),
        Fixed(Mb(StatusKb("VmHWM")), 2), Fixed(figures.run.cpuPercent, 2)));
    // Late replies do not fail the soak by themselves; they only widen the number of events
    // allowed.
    return consistent && oneEventPerReply && replies.lost == 0 ? 0 : 1;
}
