#include "bench/chamberscenario.h"

#include "bench/console.h"
#include "bench/historyscenario.h"
#include "bench/processclock.h"
#include "bench/sensorprocess.h"
#include "bench/settlingscenario.h"
#include "calibrating/chamberwatchsession.h"
#include "sensorlink/linetiming.h"
#include "sensorlink/linkrequest.h"
#include "sensorlink/sensorlink.h"

#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <malloc.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kBaud = 9600;
constexpr int kSensors = 32;
constexpr std::uint8_t kDeadAddress = 17;

struct ChamberFigures {
    int rounds = 0;
    int late = 0;
    int polls = 0;
    int answered = 0;
    std::vector<double> roundMs;
    double floorMs = 0;          // the line time of one full round's polls
    double ptyFloorMs = 0;       // what the simulated line itself cannot beat (see below)
    QMap<QString, int> outcomes; // of the polls that were not clean
    int heldTogether = 0;        // bursts of several requests the simulator read at once
    // Each exchange from its request handed to the port to its end: the dead address's, and
    // every other one's.
    std::vector<double> deadPollMs;
    std::vector<double> livePollMs;
    double cpuShare = 0;   // of one core, this process, over the measured seconds
    double rssStartMb = 0; // after the first rounds
    double rssEndMb = 0;
    double heapStartMb = 0; // glibc's heap in use
    double heapEndMb = 0;
    double samplesEndMb = 0; // what the readings kept take at the end
    bool answeringAsExpected = true;
};

double HeapInUseMb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) / (1024.0 * 1024.0);
}

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// One load on the simulated line for `seconds`: the sensors at 1..32 save `dead`, which is in
// the list but has no sensor.
ChamberFigures MeasureLoad(const Options& o, const std::string& scratch, int seconds,
                           std::optional<std::uint8_t> dead) {
    QStringList simulated;
    QList<std::uint8_t> polled;
    for (int a = 1; a <= kSensors; ++a) {
        polled.append(static_cast<std::uint8_t>(a));
        if (!dead || a != *dead)
            simulated.append(QString::number(a));
    }
    SensorProcess sensor;
    const std::string log = (o.logDir.empty() ? scratch : o.logDir) +
                            (dead ? "/chamber-dead-sim.log" : "/chamber-sim.log");
    if (!sensor.start(o.sim, log,
                      {"--address", simulated.join(u',').toStdString(), "--noise-temp", "0.01",
                       "--noise-hum", "0.05", "--seed", "4627"}))
        fail(u"the simulator did not start"_s);
    SensorLink link;
    if (!link.open(QString::fromStdString(sensor.pty()), kBaud))
        fail(u"cannot open the simulated line: "_s + link.errorText());
    ChamberWatchSession session(&link);

    ChamberFigures f;
    bool measuring = false;
    // The poller starts the next poll from its own slot on finished(), before this one runs:
    // the send times queue up, one per exchange.
    std::deque<std::int64_t> sentNs;
    QObject::connect(&link, &SensorLink::frameSent, &session,
                     [&](const QByteArray&) { sentNs.push_back(MonotonicNs()); });
    QObject::connect(&link, &ExchangeLine::finished, &session, [&](const ExchangeResult& result) {
        const std::int64_t sent = sentNs.empty() ? MonotonicNs() : sentNs.front();
        if (!sentNs.empty())
            sentNs.pop_front();
        if (!measuring || result.verdict.outcome == Outcome::Cancelled)
            return;
        const double ms = static_cast<double>(MonotonicNs() - sent) / 1e6;
        const auto address = static_cast<std::uint8_t>(result.request.bytes.at(0));
        (dead && address == *dead ? f.deadPollMs : f.livePollMs).push_back(ms);
        if (result.verdict.outcome != Outcome::Ok)
            ++f.outcomes[OutcomeText(result.verdict.outcome, result.verdict.exceptionCode)];
    });
    QObject::connect(&session, &ChamberWatch::roundDone, &session, [&] {
        if (!measuring)
            return;
        const RoundFigures r = *session.lastRound();
        ++f.rounds;
        f.late += r.late ? 1 : 0;
        f.polls += r.polls;
        f.answered += r.answered;
        f.roundMs.push_back(static_cast<double>(r.duration.count()) / 1000.0);
    });
    if (!session.start(kBaud, polled, std::chrono::milliseconds(1000)))
        fail(u"the watch did not start"_s);
    // The first rounds find the dead address out; the measured seconds begin after them.
    Wait(5000);
    measuring = true;
    f.rssStartMb = Mb(StatusKb("VmRSS"));
    f.heapStartMb = HeapInUseMb();
    const std::int64_t cpu0 = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
    const std::int64_t wall0 = MonotonicNs();
    Wait(seconds * 1000);
    const std::int64_t cpu1 = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
    const std::int64_t wall1 = MonotonicNs();
    f.rssEndMb = Mb(StatusKb("VmRSS"));
    f.heapEndMb = HeapInUseMb();
    session.stop();
    f.cpuShare = static_cast<double>(cpu1 - cpu0) / static_cast<double>(wall1 - wall0);
    const LinkRequest request = ReadingRequest(1);
    f.floorMs =
        static_cast<double>(LineTime(kBaud, request.bytes.size() + request.replySize).count()) *
        kSensors / 1000.0;
    // A pseudo-terminal hands the request over at once; the simulator paces only its reply,
    // after its 2 ms turnaround.
    f.ptyFloorMs =
        (static_cast<double>(LineTime(kBaud, request.replySize).count()) / 1000.0 + 2.0) * kSensors;
    qsizetype samples = 0;
    for (const std::uint8_t address : polled) {
        samples += session.samples(address, Quantity::Temperature).size() +
                   session.samples(address, Quantity::Humidity).size();
        f.answeringAsExpected =
            f.answeringAsExpected && session.answering(address) == (!dead || address != *dead);
    }
    f.samplesEndMb =
        static_cast<double>(samples) * static_cast<double>(sizeof(Sample)) / (1024.0 * 1024.0);
    link.close();
    sensor.stop();
    // Requests the simulator read in one go: it was not scheduled within a request's line
    // time, so its replies came late and ran into the next polls.
    QFile simLog(QString::fromStdString(log));
    if (simLog.open(QIODevice::ReadOnly)) {
        while (!simLog.atEnd()) {
            const QByteArray line = simLog.readLine().trimmed();
            if (line.startsWith("rx ") && line.count(' ') > 8)
                ++f.heldTogether;
        }
    }
    return f;
}

QString Ms(double ms) {
    return Fixed(ms, 1) + u" ms"_s;
}

} // namespace

int RunChamber(const Options& o, const std::string& scratch) {
    const int seconds = o.chamberMinutes > 0 ? o.chamberMinutes * 60 : o.seconds;
    FigureTable table;

    say(u"A chamber-load: 32 simulated sensors at 9600 polled once a second, %1 s ..."_s.arg(
        seconds));
    const ChamberFigures live = MeasureLoad(o, scratch, seconds, std::nullopt);
    const Spread round = SpreadOf(live.roundMs);
    table.section(u"Watch all: 32 sensors at 9600, once a second (SensorLink, RoundPoller, "
                  u"ChamberWatchSession)"_s);
    table.add(u"rounds (late: began after their second)"_s,
              u"%1 (%2 late)"_s.arg(live.rounds).arg(live.late), u"%1"_s.arg(seconds), u"info"_s);
    table.addChecked(u"clean replies"_s, u"%1 of %2"_s.arg(live.answered).arg(live.polls), u"all"_s,
                     live.answered == live.polls && live.answeringAsExpected);
    for (auto it = live.outcomes.cbegin(); it != live.outcomes.cend(); ++it)
        table.add(u"  not clean: "_s + it.key(), QString::number(it.value()), QString(), u"info"_s);
    table.add(u"  the simulator read several requests at once (scheduled late)"_s,
              u"%1 time(s)"_s.arg(live.heldTogether), u"0 on an idle host"_s, u"info"_s);
    table.add(u"round time, median"_s, Ms(round.median),
              u"floor %1 (line time of 32 polls)"_s.arg(Ms(live.floorMs)),
              u"%1x"_s.arg(Fixed(round.median / live.floorMs, 2)));
    table.add(u"round time, median, against the simulated line's floor"_s, Ms(round.median),
              u"floor %1 (32 replies paced + turnaround; a pty sends requests at once)"_s.arg(
                  Ms(live.ptyFloorMs)),
              u"%1x"_s.arg(Fixed(round.median / live.ptyFloorMs, 2)));
    table.add(u"round time, p99 / max"_s, Ms(round.p99) + u" / "_s + Ms(round.max),
              u"under the 1000 ms interval"_s, round.max < 1000.0 ? u"ok"_s : u"MISS"_s);
    table.addChecked(u"CPU, share of one core (this process)"_s,
                     Fixed(100.0 * live.cpuShare, 2) + u" %"_s, u"< 2 %"_s, live.cpuShare < 0.02);
    table.add(u"memory (VmRSS) at start / end"_s,
              Fixed(live.rssStartMb, 2) + u" / "_s + Fixed(live.rssEndMb, 2) + u" MB"_s, u"flat"_s,
              u"info"_s);
    // The readings kept grow by design (4 h of them at most); what grows beyond them is what
    // would pile up.
    const double growth = live.heapEndMb - live.heapStartMb;
    table.addChecked(u"heap in use at start / end (readings kept at end)"_s,
                     Fixed(live.heapStartMb, 2) + u" / "_s + Fixed(live.heapEndMb, 2) + u" MB ("_s +
                         Fixed(live.samplesEndMb, 2) + u" MB)"_s,
                     u"growth <= readings + 0.25 MB"_s, growth <= live.samplesEndMb + 0.25);

    const int deadSeconds = std::max(10, std::min(seconds, 60) / 2);
    say(u"The same load with no sensor at address %1, %2 s ..."_s.arg(kDeadAddress)
            .arg(deadSeconds));
    const ChamberFigures dead = MeasureLoad(o, scratch, deadSeconds, kDeadAddress);
    const Spread deadRound = SpreadOf(dead.roundMs);
    const LinkRequest request = ReadingRequest(kDeadAddress);
    const double timeoutMs =
        static_cast<double>(ReplyTimeout(kBaud, request.bytes.size(), request.replySize).count());
    // The dead poll takes the place of a live one, in the same seconds.
    const Spread deadPoll = SpreadOf(dead.deadPollMs);
    const Spread livePoll = SpreadOf(dead.livePollMs);
    const double added = deadPoll.median - livePoll.median;
    table.section(
        u"A dead sensor among 32 (address %1 polled, no sensor there)"_s.arg(kDeadAddress));
    table.addChecked(u"marked as not answering, the 31 others answering"_s,
                     dead.answeringAsExpected ? u"yes"_s : u"no"_s, u"yes"_s,
                     dead.answeringAsExpected);
    table.add(u"round time, median (p99)"_s,
              Ms(deadRound.median) + u" ("_s + Ms(deadRound.p99) + u")"_s,
              u"live round %1"_s.arg(Ms(round.median)), u"info"_s);
    table.add(u"its poll, median (p99), beside a live poll's median"_s,
              Ms(deadPoll.median) + u" ("_s + Ms(deadPoll.p99) + u"), "_s + Ms(livePoll.median),
              u"its timeout %1"_s.arg(Ms(timeoutMs)), u"info"_s);
    table.addChecked(u"what the dead sensor adds to a round (its poll − a live poll)"_s, Ms(added),
                     u"<= its timeout %1"_s.arg(Ms(timeoutMs)), added <= timeoutMs);

    say(u"The settling prediction ..."_s);
    AddSettlingRows(table, o, scratch);

    say(u"The chamber-load's history ..."_s);
    AddHistoryRows(table, scratch);

    say(QString());
    std::fputs(table.render().toLocal8Bit().constData(), stdout);
    say(u"\n%1 figure(s) missed their target."_s.arg(table.misses()));
    return 0;
}
