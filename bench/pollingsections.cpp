#include "bench/pollingsections.h"

#include "bench/figures.h"
#include "bench/forwardingcommcontrol.h"
#include "bench/pairfigures.h"
#include "bench/pairrange.h"
#include "bench/pollingscenario.h"
#include "sim/delivery.h"

#include <QStringList>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The bare window's CPU per 50 ms cycle as it stood when the serial path's targets were set:
// 1.33 ms offscreen (this bench), and 3.9 % of a core, 1.95 ms, on xcb under Xvfb.
double FloorReferenceMs(const std::string& platform) {
    return platform == "xcb" ? 1.95 : 1.33;
}

constexpr double kSerialPathLimitMs = 0.25;
constexpr double kSerialPathVsMbpoll = 0.5;
constexpr double kLatencyLimitMs = 1.0;

// How many pieces the model hands a poll's reply to the reader in.
std::size_t ChunksPerReply(const std::string& delivery, int baud) {
    const auto model = sim::parseDelivery(delivery);
    return sim::planDelivery(model.value_or(sim::Delivery::Byte),
                             ForwardingCommControl::kReplyBytes, 0, 10'000'000'000 / baud)
        .size();
}

// A latency as it would have been timed on this machine as it stood when the targets were set:
// the tool's latency is event-loop work that slows with the host just as the floor beside it
// does, so the floor's CPU per cycle in the same seconds scales it back. Without pairs, as
// timed.
double AtTargetsSpeed(double ms, const DeliveryFigures& d, double floorReferenceMs) {
    const PairRange floor = FloorRange(d);
    return floor.count && floor.median > 0 ? ms * floorReferenceMs / floor.median : ms;
}

// "0.452 ms (0.980 as timed)", met when the scaled figure is within the latency target.
QString LatencyCell(double timedMs, const DeliveryFigures& d, double floorReferenceMs) {
    const double scaled = AtTargetsSpeed(timedMs, d, floorReferenceMs);
    return SideBySideTable::cell(Fixed(scaled, 3) + u" ms ("_s + Fixed(timedMs, 3) +
                                     u" as timed)"_s,
                                 scaled <= kLatencyLimitMs);
}

QString Ratio(double value) {
    return Fixed(value, 2) + u"x"_s;
}

// One baud rate's columns in the order of kDeliveries.
std::vector<const DeliveryFigures*> ColumnsAt(const PlatformFigures& figures, int baud) {
    std::vector<const DeliveryFigures*> rows;
    for (const std::string& delivery : kDeliveries) {
        for (const DeliveryFigures& d : figures.rows) {
            if (d.baud == baud && d.delivery == delivery)
                rows.push_back(&d);
        }
    }
    return rows;
}

void AddBaudSection(SideBySideTable& table, const std::vector<const DeliveryFigures*>& rows,
                    int baud, const QString& platform, double reference, double mbpollMsPerPoll) {
    const double seconds = rows.front()->polls * kIntervalMs / 1000.0;
    table.section(
        u"Cyclic polling at %1 ms, %2 baud, %3 platform, about %4 s per column"_s.arg(kIntervalMs)
            .arg(baud)
            .arg(platform)
            .arg(Fixed(seconds, 0)));
    const auto each = [&](const auto& make) {
        QStringList cells;
        for (const DeliveryFigures* d : rows)
            cells << make(*d);
        return cells;
    };
    table.add(u"tool CPU per poll, whole column"_s,
              each([](const DeliveryFigures& d) { return Fixed(d.cpuMsPerPoll, 3) + u" ms"_s; }),
              u"info"_s);
    // CPU time on a virtual machine moves with the host's load from one minute to the next,
    // so the tool is only ever set against the floor window running beside it: both
    // processes over the same slices, the pairs' median with the lowest and highest pair.
    table.add(u"floor CPU per cycle beside it, its widgets as they stood: median of pairs"_s,
              each([](const DeliveryFigures& d) {
                  const PairRange r = FloorRange(d);
                  return r.count ? Fixed(r.median, 3) + u" ms"_s : u"-"_s;
              }),
              u"info"_s);
    table.add(u"CPU time tool / that floor, same seconds: median (lowest to highest pair)"_s,
              each([](const DeliveryFigures& d) {
                  return RangeCell(CpuTimeRatio(d), kCpuTimeRatioLimit, 2, u"x"_s);
              }),
              u"<= %1x"_s.arg(Fixed(kCpuTimeRatioLimit, 1)));
    table.add(
        u"tool / that floor's figure when the targets were set (%1 ms)"_s.arg(Fixed(reference, 2)),
        each([&](const DeliveryFigures& d) { return Ratio(d.cpuMsPerPoll / reference); }),
        u"info"_s);
    table.add(u"serial path: tool - that floor, same seconds"_s, each([](const DeliveryFigures& d) {
                  return RangeCell(SerialPathRange(d), kSerialPathLimitMs, 3, u" ms"_s);
              }),
              u"<= %1 ms"_s.arg(Fixed(kSerialPathLimitMs, 2)));
    if (mbpollMsPerPoll > 0) {
        table.add(u"serial path / mbpoll per poll (%1 ms)"_s.arg(Fixed(mbpollMsPerPoll, 3)),
                  each([&](const DeliveryFigures& d) {
                      return RangeCell(SerialPathRange(d, mbpollMsPerPoll), kSerialPathVsMbpoll, 2,
                                       u"x"_s);
                  }),
                  u"<= %1x"_s.arg(Fixed(kSerialPathVsMbpoll, 1)));
    }
    table.add(u"chunks per reply as the line delivers it"_s, each([&](const DeliveryFigures& d) {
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
    // A reply the simulator sent too late for the next request is the line's, not the
    // tool's: on this machine the simulator is now and then scheduled tens of ms late.
    table.add(u"replies lost: whole before the next request, never shown"_s,
              each([](const DeliveryFigures& d) {
                  return SideBySideTable::cell(Fixed(d.lost, 0), d.lost == 0);
              }),
              u"0"_s);
    table.add(u"  replies late from the line: last byte < 1 ms before the next request"_s,
              each([](const DeliveryFigures& d) {
                  return Fixed(d.lateFromLine, 0) + u" (polls - shown: "_s +
                         Fixed(d.polls - d.decoded, 0) + u")"_s;
              }),
              u"info"_s);
    table.add(u"poll rate, % of the set 20/s"_s, each([](const DeliveryFigures& d) {
                  return SideBySideTable::cell(Fixed(d.ratePercent, 1), d.ratePercent >= 99.0);
              }),
              u">= 99 %"_s);
    // Latency is timed on the wall clock, which slows with the host as CPU time does; the
    // verdict rests on the median scaled to the floor's speed when the targets were set.
    table.add(
        u"tool-added latency, median, at the floor's speed of %1 ms (as timed)"_s.arg(
            Fixed(reference, 2)),
        each([&](const DeliveryFigures& d) { return LatencyCell(d.addedMedianMs, d, reference); }),
        u"<= %1 ms"_s.arg(Fixed(kLatencyLimitMs, 0)));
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
    table.add(u"tool's own share: tick -> written + read -> rows, median, scaled alike"_s,
              each([&](const DeliveryFigures& d) {
                  return LatencyCell(d.tickToWriteMedianMs + d.readToRowsMedianMs, d, reference);
              }),
              u"<= %1 ms"_s.arg(Fixed(kLatencyLimitMs, 0)));
    table.add(u"tick -> request written, p99"_s, each([](const DeliveryFigures& d) {
                  return Fixed(d.tickToWriteP99Ms, 3) + u" ms"_s;
              }),
              u"info"_s);
    table.add(u"paint events per poll (the floor beside it, per cycle)"_s,
              each([](const DeliveryFigures& d) {
                  return Fixed(d.paintsPerPoll, 2) + u" ("_s + Fixed(d.floorPaintsPerCycle, 2) +
                         u")"_s;
              }),
              u"info"_s);
    table.add(u"replies not timed (rows before the sensor noted the time)"_s,
              each([](const DeliveryFigures& d) { return Fixed(d.untimedReplies, 0); }), u"info"_s);
}

// The floor over every slice of the platform's columns.
void AddFloorSection(SideBySideTable& table, const PlatformFigures& figures,
                     const QString& platform, double reference) {
    std::vector<double> floorAll;
    for (const DeliveryFigures& d : figures.rows) {
        for (const SlicePair& p : d.pairs)
            floorAll.push_back(p.floorMsPerCycle);
    }
    const PairRange floorOverall = PairRangeOf(floorAll);
    table.section(u"Floor on %1: a bare Qt window in a process of its own beside the tool, "
                  u"the same widget updates every 50 ms, no port"_s.arg(platform));
    table.add(u"CPU per cycle, all slices: median (lowest to highest)"_s,
              {u"%1 ms (%2 to %3)"_s.arg(Fixed(floorOverall.median, 3), Fixed(floorOverall.low, 3),
                                         Fixed(floorOverall.high, 3))},
              u"info"_s);
    table.add(u"CPU per cycle when the targets were set"_s, {Fixed(reference, 2) + u" ms"_s},
              u"info"_s);
    const double sliceSeconds =
        figures.rows.empty() ? 0.0
                             : figures.rows.front().polls * kIntervalMs / 1000.0 / kSlicesPerColumn;
    table.add(u"pairs measured, slices of about %1 s"_s.arg(Fixed(sliceSeconds, 1)),
              {QString::number(floorAll.size())}, u"info"_s);
}

} // namespace

void AddPlatformSections(SideBySideTable& table, const PlatformFigures& figures,
                         double mbpollMsPerPoll) {
    const QString platform = QString::fromStdString(figures.platform);
    if (!figures.problem.empty()) {
        table.section(u"Cyclic polling on %1: not measured, %2"_s.arg(
            platform, QString::fromStdString(figures.problem)));
        return;
    }
    const double reference = FloorReferenceMs(figures.platform);
    for (const int baud : kMatrixBauds) {
        const std::vector<const DeliveryFigures*> rows = ColumnsAt(figures, baud);
        if (rows.size() == kDeliveries.size())
            AddBaudSection(table, rows, baud, platform, reference, mbpollMsPerPoll);
    }
    AddFloorSection(table, figures, platform, reference);
}
