/*
 * Polls the simulated sensor through the tool once for each baud rate and delivery, with the floor
 * process running alongside, and prints the figures. The raw runs, delivery names and slice pairs
 * are gathered first; only after the tool, the floor and the sensor have been ended are the reply
 * times fetched, matched to the runs and printed. The memory line therefore comes before the row
 * lines.
 */
#include "bench/pollingrows.h"

#include "bench/console.h"
#include "bench/deliveryrow.h"
#include "bench/floorprocess.h"
#include "bench/pollingmatrix.h"
#include "bench/pollingscenario.h"
#include "bench/processclock.h"
#include "bench/samesecondspairs.h"
#include "bench/sensorprocess.h"
#include "bench/toolbench.h"

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

DeliveryFigures FiguresOf(const PollFigures& p, const std::string& delivery) {
    DeliveryFigures d;
    d.baud = p.run.baud;
    d.delivery = delivery;
    d.polls = static_cast<double>(p.pollsSent);
    d.repliesSent = static_cast<double>(p.repliesSent);
    d.decoded = static_cast<double>(p.decoded);
    d.lost = static_cast<double>(p.replies.lost);
    d.lateFromLine = static_cast<double>(p.replies.lateFromLine);
    // The set rate is 1000 / 50 = 20 polls/s, so a measured 19.8 polls/s gives 99 %.
    d.ratePercent = 100.0 * p.rate / (1000.0 / kIntervalMs);
    // At least 1, so a column with no decoded reply or no poll does not divide by zero; its
    // per-reply or per-poll figures are then plain totals.
    const double replies = std::max(1.0, d.decoded);
    const double polls = std::max(1.0, d.polls);
    d.cpuMsPerPoll = static_cast<double>(p.run.cpuNs) / 1e6 / polls;
    d.readsPerReply = static_cast<double>(p.run.portReads) / replies;
    d.wakeupsPerReply = static_cast<double>(p.run.portWakeups) / replies;
    d.paintsPerPoll = static_cast<double>(p.run.paints) / polls;
    // The sum of two medians, each over its own samples, not the median of per-poll sums.
    d.addedMedianMs = p.tickToWrite.median + p.replyToRows.median;
    d.tickToWriteMedianMs = p.tickToWrite.median;
    d.replyToRowsMedianMs = p.replyToRows.median;
    d.replyToReadMedianMs = p.replyToRead.median;
    d.readToRowsMedianMs = p.readToRows.median;
    d.tickToWriteP99Ms = p.tickToWrite.p99;
    d.untimedReplies = static_cast<double>(p.unpairedReplies);
    return d;
}

} // namespace

int RunPollingRows(const Options& o, const std::string& dir) {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    SensorProcess sensor;
    StartSensorAsCom1(sensor, o, dir + "/sim-" + platform.toStdString() + ".log",
                      SensorProcess::ReplyTimes::Logged);

    // The floor beside the tool, started first so that its start-up is over before any slice.
    FloorProcess floor;
    if (!floor.start(o.floor, FloorWidgets::AsTheyStood,
                     dir + "/floor-tally-" + platform.toStdString()))
        fail(u"the floor window did not start on "_s + platform);

    // Entry i of all three vectors belongs to the same column; the loop at the end joins them by
    // index.
    std::vector<ToolBench::PollRun> runs;
    std::vector<std::string> deliveries;
    std::vector<SameSecondsPairs> pairs;
    {
        ToolBench tool(QString::fromStdString(sensor.pty()));
        tool.showWithPortOpen(platform);
        for (const int baud : kMatrixBauds) {
            if (!tool.selectBaud(baud) || !tool.portOpen())
                fail(u"could not reopen the port at %1 baud"_s.arg(baud));
            for (const std::string& delivery : kDeliveries) {
                if (!sensor.command("delivery " + delivery))
                    fail(u"the simulator refused delivery "_s + QString::fromStdString(delivery));
                std::fprintf(stderr, "  %s, %d baud, delivery %s: %d s ...\n", qPrintable(platform),
                             baud, delivery.c_str(), o.seconds);
                // This reference holds only until the next emplace_back, which may move the
                // elements; the callback marks slices through it during this column's poll.
                SameSecondsPairs& beside = pairs.emplace_back(floor);
                runs.push_back(tool.poll(kIntervalMs, o.seconds,
                                         o.seconds * 1000 / kSlicesPerColumn,
                                         [&](std::size_t polls) { beside.mark(polls); }));
                runs.back().baud = baud;
                deliveries.push_back(delivery);
            }
        }
        // VmHWM is the process's peak, so one reading after the last column covers them all. Taken
        // here, it leaves out what the summaries below allocate.
        std::printf("memory peak_mb=%.3f\n", Mb(StatusKb("VmHWM")));
    }
    floor.stop();
    sensor.stop();
    const std::vector<std::int64_t> replies = sensor.replyTimes();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        DeliveryFigures d = FiguresOf(Summarise(std::move(runs[i]), replies), deliveries[i]);
        d.pairs = pairs[i].pairs();
        d.floorPaintsPerCycle = pairs[i].floorPaintsPerCycle();
        PrintRow(d);
    }
    std::fflush(stdout);
    return 0;
}
