/*
 * Counts instructions, port reads, wake-ups and paints over one exact stretch of polls. The sensor
 * and the window are set up first, then a callback given each poll's number switches the counting
 * on after the warm-up and off at the end. All the counters are taken at the same two marks, so
 * they describe the same polls.
 */
#include "bench/pollcount.h"

#include "bench/callgrindcontrol.h"
#include "bench/console.h"
#include "bench/eventcounter.h"
#include "bench/pollingscenario.h"
#include "bench/portwrites.h"
#include "bench/sensorprocess.h"
#include "bench/toolbench.h"

#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

int RunPollCount(const Options& o, const std::string& scratch) {
    if (!kCanCountInstructions)
        fail(u"built without valgrind's headers: cannot count instructions"_s);
    SensorProcess sensor;
    StartSensorAsCom1(sensor, o, scratch + "/count-sim.log");
    ToolBench tool(QString::fromStdString(sensor.pty()));
    tool.showWithPortOpen();
    if (!tool.selectBaud(kCountedBaud) ||
        !sensor.command(std::string("delivery ") + kCountedDelivery))
        fail(u"could not poll at 19200 baud byte by byte"_s);

    // With 20 warm-up polls and countPolls at 100, the marks are polls 21 and 121, which lie 100
    // polls apart.
    const auto first = static_cast<std::size_t>(kWarmUpPolls) + 1;
    const std::size_t end = first + static_cast<std::size_t>(o.countPolls);
    std::unique_ptr<EventCounter> events;
    std::int64_t reads = 0;
    ForwardingCommControl::Record counted;
    tool.pollExactly(kCountIntervalMs, end, [&](std::size_t poll) {
        if (poll == first) {
            // The results are dropped on purpose: both calls clear what the warm-up gathered.
            // Instruction counting starts last and stops first, which keeps this bookkeeping out
            // of the count.
            PortWrites::TakeReads();
            tool.takePortRecord();
            events = std::make_unique<EventCounter>(PortWrites::WatchedFd());
            StartCountingInstructions();
        } else if (poll == end) {
            StopCountingInstructions();
            reads = PortWrites::TakeReads();
            counted = tool.takePortRecord();
        }
    });
    std::printf("counted polls=%zu decoded=%zu reads=%lld wakeups=%lld paints=%lld\n",
                counted.outputs.size(), counted.rowsUpdated.size(), static_cast<long long>(reads),
                static_cast<long long>(events ? events->wakeups() : 0),
                static_cast<long long>(events ? events->paints() : 0));
    std::fflush(stdout);
    return 0;
}
