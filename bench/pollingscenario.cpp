#include "bench/pollingscenario.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kTurnaroundMs = 2.0; // the simulator's default pause before replying
constexpr int kRequestBytes = 9;
constexpr int kReplyBytes = 15;

QString Ms(const Spread& s) {
    return u"median %1 ms, p99 %2 ms (n=%3)"_s.arg(Fixed(s.median, 3), Fixed(s.p99, 3))
        .arg(s.count);
}

double LineTimeMs(int baud) {
    return (kRequestBytes + kReplyBytes) * 10.0 * 1000.0 / baud + kTurnaroundMs;
}

} // namespace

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
