// kv-gateway-bench: the gateway program with 4 lines of 16 simulated sensors at 9600 baud,
// one round a second, publishing to a Mosquitto broker of the bench's own, read back by a
// subscriber in this process. Prints each round's time against its line-time floor, CPU per
// reading, memory over the run, reading-to-subscriber latency (median, 99th percentile), then
// the catch-up after a broker outage and the readings lost over it.
//   kv-gateway-bench --gateway PATH --sim PATH [--seconds 600 | --short] [--outage 60]

#include "bench/processclock.h"
#include "tests/assistant_support/simsensor.h"
#include "tests/gateway/brokersite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <mosquitto.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace {

// Together these ask for 64 readings a second. A round of 16 exchanges, 23 bytes each at 10 bits a
// byte, takes 383 ms at 9600 baud, which leaves over half of the interval free.
constexpr int kLines = 4;
constexpr int kSensorsPerLine = 16;
constexpr int kIntervalMs = 1000;
constexpr int kBaud = 9600;
// Goes into the gateway's configuration; the subscriber's filter and this prefix must change
// together, since the filter spells it out as bench/site/+/reading.
const char* const kPrefix = "bench/site";

// One message as the subscriber got it. The latency is arrivedMs - readMs, which needs no clock
// correction because the gateway runs as a child on the same machine.
struct Arrival {
    qint64 arrivedMs; // wall clock, ms since the epoch
    qint64 readMs;    // the reading's own time
    QString tag;
    bool clean;
};

// A QoS 1 subscriber with a persistent session, so that what the broker kept for it while it
// was away still counts. Its callbacks run on libmosquitto's thread.
class BenchSubscriber {
public:
    // True means that the connect call went through and the network thread runs. The subscription
    // itself follows on that thread once the broker accepts the connection.
    bool start(int port) {
        mosquitto_lib_init();
        // The fixed client id and the false for a clean session belong together: by them the
        // broker recognises the subscriber after an outage. The object is handed over as the
        // callbacks' user pointer, so it must not move.
        m_client = mosquitto_new("bench-subscriber", false, this);
        if (!m_client)
            return false;
        mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        // Subscribing from the connect callback repeats the subscription on each reconnect, which
        // also covers a broker that came back without the session.
        mosquitto_connect_callback_set(m_client, [](mosquitto* client, void*, int rc) {
            if (rc == 0)
                mosquitto_subscribe(client, nullptr, "bench/site/+/reading", 1);
        });
        mosquitto_message_callback_set(
            m_client, [](mosquitto*, void* self, const mosquitto_message* message) {
                static_cast<BenchSubscriber*>(self)->take(message);
            });
        // A steady 1 s between attempts, with no growing back-off, keeps the subscriber's own
        // absence from adding much to the catch-up time measured after the outage.
        mosquitto_reconnect_delay_set(m_client, 1, 1, false);
        if (mosquitto_connect(m_client, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
            return false;
        return mosquitto_loop_start(m_client) == MOSQ_ERR_SUCCESS;
    }

    // The order matters: the network thread uses the client and calls take(), so it has to end
    // before the client is destroyed and before the mutex and the vector go.
    ~BenchSubscriber() {
        if (m_client) {
            mosquitto_disconnect(m_client);
            mosquitto_loop_stop(m_client, true);
            mosquitto_destroy(m_client);
        }
    }

    // Hands out a copy, so the caller can go through it without the lock while further messages
    // arrive.
    std::vector<Arrival> arrivals() {
        std::lock_guard lock(m_mutex);
        return m_arrivals;
    }
    std::size_t count() {
        std::lock_guard lock(m_mutex);
        return m_arrivals.size();
    }

private:
    // The clock is read first, so that neither parsing nor waiting for the lock counts as latency.
    // A payload that is not a JSON object still adds an arrival, with an empty tag.
    void take(const mosquitto_message* message) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const QJsonObject reading =
            QJsonDocument::fromJson(
                QByteArray(static_cast<const char*>(message->payload), message->payloadlen))
                .object();
        const QDateTime time = QDateTime::fromString(
            reading.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        std::lock_guard lock(m_mutex);
        m_arrivals.push_back(
            Arrival{now, time.toMSecsSinceEpoch(), reading.value(QStringLiteral("tag")).toString(),
                    reading.value(QStringLiteral("status")).toString() == QStringLiteral("ok")});
    }

    mosquitto* m_client = nullptr;
    std::mutex m_mutex;
    std::vector<Arrival> m_arrivals;
};

// The start is wall-clock time, so that it can be compared with an Arrival's readMs; duration and
// floor are in microseconds.
struct Round {
    int line;
    qint64 startedMs; // since the epoch
    qint64 durationUs;
    qint64 floorUs;
    int polls;
    int answered;
    bool late;
};

// The gateway's --log-rounds lines:
// "round PORT at T ms D us floor F us polls P answered A[ late]", PORT ending in line<n>.
std::vector<Round> ParseRounds(const QString& log) {
    static const QRegularExpression line(QStringLiteral(
        R"(round \S+line(\d+) at (\d+) ms (\d+) us floor (\d+) us polls (\d+) answered (\d+)( late)?)"));
    std::vector<Round> rounds;
    auto it = line.globalMatch(log);
    while (it.hasNext()) {
        const auto m = it.next();
        rounds.push_back(Round{m.captured(1).toInt(), m.captured(2).toLongLong(),
                               m.captured(3).toLongLong(), m.captured(4).toLongLong(),
                               m.captured(5).toInt(), m.captured(6).toInt(),
                               !m.captured(7).isEmpty()});
    }
    return rounds;
}

// Readings lost are polls - arrived. Duplicates are counted apart, because a second copy added to
// arrived would hide a loss.
struct Loss {
    qint64 polls = 0;
    qint64 arrived = 0; // distinct readings
    qint64 duplicates = 0;
};

// Every poll is published, clean or not, so a line's rounds that began in [from, to] made as
// many readings as they made polls, each timed inside its round: count those that arrived.
// A round that ran over is followed at once, so the next round's first request can go out in
// the same millisecond the last counted round ended: a line's span ends where its next round
// begins, not a rounded millisecond after the last one's end.
Loss LossOver(const std::vector<Round>& rounds, const std::vector<Arrival>& arrivals, qint64 from,
              qint64 to) {
    Loss loss;
    struct Span {
        qint64 first = 0;                          // the first counted round's start
        qint64 last = 0;                           // the last counted round's end, rounded up
        std::optional<qint64> next = std::nullopt; // the start of the round after them
    };
    // One span per line. With from 1000 and to 3000, rounds of 16 polls and 400 ms starting at
    // 1000, 2000, 3000 and 4000 give 48 polls, first 1000, last 3401 and next 4000; readings timed
    // from 1000 up to but not including 4000 then count.
    QHash<int, Span> spans;
    for (const Round& r : rounds) {
        if (r.startedMs < from)
            continue;
        auto it = spans.find(r.line);
        // A round after the window adds no polls but may close the span. It is ignored while its
        // line has no span yet, so a line's rounds must be listed in the order they began.
        if (r.startedMs > to) {
            if (it != spans.end() && (!it->next || r.startedMs < *it->next))
                it->next = r.startedMs;
            continue;
        }
        loss.polls += r.polls;
        // The division drops the part of a millisecond and the 1 makes up for it: 382500 us from
        // 1000 end at 1383.
        const qint64 end = r.startedMs + r.durationUs / 1000 + 1;
        if (it == spans.end())
            spans.insert(r.line, Span{r.startedMs, end});
        else
            *it = Span{std::min(it->first, r.startedMs), std::max(it->last, end), it->next};
    }
    QSet<QPair<QString, qint64>> seen;
    for (const Arrival& a : arrivals) {
        // Takes the line number out of the tag: in l2s13 the s is at index 2, so mid(1, 1) gives
        // 2. The tags written in main() must keep this form.
        const int line = a.tag.mid(1, a.tag.indexOf(QLatin1Char('s')) - 1).toInt();
        const auto it = spans.constFind(line);
        if (it == spans.cend() || a.readMs < it->first)
            continue;
        // next is exclusive and last inclusive. The end of the last round decides only when the
        // log shows no later round for the line.
        if (it->next ? a.readMs >= *it->next : a.readMs > it->last)
            continue;
        // Tag and read time together identify a reading, since one sensor is polled once a round;
        // the same pair again is a repeated delivery, which QoS 1 permits.
        if (seen.contains({a.tag, a.readMs}))
            ++loss.duplicates;
        else
            seen.insert({a.tag, a.readMs});
    }
    loss.arrived = seen.size();
    return loss;
}

double Percentile(std::vector<qint64> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index =
        std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return double(values[index]);
}

// utime + stime of a process, in ms (clock ticks from /proc/PID/stat).
double CpuMs(qint64 pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or a ")", so fields are
    // counted from the last one. If the process is gone, the text is empty and the result is 0.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skipping ") " makes the first word read field 3, hence the loop's start at 3; utime and
    // stime are fields 14 and 15.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15)
            ticks += std::stod(field);
    }
    // At 100 ticks a second, 250 ticks are 2500 ms.
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

// Runs the event loop rather than sleeping, so that QProcess goes on emptying the gateway's pipes;
// a full pipe would block the gateway in the middle of a measurement.
void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Flushes each time, so that progress shows at once even when the output goes to a file or a pipe.
void Print(const char* format, auto... values) {
    std::printf(format, values...);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption gatewayOption(
        QStringLiteral("gateway"), QStringLiteral("kv4627s-gateway"), QStringLiteral("PATH"));
    const QCommandLineOption simOption(QStringLiteral("sim"), QStringLiteral("kv4627s-sim"),
                                       QStringLiteral("PATH"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"),
                                           QStringLiteral("Steady running (default 600)."),
                                           QStringLiteral("S"), QStringLiteral("600"));
    const QCommandLineOption outageOption(QStringLiteral("outage"),
                                          QStringLiteral("Broker outage (default 60)."),
                                          QStringLiteral("S"), QStringLiteral("60"));
    const QCommandLineOption shortOption(QStringLiteral("short"),
                                         QStringLiteral("60 s steady instead of 600."));
    parser.addOptions({gatewayOption, simOption, secondsOption, outageOption, shortOption});
    parser.process(app);
    // An explicit --seconds wins over --short: both together with 120 run for 120 s.
    const int seconds = parser.isSet(shortOption) && !parser.isSet(secondsOption)
                            ? 60
                            : parser.value(secondsOption).toInt();
    const int outage = parser.value(outageOption).toInt();

    // Declared before the broker, the simulators and the gateway, and so removed after them, since
    // they work with files in it.
    QTemporaryDir dir;
    brokersite::Broker broker(dir.path(), brokersite::FreePort());
    if (!broker.start()) {
        Print("the broker did not start: %s\n", qPrintable(broker.log()));
        return 1;
    }
    std::vector<std::unique_ptr<SimSensor>> sims;
    QStringList addresses;
    for (int a = 1; a <= kSensorsPerLine; ++a)
        addresses << QString::number(a);
    QString lines;
    for (int l = 0; l < kLines; ++l) {
        // The name must end in line and the number: the gateway logs its port under this path, and
        // ParseRounds takes the line from it.
        const QString link = dir.filePath(QStringLiteral("line%1").arg(l));
        auto sim = std::make_unique<SimSensor>(parser.value(simOption));
        if (!sim->start({QStringLiteral("--address"), addresses.join(QLatin1Char(',')),
                         QStringLiteral("--baud"), QString::number(kBaud), QStringLiteral("--link"),
                         link})) {
            Print("the simulator did not start\n");
            return 1;
        }
        QStringList sensors;
        for (int a = 1; a <= kSensorsPerLine; ++a)
            sensors << QStringLiteral(R"({"address": %1, "tag": "l%2s%1"})").arg(a).arg(l);
        lines +=
            QStringLiteral(R"(%1{"port": "%2", "baud": %3, "interval_ms": %4, "sensors": [%5]})")
                .arg(l == 0 ? QString() : QStringLiteral(", "), link)
                .arg(kBaud)
                .arg(kIntervalMs)
                .arg(sensors.join(QStringLiteral(", ")));
        // The vector keeps the simulators alive until main() returns.
        sims.push_back(std::move(sim));
    }
    const QString config = dir.filePath(QStringLiteral("gateway.json"));
    {
        // The enclosing block closes the file, and with that writes it out, before the gateway is
        // started on it.
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral(R"({"broker": {"host": "127.0.0.1", "port": %1},
            "topic_prefix": "%2", "discovery": false,
            "queue": {"path": "queue.sqlite"}, "lines": [%3]})")
                       .arg(broker.port())
                       .arg(QString::fromLatin1(kPrefix), lines)
                       .toUtf8());
    }
    // Connected before the gateway starts, so that the broker can have the subscription before the
    // first readings are published.
    BenchSubscriber subscriber;
    if (!subscriber.start(broker.port())) {
        Print("the subscriber did not connect\n");
        return 1;
    }
    QProcess gateway;
    gateway.start(parser.value(gatewayOption),
                  {QStringLiteral("--config"), config, QStringLiteral("--log-rounds")});
    if (!gateway.waitForStarted(10000)) {
        Print("the gateway did not start\n");
        return 1;
    }
    QString log;
    // Each read returns what has come in since the one before, so the pieces are appended to form
    // the whole log.
    const auto readLog = [&] { log += QString::fromUtf8(gateway.readAllStandardError()); };

    Print("kv-gateway-bench: %d lines x %d sensors at %d baud, a round every %d ms; "
          "%d s steady, then a %d s broker outage\n",
          kLines, kSensorsPerLine, kBaud, kIntervalMs, seconds, outage);
    Wait(5000); // warm-up: the lines open, the first rounds mark every sensor online
    readLog();
    // Marks where the warm-up ends in the log; the rounds below are parsed from here on.
    // arrivalsStart does the same for the messages.
    const qsizetype logStart = log.size();
    const std::size_t arrivalsStart = subscriber.count();
    const qint64 steadyStart = QDateTime::currentMSecsSinceEpoch();
    const double cpuStart = CpuMs(gateway.processId());
    std::vector<std::int64_t> rss;
    // Memory is sampled before each slice and once more after the loop, so 60 s give 7 values. The
    // last slice may be shorter: 25 s run as 10, 10 and 5.
    for (int s = 0; s < seconds; s += 10) {
        rss.push_back(StatusKbOf(int(gateway.processId()), "VmRSS"));
        Wait(std::min(10, seconds - s) * 1000);
        readLog();
    }
    rss.push_back(StatusKbOf(int(gateway.processId()), "VmRSS"));
    const double cpuSteady = CpuMs(gateway.processId()) - cpuStart;
    const qint64 steadyEnd = QDateTime::currentMSecsSinceEpoch();

    // Rounds.
    const std::vector<Round> rounds = ParseRounds(log.mid(logStart));
    std::vector<qint64> durations, floors;
    int late = 0, polls = 0, answered = 0, over = 0;
    for (const Round& r : rounds) {
        durations.push_back(r.durationUs);
        floors.push_back(r.floorUs);
        late += r.late;
        polls += r.polls;
        answered += r.answered;
        // Compares with the interval in microseconds, 1000000, independently of the gateway's own
        // late mark.
        over += r.durationUs > kIntervalMs * 1000;
    }
    Print("\nrounds: %zu over %d s on %d lines (%.1f a line a second)\n", rounds.size(), seconds,
          kLines, double(rounds.size()) / kLines / seconds);
    Print("  round time  median %7.1f ms   p99 %7.1f ms   max %7.1f ms   (interval %d ms)\n",
          Percentile(durations, 0.5) / 1000, Percentile(durations, 0.99) / 1000,
          Percentile(durations, 1.0) / 1000, kIntervalMs);
    Print("  line-time floor     %7.1f ms   (16 x 23 bytes x 10 bits at %d baud)\n",
          Percentile(floors, 0.5) / 1000, kBaud);
    // A pseudo-terminal takes the request at once; only the simulator paces its replies.
    Print("  on this pty         %7.1f ms   (the replies' 16 x 15 bytes only)\n",
          double(kSensorsPerLine * 15 * 10) * 1000 / kBaud);
    Print("  rounds late %d, longer than the interval %d; polls %d, answered %d\n", late, over,
          polls, answered);

    // Readings.
    const std::vector<Arrival> all = subscriber.arrivals();
    std::vector<qint64> latencies;
    std::size_t steadyReadings = 0;
    for (std::size_t i = arrivalsStart; i < all.size(); ++i) {
        // Selected by the time of reading, not of arrival, because a reading from the warm-up may
        // still come in after steadyStart.
        if (all[i].readMs < steadyStart || all[i].readMs > steadyEnd)
            continue;
        ++steadyReadings;
        latencies.push_back(all[i].arrivedMs - all[i].readMs);
    }
    // Based on the time that really passed, since the waits can run a little over: 64 sensors for
    // 60 s make 3840.
    const double expected =
        double(kLines * kSensorsPerLine) * double(steadyEnd - steadyStart) / kIntervalMs;
    Print("\nreadings at the subscriber: %zu (%.0f expected: %d sensors x %.0f s)\n",
          steadyReadings, expected, kLines * kSensorsPerLine,
          double(steadyEnd - steadyStart) / 1000);
    Print("  reading-to-subscriber latency  median %.0f ms   p99 %.0f ms   max %.0f ms\n",
          Percentile(latencies, 0.5), Percentile(latencies, 0.99), Percentile(latencies, 1.0));
    Print(
        "  (floor: the reading's time is its request's; its reply alone takes 24 ms at %d baud)\n",
        kBaud);
    {
        // Stops 2 s early, so that readings still on their way when the arrivals were copied do
        // not count as lost.
        const Loss steadyLoss = LossOver(rounds, all, steadyStart, steadyEnd - 2000);
        Print("  polls in the steady rounds %lld, readings arrived %lld, lost %lld, duplicates "
              "%lld\n",
              steadyLoss.polls, steadyLoss.arrived, steadyLoss.polls - steadyLoss.arrived,
              steadyLoss.duplicates);
    }
    // Dividing by the seconds and by 10 gives percent: 600 ms over 60 s are 10 ms a second, 1.0 %
    // of a core.
    Print("  gateway CPU %.0f ms over %d s: %.1f %% of a core, %.3f ms a reading\n", cpuSteady,
          seconds, cpuSteady / seconds / 10,
          steadyReadings ? cpuSteady / double(steadyReadings) : 0.0);
    Print("  gateway RSS every 10 s (MB):");
    for (std::size_t i = 0; i < rss.size(); ++i)
        Print("%s%.1f", i ? " " : " ", Mb(rss[i]));
    Print("\n  RSS first %.1f MB, last %.1f MB, max %.1f MB\n", Mb(rss.front()), Mb(rss.back()),
          Mb(*std::max_element(rss.begin(), rss.end())));

    // Outage.
    if (outage > 0) {
        // Taken before stop(), and restarted after start() has returned, so the outage includes
        // the time both calls take.
        const qint64 stopped = QDateTime::currentMSecsSinceEpoch();
        broker.stop();
        Wait(outage * 1000);
        if (!broker.start()) {
            Print("the broker did not start again\n");
            return 1;
        }
        const qint64 restarted = QDateTime::currentMSecsSinceEpoch();
        // Caught up: every reading taken before the restart has arrived, i.e. for 5 s nothing
        // older than the restart came in, after something newer did.
        qint64 lastOld = restarted;
        // 0 means that no reading from before the restart has come in since.
        qint64 firstAfter = 0;
        for (int waited = 0; waited < 600; ++waited) {
            Wait(1000);
            // Goes through all arrivals again each second; that is harmless, as lastOld is a
            // maximum and firstAfter a minimum.
            const std::vector<Arrival> now = subscriber.arrivals();
            bool newer = false;
            for (const Arrival& a : now) {
                if (a.readMs < restarted && a.arrivedMs >= restarted) {
                    lastOld = std::max(lastOld, a.arrivedMs);
                    firstAfter = firstAfter ? std::min(firstAfter, a.arrivedMs) : a.arrivedMs;
                }
                newer = newer || a.readMs > restarted + 1000;
            }
            // Needs a reading taken over 1 s after the restart as well as the quiet 5 s. If the
            // last old one came 12 s after the restart, the loop ends at the first check past 17
            // s; otherwise it gives up after 600 turns.
            if (newer && QDateTime::currentMSecsSinceEpoch() - lastOld > 5000)
                break;
        }
        const std::vector<Arrival> now = subscriber.arrivals();
        int during = 0;
        for (const Arrival& a : now)
            during += a.readMs > stopped && a.readMs < restarted;
        readLog();
        // From 5 s before the broker went to 5 s after it was back.
        const Loss loss = LossOver(ParseRounds(log), now, stopped - 5000, restarted + 5000);
        Print("\nbroker outage %.1f s: %d readings taken meanwhile\n",
              double(restarted - stopped) / 1000, during);
        // With the first old reading 3 s after the restart and the last after 8 s, this prints
        // 8.0, 3.0 and 5.0 s; 3840 readings taken meanwhile then make 768 a second.
        Print("  catch-up %.1f s after the broker was back (floor: 0): reconnected after %.1f s "
              "(its back-off), then the backlog in %.1f s (%.0f readings a second)\n",
              double(lastOld - restarted) / 1000, double(firstAfter - restarted) / 1000,
              double(lastOld - firstAfter) / 1000,
              lastOld > firstAfter ? during * 1000.0 / double(lastOld - firstAfter) : 0.0);
        Print("  polls from 5 s before to 5 s after: %lld; readings arrived %lld; lost %lld; "
              "duplicates %lld (at-least-once allows duplicates, never a loss)\n",
              loss.polls, loss.arrived, loss.polls - loss.arrived, loss.duplicates);
    }

    gateway.terminate();
    // Gives the gateway up to 15 s to end by itself; the log is read after that, so that it
    // includes what was written while shutting down.
    gateway.waitForFinished(15000);
    readLog();
    // Counts the word's occurrences over the whole run, warm-up and shutdown included, not the
    // number of readings dropped.
    const int dropped = int(log.count(QStringLiteral("dropped")));
    Print("\ngateway log lines mentioning dropped readings: %d\n", dropped);
    return 0;
}
