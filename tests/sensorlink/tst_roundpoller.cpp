// The round poller over a scripted line: each sensor asked in turn, a silent one marked offline
// and asked at its own pace, stop and a closed port; and over a pseudo-terminal, a load of
// simulated sensors with one address that nobody answers.
#include "sensorlink/linetiming.h"
#include "sensorlink/roundpoller.h"
#include "sensorlink/sensorlink.h"
#include "tests/assistant_support/simsensor.h"
#include "tests/support/fakeexchangeline.h"
#include "tests/support/framebytes.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Registers 0..4 of the sensor at address: 25.00 °C, 50.00 %RH, no offsets, 9600.
QByteArray ReadReply(std::uint8_t address) {
    return WithCrc(
        QByteArray::fromHex("03 0A 09C4 1388 0000 0000 2580").prepend(static_cast<char>(address)));
}

QList<QByteArray> Replies(std::uint8_t address, int count) {
    return QList<QByteArray>(count, ReadReply(address));
}

// The addresses of the requests sent, in order.
QList<int> Asked(const FakeExchangeLine& line) {
    QList<int> addresses;
    for (const QByteArray& frame : line.sent)
        addresses.append(static_cast<std::uint8_t>(frame.at(0)));
    return addresses;
}

constexpr auto kInterval = std::chrono::milliseconds(100);

} // namespace

class TestRoundPoller : public QObject {
    Q_OBJECT

private slots:
    void eachSensorInTurnOncePerRound();
    void aSilentSensorIsMarkedAndAskedAtItsPace_data();
    void aSilentSensorIsMarkedAndAskedAtItsPace();
    void aSensorThatAnswersAgainIsBackOnline();
    void aRoundThatRunsOverIsFollowedAtOnce();
    void stopDuringAPollReportsNothing();
    void aClosedPortStopsPolling();
    void aLoadOnARealLine();
};

void TestRoundPoller::eachSensorInTurnOncePerRound() {
    FakeExchangeLine line;
    for (const std::uint8_t address : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}})
        line.script(Prefix(address), Replies(address, 10));
    RoundPoller poller(&line);
    QSignalSpy rounds(&poller, &RoundPoller::roundDone);
    QSignalSpy polled(&poller, &RoundPoller::polled);
    poller.start(9600, {1, 2, 3}, kInterval);
    QTRY_VERIFY_WITH_TIMEOUT(rounds.size() >= 2, 10000);
    poller.stop();

    QCOMPARE(Asked(line).mid(0, 6), (QList<int>{1, 2, 3, 1, 2, 3}));
    const auto figures = rounds.first().first().value<RoundFigures>();
    QCOMPARE(figures.polls, 3);
    QCOMPARE(figures.answered, 3);
    QCOMPARE(figures.floor, 3 * LineTime(9600, 8 + 15));
    QVERIFY(!figures.late);
    const auto first = polled.first().first().value<PolledReading>();
    QCOMPARE(first.address, 1);
    QVERIFY(first.reading.has_value());
    QCOMPARE(first.reading->temperature, 2500);
}

void TestRoundPoller::aSilentSensorIsMarkedAndAskedAtItsPace_data() {
    QTest::addColumn<int>("pace");
    QTest::addColumn<int>("timesAskedIn7Rounds");
    // Missed in rounds 1 and 2, offline from then on.
    QTest::newRow("every round") << 1 << 7;
    QTest::newRow("every third round: rounds 1, 2 and 5") << 3 << 3;
}

void TestRoundPoller::aSilentSensorIsMarkedAndAskedAtItsPace() {
    QFETCH(int, pace);
    QFETCH(int, timesAskedIn7Rounds);
    FakeExchangeLine line;
    line.script(Prefix(1), Replies(1, 20));
    line.script(Prefix(3), Replies(3, 20)); // 2 never answers
    RoundPoller poller(&line);
    poller.setOfflinePace(pace);
    QSignalSpy rounds(&poller, &RoundPoller::roundDone);
    QSignalSpy offline(&poller, &RoundPoller::offlineChanged);
    poller.start(9600, {1, 2, 3}, kInterval);
    QTRY_VERIFY_WITH_TIMEOUT(rounds.size() >= 7, 20000);
    poller.stop();

    const QList<int> asked = Asked(line);
    QCOMPARE(asked.count(1), static_cast<qsizetype>(rounds.size()));
    QCOMPARE(asked.count(3), static_cast<qsizetype>(rounds.size()));
    qsizetype askedIn7 = 0;
    int round = 0;
    for (const int address : asked) { // every round asks 1 first
        round += address == 1 ? 1 : 0;
        askedIn7 += address == 2 && round <= 7 ? 1 : 0;
    }
    QCOMPARE(askedIn7, static_cast<qsizetype>(timesAskedIn7Rounds));
    QCOMPARE(offline.size(), 1);
    QCOMPARE(offline.first().at(0).value<std::uint8_t>(), std::uint8_t{2});
    QCOMPARE(offline.first().at(1).toBool(), true);
    QVERIFY(poller.offline(2));
    QVERIFY(!poller.offline(1));
}

void TestRoundPoller::aSensorThatAnswersAgainIsBackOnline() {
    FakeExchangeLine line;
    line.script(Prefix(5), {QByteArray(), QByteArray(), ReadReply(5), ReadReply(5)});
    RoundPoller poller(&line);
    QSignalSpy offline(&poller, &RoundPoller::offlineChanged);
    poller.start(9600, {5}, kInterval);
    QTRY_COMPARE_WITH_TIMEOUT(offline.size(), 2, 10000);
    poller.stop();
    QCOMPARE(offline.at(0).at(1).toBool(), true);
    QCOMPARE(offline.at(1).at(1).toBool(), false);
    QVERIFY(!poller.offline(5));
}

void TestRoundPoller::aRoundThatRunsOverIsFollowedAtOnce() {
    FakeExchangeLine line;
    line.script(Prefix(1), Replies(1, 20));
    line.holdNext(Prefix(1));
    RoundPoller poller(&line);
    QSignalSpy rounds(&poller, &RoundPoller::roundDone);
    poller.start(9600, {1}, kInterval);
    QVERIFY(line.holding());
    QTest::qWait(int(kInterval.count()) * 5); // five ticks while the first reply is held:
    // one round follows at once, not five
    QCOMPARE(rounds.size(), 0);
    line.release();
    QTRY_VERIFY_WITH_TIMEOUT(rounds.size() >= 2, 10000);
    poller.stop();
    QVERIFY(!rounds.at(0).first().value<RoundFigures>().late);
    QVERIFY(rounds.at(1).first().value<RoundFigures>().late);
}

void TestRoundPoller::stopDuringAPollReportsNothing() {
    FakeExchangeLine line;
    line.script(Prefix(1), Replies(1, 5));
    line.script(Prefix(2), Replies(2, 5));
    line.holdNext(Prefix(2));
    RoundPoller poller(&line);
    QSignalSpy polled(&poller, &RoundPoller::polled);
    QSignalSpy rounds(&poller, &RoundPoller::roundDone);
    poller.start(9600, {1, 2}, kInterval);
    QTRY_VERIFY_WITH_TIMEOUT(line.holding(), 10000);
    poller.stop();
    QVERIFY(!line.holding()); // the exchange was cancelled
    QVERIFY(!poller.running());
    QTest::qWait(300);
    QCOMPARE(polled.size(), 1); // sensor 1 only
    QCOMPARE(rounds.size(), 0);
}

void TestRoundPoller::aClosedPortStopsPolling() {
    FakeExchangeLine line;
    line.setOpen(false);
    RoundPoller poller(&line);
    QSignalSpy stopped(&poller, &RoundPoller::stopped);
    poller.start(9600, {1, 2}, kInterval);
    QCOMPARE(stopped.size(), 1);
    QVERIFY(!stopped.first().first().toString().isEmpty());
    QVERIFY(!poller.running());
    QVERIFY(line.sent.isEmpty());
}

// Three simulated sensors and address 9, where nobody answers: the others keep their rounds,
// 9 costs one timeout per round and is marked offline.
void TestRoundPoller::aLoadOnARealLine() {
    SimSensor sim(QStringLiteral(KV_SIM_PATH));
    QVERIFY(sim.start(
        {QStringLiteral("--steady"), QStringLiteral("--address"), QStringLiteral("1,2,3")}));
    SensorLink link;
    QVERIFY2(link.open(sim.port(), 9600), qPrintable(link.errorText()));
    // A loaded machine may hand a reply over late; a live sensor must not look silent for it.
    link.setExtraWait(std::chrono::milliseconds(1000));
    RoundPoller poller(&link);
    QSignalSpy rounds(&poller, &RoundPoller::roundDone);
    QSignalSpy polled(&poller, &RoundPoller::polled);
    QSignalSpy offline(&poller, &RoundPoller::offlineChanged);
    // With 9's timeout a round runs over its interval and the next begins at once: only the
    // polls of the rounds done count, not those of the one under way when the poller stops.
    qsizetype pollsOfRoundsDone = 0;
    connect(&poller, &RoundPoller::roundDone, &poller, [&] { pollsOfRoundsDone = polled.size(); });
    poller.start(9600, {1, 2, 9, 3}, std::chrono::milliseconds(500));
    QTRY_VERIFY_WITH_TIMEOUT(rounds.size() >= 4, 60000);
    poller.stop();

    QCOMPARE(offline.size(), 1);
    QVERIFY(poller.offline(9));
    for (const auto& round : rounds) {
        const auto figures = round.first().value<RoundFigures>();
        QCOMPARE(figures.polls, 4);
        QCOMPARE(figures.answered, 3);
        QVERIFY(figures.duration > figures.floor);
    }
    int clean = 0;
    for (qsizetype i = 0; i < pollsOfRoundsDone; ++i) {
        const auto reading = polled.at(i).first().value<PolledReading>();
        if (reading.address == 9)
            QCOMPARE(reading.verdict.outcome, Outcome::NoReply);
        else
            clean += reading.reading.has_value() ? 1 : 0;
    }
    QCOMPARE(clean, 3 * static_cast<int>(rounds.size()));
}

QTEST_GUILESS_MAIN(TestRoundPoller)
#include "tst_roundpoller.moc"
