/*
 * Measures how long it takes to find one sensor, and turns the times into table rows. MeasureFind
 * takes the rate from WorstRateForFind, starts a simulated sensor at that rate for each delivery,
 * and times the search twice over: through TimeFind, then as the assistant's find command. Runs on
 * a port that does not exist then show what the program costs by itself. Failed runs are counted
 * beside the times, so the medians cover successful runs only. AddFindRows holds only Find's own
 * time against the limit.
 */
#include "bench/findscenario.h"

#include "bench/findtiming.h"
#include "bench/sensorprocess.h"
#include "bench/timedcommand.h"

#include <QStringList>
#include <fstream>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRuns = 3;
constexpr int kAddress = 7;
constexpr double kFindLimitS = 2.0;

} // namespace

FindFigures MeasureFind(const Options& o, const std::string& scratch, const std::string& logDir) {
    FindFigures figures;
    figures.plan = WorstRateForFind();
    const std::string baud = std::to_string(figures.plan.baud);
    std::ofstream timeline(logDir + "/find-probes.txt");
    timeline << "# delivery run: ms from Find's start at which each probe went out; found at\n";
    for (const std::string delivery : {"byte", "usb16"}) {
        FindFigures::Column column{delivery, {}, {}, 0, 0};
        SensorProcess sensor;
        if (!sensor.start(
                o.sim, scratch + "/find-sim-" + delivery + ".log",
                {"--baud", baud, "--address", std::to_string(kAddress), "--delivery", delivery})) {
            // Without a sensor both sets of runs count as failed; the column is still added, so
            // its row shows up as a miss instead of vanishing.
            column.failures = column.programFailures = kRuns;
            figures.columns.push_back(column);
            continue;
        }
        for (int i = 0; i < kRuns; ++i) {
            const FindTiming run = TimeFind(sensor.pty(), 30'000);
            timeline << delivery << ' ' << i << ':';
            for (const double ms : run.probeSentMs)
                timeline << ' ' << ms;
            // The -1 marks a run without a find in the text file only; it never enters findMs.
            timeline << "; found " << (run.foundMs ? *run.foundMs : -1.0) << '\n';
            if (run.foundMs)
                column.findMs.push_back(*run.foundMs);
            else
                ++column.failures;
        }
        // The whole line must match, such as "/dev/pts/5 9600 7 query", so a sensor reported at
        // another rate or address counts as not found.
        const std::string wanted =
            sensor.pty() + ' ' + baud + ' ' + std::to_string(kAddress) + " query";
        for (int i = 0; i < kRuns; ++i) {
            const TimedRun run = RunTimed({o.assistant, "find", "--port", sensor.pty()},
                                          scratch + "/find-" + delivery + ".err", 30'000);
            bool found = false;
            // Takes the time of the first matching line, not that of the program's exit.
            for (std::size_t l = 0; l < run.lines.size() && !found; ++l) {
                if (run.lines[l] == wanted) {
                    column.programMs.push_back(run.lineMs[l]);
                    found = true;
                }
            }
            if (!found)
                ++column.programFailures;
        }
        figures.columns.push_back(column);
    }
    for (int i = 0; i < kRuns; ++i) {
        const TimedRun run = RunTimed({o.assistant, "find", "--port", scratch + "/no-such-port"},
                                      scratch + "/find-no-port.err", 30'000);
        // Finding nothing is the expected end here, so any exit code from 0 up gives a usable
        // time.
        if (run.exitCode >= 0)
            figures.noPortMs.push_back(run.exitMs);
    }
    return figures;
}

void AddFindRows(FigureTable& table, const FindFigures& figures) {
    const FindProbes& plan = figures.plan;
    table.section(u"The assistant: Find, one sensor at %1 baud, the rate Find reaches last "
                  u"(kv4627s-assistant find, %2 runs a column)"_s.arg(plan.baud)
                      .arg(kRuns));
    table.add(u"probes it needs: %1"_s.arg(QStringList(plan.probes).join(u", "_s)),
              u"line %1 s, +turnaround %2 s, waited %3 s"_s.arg(
                  Fixed(Seconds(plan.line), 3), Fixed(Seconds(plan.lineAndTurnaround), 3),
                  Fixed(Seconds(plan.planned), 3)),
              u"-"_s, u"floor"_s);
    for (const FindFigures::Column& c : figures.columns) {
        // With three times, nearest rank makes the median the second of them in order and p99 the
        // same as the largest.
        const Spread s = SpreadOf(c.findMs);
        // Checked on the slowest run, not the median: 1.2, 1.3 and 2.1 s miss a limit of 2 s. The
        // count is tested as well because a spread of no values has a max of 0, which would pass.
        table.addChecked(u"time to found, %1 delivery (Find itself: its start to found)"_s.arg(
                             QString::fromStdString(c.delivery)),
                         u"median %1 s, max %2 s; floor %3 s%4"_s
                             .arg(Fixed(s.median / 1000, 3), Fixed(s.max / 1000, 3),
                                  Fixed(Seconds(plan.line), 3))
                             .arg(c.failures ? u", %1 not found"_s.arg(c.failures) : QString()),
                         u"<= %1 s"_s.arg(Fixed(kFindLimitS, 0)),
                         s.count > 0 && c.failures == 0 && s.max <= kFindLimitS * 1000);
    }
    // What a technician at the command line waits: the program's start-up comes on top.
    for (const FindFigures::Column& c : figures.columns) {
        // If no run printed the wanted line, the times read 0.000 s and the "not found" count
        // tells why.
        const Spread s = SpreadOf(c.programMs);
        table.add(
            u"the same by kv4627s-assistant find, %1 (the program's start to its line)"_s.arg(
                QString::fromStdString(c.delivery)),
            u"median %1 s, max %2 s%3"_s.arg(Fixed(s.median / 1000, 3), Fixed(s.max / 1000, 3))
                .arg(c.programFailures ? u", %1 not found"_s.arg(c.programFailures) : QString()),
            u"-"_s, u"info"_s);
    }
    // Read against the rows above, this shows how much of the command's time is not spent
    // searching.
    const Spread start = SpreadOf(figures.noPortMs);
    table.add(u"of which the program's start and end (find on a port not there)"_s,
              u"median %1 s"_s.arg(Fixed(start.median / 1000, 3)), u"-"_s, u"info"_s);
}
