/*
 * Turns one run's raw timestamps into counts, a rate and delay spreads. The sensor's reply times
 * can span several runs, so those of this run are cut out by time before anything is paired with
 * them.
 */
#include "bench/pollingscenario.h"

using namespace Qt::StringLiterals;

PollFigures Summarise(ToolBench::PollRun run, const std::vector<std::int64_t>& replyTimes) {
    PollFigures p;
    p.pollsSent = run.port.outputs.size();
    p.decoded = run.port.rowsUpdated.size();
    // n ticks span n - 1 intervals: 21 ticks across 1 s give 20 polls/s. With fewer than two ticks
    // the rate stays 0.
    if (run.ticks.size() >= 2) {
        p.rate = static_cast<double>(run.ticks.size() - 1) /
                 (static_cast<double>(run.ticks.back() - run.ticks.front()) / 1e9);
    }
    p.tickToWrite = SpreadOf(PairedDelaysMs(run.ticks, run.writes));
    p.tickToOutput = SpreadOf(PairedDelaysMs(run.ticks, run.port.outputs));
    p.writeToRows = SpreadOf(PairedDelaysMs(run.writes, run.port.rowsUpdated));
    // Without ticks there is no time window, and the reply figures keep their defaults.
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
        const SplitDelays split = SplitDelaysMs(mine, run.reads, run.port.rowsUpdated);
        p.replyToRead = SpreadOf(split.toMiddle);
        p.readToRows = SpreadOf(split.middleToEnd);
        p.writeToReply = SpreadOf(PairedDelaysMs(run.writes, mine));
        p.repliesSent = mine.size();
        p.replies = AccountReplies(run.port.outputs, mine, run.port.rowsUpdated);
    }
    // Moved last, since the figures above read the run's vectors.
    p.run = std::move(run);
    return p;
}
