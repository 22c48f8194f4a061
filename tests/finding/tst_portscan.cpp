// Find's decisions on one port, over a fake line: which probes go out, in which order, and
// what is reported as found. Each row describes what is on the line.

#include "finding/portscan.h"

#include <QMap>
#include <QTest>

namespace {

// What a fake line answers. Keys are "RATE" for the address query and "RATE/ADDRESS" for a
// read at an address; values are a list of answers taken one per probe, the last one kept:
// "silence", "ok", "garbled" (framed as a reply, as colliding sensors are), "junk" (not so
// framed, as a sensor read at the wrong rate is), "several" (a clean reply and bytes after it),
// "crc", "exception 2", "lost". A read at an address with no
// entry is silence; so is a query with no entry.
class FakeLine {
public:
    explicit FakeLine(const QStringList& entries) {
        for (const QString& entry : entries) {
            const QStringList parts = entry.split(QLatin1Char('='));
            m_answers[parts.at(0)] = parts.at(1).split(QLatin1Char(';'));
        }
    }

    ProbeAnswer answer(const Probe& probe) {
        const QString key = probe.kind == Probe::Kind::AddressQuery
                                ? QString::number(probe.baud)
                                : QStringLiteral("%1/%2").arg(probe.baud).arg(probe.address);
        QStringList& queue = m_answers[key];
        const QString text = queue.isEmpty() ? QStringLiteral("silence") : queue.first();
        if (queue.size() > 1)
            queue.removeFirst();
        ProbeAnswer answer;
        if (text == QLatin1String("silence")) {
            answer.outcome = Outcome::NoReply;
        } else if (text.startsWith(QLatin1String("ok"))) {
            // "ok" from a read; "ok 7" from the query: the address the reply came from.
            answer.outcome = Outcome::Ok;
            answer.framedAsReply = true;
            answer.address = static_cast<std::uint8_t>(text.size() > 3 ? text.mid(3).toInt()
                                                                       : int{probe.address});
        } else if (text == QLatin1String("garbled") || text == QLatin1String("junk")) {
            answer.outcome = Outcome::Garbled;
            answer.framedAsReply = text == QLatin1String("garbled");
        } else if (text == QLatin1String("several")) {
            answer.outcome = Outcome::SeveralReplies;
            answer.framedAsReply = true;
        } else if (text == QLatin1String("crc")) {
            answer.outcome = Outcome::CrcError;
            answer.framedAsReply = true;
        } else if (text.startsWith(QLatin1String("exception"))) {
            answer.outcome = Outcome::Exception;
            answer.exceptionCode = static_cast<std::uint8_t>(text.mid(10).toInt());
            answer.address = probe.address;
            answer.framedAsReply = true;
        } else if (text == QLatin1String("lost")) {
            answer.outcome = Outcome::PortLost;
        }
        return answer;
    }

private:
    QMap<QString, QStringList> m_answers;
};

QString ProbeText(const Probe& probe) {
    switch (probe.kind) {
    case Probe::Kind::AddressQuery:
        return QStringLiteral("query@%1").arg(probe.baud);
    case Probe::Kind::Confirm:
        return QStringLiteral("confirm %1@%2").arg(probe.address).arg(probe.baud);
    case Probe::Kind::Sweep:
        return QStringLiteral("sweep %1@%2").arg(probe.address).arg(probe.baud);
    }
    return {};
}

struct ScanRun {
    QStringList probes; // every probe, in order
    QStringList found;  // "RATE ADDRESS HOW", HOW as find prints it
    bool lost = false;
    bool sweeping = false;
};

ScanRun Run(const QStringList& line, FindOptions::Sweep sweep, int lastAddress) {
    FindOptions options;
    options.sweep = sweep;
    options.lastAddress = lastAddress;
    PortScan scan(QStringLiteral("COM1"), options);
    FakeLine fake(line);
    ScanRun run;
    for (int guard = 0; !scan.done() && guard < 10000; ++guard) {
        const Probe probe = *scan.next();
        run.probes << ProbeText(probe);
        scan.answer(fake.answer(probe));
    }
    for (const FoundSensor& sensor : scan.found())
        run.found << QStringLiteral("%1 %2 %3")
                         .arg(sensor.baud)
                         .arg(sensor.address)
                         .arg(FoundHowText(sensor));
    run.lost = scan.lineLost();
    run.sweeping = scan.sweeping();
    return run;
}

// The probes of a sweep of addresses 1..last at one rate.
QStringList Sweep(int rate, int last) {
    QStringList probes;
    for (int a = 1; a <= last; ++a)
        probes << QStringLiteral("sweep %1@%2").arg(a).arg(rate);
    return probes;
}

const QStringList kQueries = {QStringLiteral("query@9600"), QStringLiteral("query@19200"),
                              QStringLiteral("query@4800"), QStringLiteral("query@2400")};

} // namespace

class TestPortScan : public QObject {
    Q_OBJECT

private slots:
    void decisions_data();
    void decisions();
    void fullSweepArithmetic();
    void remainingTimeShrinks();
};

void TestPortScan::decisions_data() {
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<int>("sweep"); // FindOptions::Sweep
    QTest::addColumn<QStringList>("probes");
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<bool>("lost");

    constexpr int kLast = 3; // sweeps of addresses 1..3 keep the rows readable
    const int automatic = int(FindOptions::Sweep::WhereUnclear);
    auto list = [](std::initializer_list<const char*> items) {
        QStringList l;
        for (const char* item : items)
            l << QString::fromLatin1(item);
        return l;
    };
    // The sweeps at every rate in the order the queries went; and the same where address 2 at
    // 9600 is asked once more after a CRC error.
    const QStringList everySweep =
        Sweep(9600, kLast) + Sweep(19200, kLast) + Sweep(4800, kLast) + Sweep(2400, kLast);
    const QStringList sweepAsking2Twice =
        list({"sweep 1@9600", "sweep 2@9600", "sweep 2@9600", "sweep 3@9600"}) +
        Sweep(19200, kLast) + Sweep(4800, kLast) + Sweep(2400, kLast);

    QTest::newRow("silence everywhere: four queries, then a sweep at each rate, nothing found")
        << QStringList() << automatic << kQueries + everySweep << QStringList() << false;

    QTest::newRow("one clean reply at 4800: confirmed at its address, the last rate still asked")
        << list({"4800=ok 7", "4800/7=ok"}) << automatic
        << list({"query@9600", "query@19200", "query@4800", "confirm 7@4800", "query@2400"})
        << list({"4800 7 query"}) << false;

    QTest::newRow("garbled query at 9600 (several sensors): swept there first, all rates")
        << list({"9600=garbled", "9600/1=ok", "9600/3=ok"}) << automatic << kQueries + everySweep
        << list({"9600 1 sweep", "9600 3 sweep"}) << false;

    QTest::newRow("garbled at 2400 only: 2400 is swept first")
        << list({"2400=garbled", "2400/2=ok"}) << automatic
        << kQueries + Sweep(2400, kLast) + Sweep(9600, kLast) + Sweep(19200, kLast) +
               Sweep(4800, kLast)
        << list({"2400 2 sweep"}) << false;

    QTest::newRow("exception reply in the sweep counts as found")
        << list({"19200/2=exception 2"}) << automatic << kQueries + everySweep
        << list({"19200 2 sweep-exception-2"}) << false;

    QTest::newRow("exception reply to the confirmation still confirms")
        << list({"9600=ok 5", "9600/5=exception 2"}) << automatic
        << list({"query@9600", "confirm 5@9600", "query@19200", "query@4800", "query@2400"})
        << list({"9600 5 query-exception-2"}) << false;

    QTest::newRow("CRC error then good: the query asked once more")
        << list({"9600=crc;ok 1", "9600/1=ok"}) << automatic
        << list({"query@9600", "query@9600", "confirm 1@9600", "query@19200", "query@4800",
                 "query@2400"})
        << list({"9600 1 query"}) << false;

    QTest::newRow("CRC error then good in the sweep: found on the repeat")
        << list({"9600/2=crc;ok"}) << automatic << kQueries + sweepAsking2Twice
        << list({"9600 2 sweep"}) << false;

    QTest::newRow("CRC errors at two addresses: each asked once more, both found")
        << list({"9600/1=crc;ok", "9600/2=crc;ok"}) << automatic
        << kQueries +
               list({"sweep 1@9600", "sweep 1@9600", "sweep 2@9600", "sweep 2@9600",
                     "sweep 3@9600"}) +
               Sweep(19200, kLast) + Sweep(4800, kLast) + Sweep(2400, kLast)
        << list({"9600 1 sweep", "9600 2 sweep"}) << false;

    QTest::newRow("CRC error twice: asked once more only, not found")
        << list({"9600/2=crc"}) << automatic << kQueries + sweepAsking2Twice << QStringList()
        << false;

    // 1 at 9600, 5 and 6 at 19200: the clean reply at 9600 says nothing of 19200.
    QTest::newRow("clean at 9600, garbled at 19200: 19200 swept as well")
        << list({"9600=ok 1", "9600/1=ok", "19200=garbled", "19200/2=ok", "19200/3=ok"})
        << automatic
        << list({"query@9600", "confirm 1@9600", "query@19200", "query@4800", "query@2400"}) +
               Sweep(19200, kLast)
        << list({"9600 1 query", "19200 2 sweep", "19200 3 sweep"}) << false;

    QTest::newRow("clean at 2400, junk at the others (it, read at their rates): no sweep")
        << list({"9600=junk", "19200=junk", "4800=junk", "2400=ok 9", "2400/9=ok"}) << automatic
        << kQueries + list({"confirm 9@2400"}) << list({"2400 9 query"}) << false;

    QTest::newRow("clean at 9600, colliding CRC errors at 19200: 19200 swept")
        << list({"9600=ok 1", "9600/1=ok", "19200=crc", "19200/3=ok"}) << automatic
        << list({"query@9600", "confirm 1@9600", "query@19200", "query@19200", "query@4800",
                 "query@2400"}) +
               Sweep(19200, kLast)
        << list({"9600 1 query", "19200 3 sweep"}) << false;

    QTest::newRow("a second reply after a clean one at 9600: 9600 swept, every rate")
        << list({"9600=several", "9600/1=ok", "9600/3=ok"}) << automatic << kQueries + everySweep
        << list({"9600 1 sweep", "9600 3 sweep"}) << false;

    QTest::newRow("clean at 19200, garbled confirmation at 9600: 9600 swept")
        << list({"9600=ok 4", "9600/4=garbled", "19200=ok 2", "19200/2=ok"}) << automatic
        << list({"query@9600", "confirm 4@9600", "query@19200", "confirm 2@19200", "query@4800",
                 "query@2400"}) +
               Sweep(9600, kLast)
        << list({"19200 2 query"}) << false;

    QTest::newRow("exception to the query at one rate, clean at another: swept there")
        << list({"9600=exception 2", "9600/3=exception 2", "4800=ok 7", "4800/7=ok"}) << automatic
        << list({"query@9600", "query@19200", "query@4800", "confirm 7@4800", "query@2400"}) +
               Sweep(9600, kLast)
        << list({"4800 7 query", "9600 3 sweep-exception-2"}) << false;

    QTest::newRow("garbled reply to a sweep probe is not a sensor")
        << list({"9600/1=garbled"}) << automatic << kQueries + everySweep << QStringList() << false;

    QTest::newRow("clean query but silent confirmation: not found, so a sweep follows")
        << list({"9600=ok 4"}) << automatic
        << QStringList{QStringLiteral("query@9600"), QStringLiteral("confirm 4@9600"),
                       QStringLiteral("query@19200"), QStringLiteral("query@4800"),
                       QStringLiteral("query@2400")} +
               everySweep
        << QStringList() << false;

    QTest::newRow("port vanishes at the second query: nothing more is asked")
        << list({"19200=lost"}) << automatic << list({"query@9600", "query@19200"}) << QStringList()
        << true;

    QTest::newRow("port vanishes in the sweep after a find: the find is kept")
        << list({"9600/1=ok", "9600/2=lost"}) << automatic
        << kQueries + list({"sweep 1@9600", "sweep 2@9600"}) << list({"9600 1 sweep"}) << true;

    QTest::newRow("sweep never: silence ends after the queries")
        << QStringList() << int(FindOptions::Sweep::Never) << kQueries << QStringList() << false;

    QTest::newRow("sweep never: a garbled rate beside a clean one is not swept either")
        << list({"9600=ok 1", "9600/1=ok", "19200=garbled"}) << int(FindOptions::Sweep::Never)
        << list({"query@9600", "confirm 1@9600", "query@19200", "query@4800", "query@2400"})
        << list({"9600 1 query"}) << false;

    QTest::newRow("sweep only: no query, straight to the addresses")
        << list({"4800/3=ok"}) << int(FindOptions::Sweep::Only) << everySweep
        << list({"4800 3 sweep"}) << false;
}

void TestPortScan::decisions() {
    QFETCH(QStringList, line);
    QFETCH(int, sweep);
    QFETCH(QStringList, probes);
    QFETCH(QStringList, found);
    QFETCH(bool, lost);

    const ScanRun run = Run(line, FindOptions::Sweep(sweep), 3);
    QCOMPARE(run.probes, probes);
    QCOMPARE(run.found, found);
    QCOMPARE(run.lost, lost);
}

void TestPortScan::fullSweepArithmetic() {
    // 247 addresses at four rates, nothing there: every probe waits its whole timeout.
    const SweepTime time = FullSweepTime();
    QCOMPARE(time.probes, 988);
    const double floorS = double(time.floor.count()) / 1e6;
    const double plannedS = double(time.planned.count()) / 1e6;
    qInfo("full sweep, 988 probes: floor (line time + turnaround) %.1f s, planned %.1f s", floorS,
          plannedS);
    // Line time of 8 + 7 bytes at the four rates, 247 times, plus 20 ms turnaround each.
    QCOMPARE(time.floor.count(), 247 * (62500 + 31250 + 15625 + 7813) + 988 * 20000);
    // The plan adds the adapter's 16 ms and the host's 10 ms to every probe: arithmetic, not
    // a measurement, so it may be held to the 90 s that the sweep must fit.
    QCOMPARE(time.planned.count(), time.floor.count() + 988 * 26000);
    QVERIFY(plannedS <= 90.0);
}

void TestPortScan::remainingTimeShrinks() {
    FindOptions options;
    PortScan scan(QStringLiteral("COM1"), options);
    const auto atStart = scan.remainingTime();
    // Four queries: 62 + 54 + ... ms, well under a second before any sweep is decided.
    QVERIFY(atStart.count() > 0 && atStart.count() < 1000);
    for (int i = 0; i < 4; ++i)
        scan.answer({Outcome::NoReply, std::nullopt, std::nullopt});
    QVERIFY(scan.sweeping());
    const auto sweepStart = scan.remainingTime();
    QCOMPARE(sweepStart.count(), (FullSweepTime(options).planned.count() + 999) / 1000);
    scan.answer({Outcome::NoReply, std::nullopt, std::nullopt});
    QVERIFY(scan.remainingTime() < sweepStart);
}

QTEST_GUILESS_MAIN(TestPortScan)
#include "tst_portscan.moc"
