/*
 * Times one run of the assistant's full sweep on a line where nothing answers and turns the
 * outcome into table rows. MeasureSweep takes the planned times and probe count from
 * FullSweepTime, then has RunTimed run the command while reading what arrives on the line.
 * AddSweepRows holds the measured time against a fixed limit and the probes counted against the
 * plan.
 */
#include "bench/sweepscenario.h"

#include "bench/emptyline.h"
#include "bench/timedcommand.h"

using namespace Qt::StringLiterals;

namespace {

constexpr double kSweepLimitS = 90.0;
// A sweep probe is a read of one register: 8 bytes on the line.
constexpr long long kProbeBytes = 8;

} // namespace

SweepFigures MeasureSweep(const Options& o, const std::string& scratch) {
    SweepFigures figures;
    figures.plan = FullSweepTime();
    EmptyLine line;
    // Without a line the figures go back with exit code -1, which the time row shows as a failed
    // run.
    if (!line.ok())
        return figures;
    // The 300 s allowed here lie well above the 90 s limit, so a slow sweep still gets a real time
    // to miss with.
    const TimedRun run = RunTimed({o.assistant, "find", "--port", line.port(), "--sweep"},
                                  scratch + "/sweep.err", 300'000, line.lineFd());
    figures.ms = run.exitMs;
    figures.exitCode = run.exitCode;
    // Integer division counts whole probes only: 20 bytes make 2.
    figures.probesSeen = run.drained / kProbeBytes;
    return figures;
}

void AddSweepRows(FigureTable& table, const SweepFigures& figures) {
    const SweepTime& plan = figures.plan;
    table.section(u"The assistant: sweep of addresses 1 to 247 at the four rates, nothing on "
                  u"the line (kv4627s-assistant find --sweep on a bare pseudo-terminal)"_s);
    table.add(u"floor: the probes' line time plus the sensor's turnaround; as the link waits"_s,
              u"%1 s; %2 s"_s.arg(Fixed(Seconds(plan.floor), 1), Fixed(Seconds(plan.planned), 1)),
              u"-"_s, u"floor"_s);
    // Exit status 1 is Find's "none found", the one answer an empty line can give.
    const bool ended = figures.exitCode == 1;
    table.addChecked(u"time for the sweep (start to exit)"_s,
                     ended ? u"%1 s; floor %2 s"_s.arg(Fixed(figures.ms / 1000, 1),
                                                       Fixed(Seconds(plan.floor), 1))
                           : u"did not end as it should (exit %1)"_s.arg(figures.exitCode),
                     u"<= %1 s"_s.arg(Fixed(kSweepLimitS, 0)),
                     ended && figures.ms <= kSweepLimitS * 1000);
    table.addChecked(u"probes that reached the line"_s,
                     u"%1 of %2"_s.arg(figures.probesSeen).arg(plan.probes), u"all"_s,
                     figures.probesSeen == plan.probes);
}
