#include "bench/pollcount.h"

#include "bench/callgrindcontrol.h"
#include "bench/console.h"
#include "bench/eventcounter.h"
#include "bench/pollingscenario.h"
#include "bench/portwrites.h"
#include "bench/sensorprocess.h"
#include "bench/toolbench.h"

#include <QByteArray>
#include <cstdio>
#include <memory>

using namespace Qt::StringLiterals;

int RunPollCount(const Options& o, const std::string& scratch) {
    if (!kCanCountInstructions)
        fail(u"built without valgrind's headers: cannot count instructions"_s);
    SensorProcess sensor;
    if (!sensor.start(o.sim, scratch + "/count-sim.log", o.simOptions))
        fail(u"the simulator did not start"_s);
    qputenv("KV4627S_COM1", QByteArray::fromStdString(sensor.pty()));
    ToolBench tool(QString::fromStdString(sensor.pty()));
    if (!tool.show() || !tool.portOpen())
        fail(u"the window did not show with the port open"_s);
    if (!tool.selectBaud(19200) || !sensor.command("delivery byte"))
        fail(u"could not poll at 19200 baud byte by byte"_s);

    const auto first = static_cast<std::size_t>(kWarmUpPolls) + 1;
    const std::size_t end = first + static_cast<std::size_t>(o.countPolls);
    std::unique_ptr<EventCounter> events;
    std::int64_t reads = 0;
    ForwardingCommControl::Record counted;
    tool.pollExactly(kCountIntervalMs, end, [&](std::size_t poll) {
        if (poll == first) {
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
