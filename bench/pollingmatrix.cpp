#include "bench/pollingmatrix.h"

#include "bench/childprocess.h"
#include "bench/console.h"
#include "bench/figures.h"
#include "bench/pollingscenario.h"
#include "bench/processclock.h"
#include "bench/sensorprocess.h"
#include "bench/toolbench.h"
#include "sim/delivery.h"

#include <QByteArray>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The bare window's CPU per 50 ms cycle as it stood when the serial path's targets were set:
// 1.33 ms offscreen (this bench), and 3.9 % of a core, 1.95 ms, on xcb under Xvfb.
double FloorReferenceMs(const std::string& platform) {
    return platform == "xcb" ? 1.95 : 1.33;
}

constexpr double kSerialPathLimitMs = 0.25;
constexpr double kSerialPathVsMbpoll = 0.5;
constexpr int kReplyBytes = 15;

// How many pieces the model hands a poll's reply to the reader in.
std::size_t ChunksPerReply(const std::string& delivery, int baud) {
    const auto model = sim::parseDelivery(delivery);
    return sim::planDelivery(model.value_or(sim::Delivery::Byte), kReplyBytes, 0,
                             10'000'000'000 / baud)
        .size();
}

void Print(const DeliveryFigures& d) {
    std::printf("row baud=%d delivery=%s polls=%.0f replies=%.0f decoded=%.0f rate=%.3f "
                "cpu=%.6f reads=%.6f wakeups=%.6f paints=%.6f added=%.6f tickmed=%.6f "
                "replymed=%.6f readmed=%.6f toolmed=%.6f p99=%.6f untimed=%.0f\n",
                d.baud, d.delivery.c_str(), d.polls, d.repliesSent, d.decoded, d.ratePercent,
                d.cpuMsPerPoll, d.readsPerReply, d.wakeupsPerReply, d.paintsPerPoll,
                d.addedMedianMs, d.tickToWriteMedianMs, d.replyToRowsMedianMs,
                d.replyToReadMedianMs, d.readToRowsMedianMs, d.tickToWriteP99Ms, d.untimedReplies);
}

DeliveryFigures FiguresOf(const PollFigures& p, const std::string& delivery) {
    DeliveryFigures d;
    d.baud = p.run.baud;
    d.delivery = delivery;
    d.polls = static_cast<double>(p.pollsSent);
    d.repliesSent = static_cast<double>(p.repliesSent);
    d.decoded = static_cast<double>(p.decoded);
    d.ratePercent = 100.0 * p.rate / (1000.0 / kIntervalMs);
    const double replies = std::max(1.0, d.decoded);
    const double polls = std::max(1.0, d.polls);
    d.cpuMsPerPoll = static_cast<double>(p.run.cpuNs) / 1e6 / polls;
    d.readsPerReply = static_cast<double>(p.run.portReads) / replies;
    d.wakeupsPerReply = static_cast<double>(p.run.portWakeups) / replies;
    d.paintsPerPoll = static_cast<double>(p.run.paints) / polls;
    d.addedMedianMs = p.tickToWrite.median + p.replyToRows.median;
    d.tickToWriteMedianMs = p.tickToWrite.median;
    d.replyToRowsMedianMs = p.replyToRows.median;
    d.replyToReadMedianMs = p.replyToRead.median;
    d.readToRowsMedianMs = p.readToRows.median;
    d.tickToWriteP99Ms = p.tickToWrite.p99;
    d.untimedReplies = static_cast<double>(p.unpairedReplies);
    return d;
}

std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        const auto eq = word.find('=');
        if (eq != std::string::npos)
            fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fields;
}

double Number(const std::map<std::string, std::string>& fields, const std::string& key) {
    const auto it = fields.find(key);
    return it == fields.end() ? 0.0 : std::strtod(it->second.c_str(), nullptr);
}

QString Ratio(double value) {
    return Fixed(value, 2) + u"x"_s;
}

} // namespace

int RunPollingRows(const Options& o, const std::string& scratch) {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    SensorProcess sensor;
    std::vector<std::string> simOptions{"--timestamps"};
    simOptions.insert(simOptions.end(), o.simOptions.begin(), o.simOptions.end());
    if (!sensor.start(o.sim, scratch + "/sim-" + platform.toStdString() + ".log", simOptions))
        fail(u"the simulator did not start"_s);
    qputenv("KV4627S_COM1", QByteArray::fromStdString(sensor.pty()));

    std::vector<ToolBench::PollRun> runs;
    std::vector<std::string> deliveries;
    {
        ToolBench tool(QString::fromStdString(sensor.pty()));
        if (!tool.show() || !tool.portOpen())
            fail(u"the window did not show with the port open on "_s + platform);
        for (const int baud : kMatrixBauds) {
            if (!tool.selectBaud(baud) || !tool.portOpen())
                fail(u"could not reopen the port at %1 baud"_s.arg(baud));
            for (const std::string& delivery : kDeliveries) {
                if (!sensor.command("delivery " + delivery))
                    fail(u"the simulator refused delivery "_s + QString::fromStdString(delivery));
                std::fprintf(stderr, "  %s, %d baud, delivery %s: %d s ...\n", qPrintable(platform),
                             baud, delivery.c_str(), o.seconds);
                runs.push_back(tool.poll(kIntervalMs, o.seconds));
                runs.back().baud = baud;
                deliveries.push_back(delivery);
            }
        }
        std::printf("memory peak_mb=%.3f\n", static_cast<double>(StatusKb("VmHWM")) / 1024.0);
    }
    sensor.stop();
    const std::vector<std::int64_t> replies = sensor.replyTimes();
    for (std::size_t i = 0; i < runs.size(); ++i)
        Print(FiguresOf(Summarise(std::move(runs[i]), replies), deliveries[i]));

    for (const auto& [key, widgets] : {std::pair{"floor", FloorWidgets::AsTheyStood},
                                       std::pair{"floornow", FloorWidgets::LikeTheWindow}}) {
        std::fprintf(stderr, "  %s, the bare window (%s): %d s ...\n", qPrintable(platform), key,
                     o.floorSeconds);
        const FloorFigures floor = MeasureWidgetFloor(o.floorSeconds, widgets);
        std::printf("%s cpu=%.6f paints=%.6f cycles=%d\n", key, floor.msPerCycle,
                    floor.paintsPerCycle, floor.cycles);
    }
    std::fflush(stdout);
    return 0;
}

PlatformFigures MeasurePlatform(const Options& o, const std::string& scratch,
                                const std::string& platform) {
    PlatformFigures figures;
    figures.platform = platform;
    if (platform == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        figures.problem = "no X server (DISPLAY is not set)";
        return figures;
    }
    const std::string outPath = scratch + "/rows-" + platform + ".txt";
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> argv{"/proc/self/exe",  "--polling-rows",
                                  "--seconds",       std::to_string(o.seconds),
                                  "--floor-seconds", std::to_string(o.floorSeconds),
                                  "--sim",           o.sim};
    for (const std::string& s : o.simOptions) {
        argv.push_back("--sim-option");
        argv.push_back(s);
    }
    ChildProcess child;
    const bool started = child.start(argv, {-1, out, -1}, {"QT_QPA_PLATFORM=" + platform});
    ::close(out);
    int status = 0;
    const int budgetMs =
        (static_cast<int>(kDeliveries.size()) * 2 * (o.seconds + 2) + 2 * o.floorSeconds + 120) *
        1000;
    if (!started || !child.waitExit(budgetMs, &status)) {
        child.stop(SIGTERM, 3000);
        figures.problem = "the polling child did not finish";
        return figures;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        figures.problem = "the polling child failed (see above)";
        return figures;
    }
    std::ifstream text(outPath);
    for (std::string line; std::getline(text, line);) {
        const auto f = Fields(line);
        if (line.rfind("row ", 0) == 0) {
            DeliveryFigures d;
            d.baud = static_cast<int>(Number(f, "baud"));
            d.delivery = f.count("delivery") ? f.at("delivery") : std::string();
            d.polls = Number(f, "polls");
            d.repliesSent = Number(f, "replies");
            d.decoded = Number(f, "decoded");
            d.ratePercent = Number(f, "rate");
            d.cpuMsPerPoll = Number(f, "cpu");
            d.readsPerReply = Number(f, "reads");
            d.wakeupsPerReply = Number(f, "wakeups");
            d.paintsPerPoll = Number(f, "paints");
            d.addedMedianMs = Number(f, "added");
            d.tickToWriteMedianMs = Number(f, "tickmed");
            d.replyToRowsMedianMs = Number(f, "replymed");
            d.replyToReadMedianMs = Number(f, "readmed");
            d.readToRowsMedianMs = Number(f, "toolmed");
            d.tickToWriteP99Ms = Number(f, "p99");
            d.untimedReplies = Number(f, "untimed");
            figures.rows.push_back(d);
        } else if (line.rfind("floor ", 0) == 0 || line.rfind("floornow ", 0) == 0) {
            FloorFigures& floor =
                line.rfind("floor ", 0) == 0 ? figures.floor : figures.floorLikeNow;
            floor.msPerCycle = Number(f, "cpu");
            floor.paintsPerCycle = Number(f, "paints");
            floor.cycles = static_cast<int>(Number(f, "cycles"));
        } else if (line.rfind("memory ", 0) == 0) {
            figures.peakMb = Number(f, "peak_mb");
        }
    }
    if (figures.rows.empty())
        figures.problem = "the polling child printed no rows";
    return figures;
}

void AddPlatformSections(SideBySideTable& table, const PlatformFigures& figures,
                         double mbpollMsPerPoll) {
    const QString platform = QString::fromStdString(figures.platform);
    if (!figures.problem.empty()) {
        table.section(u"Cyclic polling on %1: not measured, %2"_s.arg(
            platform, QString::fromStdString(figures.problem)));
        return;
    }
    const double reference = FloorReferenceMs(figures.platform);
    const double floorNow = figures.floor.msPerCycle;
    for (const int baud : kMatrixBauds) {
        std::vector<const DeliveryFigures*> rows;
        for (const std::string& delivery : kDeliveries) {
            for (const DeliveryFigures& d : figures.rows) {
                if (d.baud == baud && d.delivery == delivery)
                    rows.push_back(&d);
            }
        }
        if (rows.size() != kDeliveries.size())
            continue;
        const double seconds = rows.front()->polls * kIntervalMs / 1000.0;
        table.section(u"Cyclic polling at %1 ms, %2 baud, %3 platform, about %4 s per column"_s
                          .arg(kIntervalMs)
                          .arg(baud)
                          .arg(platform)
                          .arg(Fixed(seconds, 0)));
        const auto each = [&](const auto& make) {
            QStringList cells;
            for (const DeliveryFigures* d : rows)
                cells << make(*d);
            return cells;
        };
        table.add(u"tool CPU per poll"_s, each([](const DeliveryFigures& d) {
                      return Fixed(d.cpuMsPerPoll, 3) + u" ms"_s;
                  }),
                  u"-"_s);
        // The floor's widgets as they stood, measured in this run beside the tool: CPU figures
        // on a virtual machine move with the host's load, so only the same run compares.
        table.add(
            u"tool / floor, its widgets as they stood, this run (%1 ms)"_s.arg(Fixed(floorNow, 3)),
            each([&](const DeliveryFigures& d) {
                const double r = floorNow > 0 ? d.cpuMsPerPoll / floorNow : 0;
                return floorNow > 0 ? SideBySideTable::cell(Ratio(r), r <= 1.0) : u"-"_s;
            }),
            u"<= 1.0x"_s);
        table.add(u"tool / that floor's figure when the targets were set (%1 ms)"_s.arg(
                      Fixed(reference, 2)),
                  each([&](const DeliveryFigures& d) { return Ratio(d.cpuMsPerPoll / reference); }),
                  u"info"_s);
        table.add(u"tool / floor built like the window's widgets now, this run (%1 ms)"_s.arg(
                      Fixed(figures.floorLikeNow.msPerCycle, 3)),
                  each([&](const DeliveryFigures& d) {
                      const double likeNow = figures.floorLikeNow.msPerCycle;
                      return likeNow > 0 ? Ratio(d.cpuMsPerPoll / likeNow) : u"-"_s;
                  }),
                  u"info"_s);
        table.add(
            u"serial path: tool - that floor, this run"_s, each([&](const DeliveryFigures& d) {
                const double path = d.cpuMsPerPoll - floorNow;
                return SideBySideTable::cell(Fixed(path, 3) + u" ms"_s, path <= kSerialPathLimitMs);
            }),
            u"<= %1 ms"_s.arg(Fixed(kSerialPathLimitMs, 2)));
        if (mbpollMsPerPoll > 0) {
            table.add(u"serial path / mbpoll per poll (%1 ms)"_s.arg(Fixed(mbpollMsPerPoll, 3)),
                      each([&](const DeliveryFigures& d) {
                          const double r = (d.cpuMsPerPoll - floorNow) / mbpollMsPerPoll;
                          return SideBySideTable::cell(Ratio(r), r <= kSerialPathVsMbpoll);
                      }),
                      u"<= %1x"_s.arg(Fixed(kSerialPathVsMbpoll, 1)));
        }
        table.add(u"chunks per reply as the line delivers it"_s,
                  each([&](const DeliveryFigures& d) {
                      return QString::number(ChunksPerReply(d.delivery, baud));
                  }),
                  u"-"_s);
        table.add(u"port reads per reply"_s, each([&](const DeliveryFigures& d) {
                      const bool oneChunk = ChunksPerReply(d.delivery, baud) == 1;
                      return SideBySideTable::cell(Fixed(d.readsPerReply, 2),
                                                   oneChunk ? d.readsPerReply <= 1.01
                                                            : d.readsPerReply <= 3.0);
                  }),
                  u"= 1 (one chunk), <= 3"_s);
        table.add(u"event-loop wake-ups to read the port, per reply"_s,
                  each([](const DeliveryFigures& d) { return Fixed(d.wakeupsPerReply, 2); }),
                  u"info"_s);
        table.add(u"replies lost (polls - decoded)"_s, each([](const DeliveryFigures& d) {
                      const double lost = d.polls - d.decoded;
                      return SideBySideTable::cell(Fixed(lost, 0), lost == 0);
                  }),
                  u"0"_s);
        table.add(u"poll rate, % of the set 20/s"_s, each([](const DeliveryFigures& d) {
                      return SideBySideTable::cell(Fixed(d.ratePercent, 1), d.ratePercent >= 99.0);
                  }),
                  u">= 99 %"_s);
        table.add(u"tool-added latency, median"_s, each([](const DeliveryFigures& d) {
                      return SideBySideTable::cell(Fixed(d.addedMedianMs, 3) + u" ms"_s,
                                                   d.addedMedianMs <= 1.0);
                  }),
                  u"<= 1 ms"_s);
        table.add(u"  of which tick -> request written / reply -> rows, medians"_s,
                  each([](const DeliveryFigures& d) {
                      return Fixed(d.tickToWriteMedianMs, 3) + u" / "_s +
                             Fixed(d.replyToRowsMedianMs, 3) + u" ms"_s;
                  }),
                  u"info"_s);
        table.add(u"  reply -> rows: line and kernel until the tool reads / the tool"_s,
                  each([](const DeliveryFigures& d) {
                      return Fixed(d.replyToReadMedianMs, 3) + u" / "_s +
                             Fixed(d.readToRowsMedianMs, 3) + u" ms"_s;
                  }),
                  u"info"_s);
        table.add(u"tool's own share: tick -> written + read -> rows, median"_s,
                  each([](const DeliveryFigures& d) {
                      const double own = d.tickToWriteMedianMs + d.readToRowsMedianMs;
                      return SideBySideTable::cell(Fixed(own, 3) + u" ms"_s, own <= 1.0);
                  }),
                  u"<= 1 ms"_s);
        table.add(u"tick -> request written, p99"_s, each([](const DeliveryFigures& d) {
                      return Fixed(d.tickToWriteP99Ms, 3) + u" ms"_s;
                  }),
                  u"info"_s);
        table.add(u"paint events per poll (floor: %1 per cycle)"_s.arg(
                      Fixed(figures.floor.paintsPerCycle, 2)),
                  each([](const DeliveryFigures& d) { return Fixed(d.paintsPerPoll, 2); }),
                  u"info"_s);
        table.add(u"replies not timed (rows before the sensor noted the time)"_s,
                  each([](const DeliveryFigures& d) { return Fixed(d.untimedReplies, 0); }),
                  u"info"_s);
    }
    const FloorFigures& likeNow = figures.floorLikeNow;
    table.section(
        u"Floor on %1: a bare Qt window, the same widget updates every 50 ms, no port"_s.arg(
            platform));
    table.add(u"CPU per cycle, widgets as they stood: measured now / when the targets were set"_s,
              {u"%1 ms / %2 ms"_s.arg(Fixed(floorNow, 3), Fixed(reference, 2))}, u"info"_s);
    table.add(u"CPU per cycle, widgets built like the window's now"_s,
              {Fixed(likeNow.msPerCycle, 3) + u" ms"_s}, u"info"_s);
    table.add(
        u"paint events per cycle, widgets as they stood / like the window's now"_s,
        {Fixed(figures.floor.paintsPerCycle, 2) + u" / "_s + Fixed(likeNow.paintsPerCycle, 2)},
        u"info"_s);
    table.add(u"cycles measured, each floor"_s,
              {QString::number(figures.floor.cycles) + u" / "_s + QString::number(likeNow.cycles)},
              u"info"_s);
}
