// The watch on a chamber-load over a scripted line, with a clock that moves a second a round:
// every sensor judged over the same window, a silent one marked while the others keep their
// pace, each one's settling predicted, pause, resume and a fresh start of the windows; and
// over a pseudo-terminal, simulated sensors with their own biases and an address nobody has.
#include "calibrating/chamberwatchsession.h"
#include "sensorlink/sensorlink.h"
#include "tests/assistant_support/simsensor.h"
#include "tests/support/fakeexchangeline.h"
#include "tests/support/framebytes.h"

#include <QSignalSpy>
#include <QTest>

#include <cmath>

namespace {

// Registers 0..4 of the sensor at address: temperature and humidity in hundredths, no
// offsets, 9600.
QByteArray ReadReply(std::uint8_t address, int temperature, int humidity) {
    QByteArray frame;
    frame.append(static_cast<char>(address)).append('\x03').append('\x0A');
    for (const int word : {temperature, humidity, 0, 0, 9600}) {
        frame.append(static_cast<char>((word >> 8) & 0xFF));
        frame.append(static_cast<char>(word & 0xFF));
    }
    return WithCrc(frame);
}

QList<QByteArray> Steady(std::uint8_t address, int temperature, int humidity, int count) {
    return QList<QByteArray>(count, ReadReply(address, temperature, humidity));
}

// The readings of a first-order approach from 25 °C / 70 %RH to 35 °C / 40 %RH, one a second.
QList<QByteArray> Approach(std::uint8_t address, double tauS, int count) {
    QList<QByteArray> replies;
    for (int s = 0; s < count; ++s) {
        const double left = std::exp(-s / tauS);
        replies.append(ReadReply(address, static_cast<int>(std::lround(3500 - 1000 * left)),
                                 static_cast<int>(std::lround(4000 + 3000 * left))));
    }
    return replies;
}

constexpr auto kInterval = std::chrono::milliseconds(100);

// A session over a fake line whose clock moves one second at the end of every round, so a
// minute of readings takes six seconds.
struct Fixture {
    FakeExchangeLine line;
    ChamberWatchSession session{&line};
    qint64 clockMs = 0;
    int rounds = 0;

    explicit Fixture(qint64 windowMs = 10'000) {
        session.setClock([this] { return clockMs; });
        QObject::connect(&session, &ChamberWatch::roundDone, &session, [this] {
            clockMs += 1000;
            ++rounds;
        });
        ChamberCriteria criteria;
        criteria.windowMs = windowMs;
        session.setCriteria(criteria);
    }
};

} // namespace

class TestChamberWatchSession : public QObject {
    Q_OBJECT

private slots:
    void everySensorJudgedOverTheSameWindow();
    void aSilentSensorIsMarkedTheOthersKeepTheirPace();
    void eachSensorsSettlingPredicted();
    void pauseResumeAndAFreshWindow();
    void refusesWhatItCannotWatch_data();
    void refusesWhatItCannotWatch();
    void aClosedLineEndsTheWatch();
    void simulatedLoadWithAnAddressNobodyHas();
};

// Three sensors: two steady, one still creeping. After the same rounds each has a reading per
// round, the steady ones are stable with their own values and the creeping one is not; all of
// them judged at the end of the latest round.
void TestChamberWatchSession::everySensorJudgedOverTheSameWindow() {
    Fixture f;
    f.line.script(Prefix(3), Steady(3, 2530, 6150, 100));
    f.line.script(Prefix(7), Steady(7, 2480, 5990, 100));
    QList<QByteArray> creeping;
    for (int i = 0; i < 100; ++i)
        creeping.append(ReadReply(12, 2500 + 2 * i, 6000));
    f.line.script(Prefix(12), creeping);
    f.session.setTag(7, QStringLiteral("Probe B"));
    QVERIFY(f.session.start(9600, {3, 7, 12}, kInterval));
    QTRY_VERIFY_WITH_TIMEOUT(f.rounds >= 15, 20000);
    f.session.stop();

    const Stability t3 = f.session.stability(3, Quantity::Temperature);
    const Stability t7 = f.session.stability(7, Quantity::Temperature);
    const Stability t12 = f.session.stability(12, Quantity::Temperature);
    QCOMPARE(t3.statistics.count, t12.statistics.count);
    QCOMPARE(t7.statistics.count, t12.statistics.count);
    QVERIFY(t3.stable);
    QCOMPARE(t3.statistics.mean, 25.30);
    QVERIFY(f.session.stability(7, Quantity::Humidity).stable);
    QVERIFY(!t12.stable);
    QVERIFY(t12.moving);

    const QList<ChamberRow> rows = f.session.rows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(1).tag, QStringLiteral("Probe B"));
    QCOMPARE(rows.at(1).reading->humidity, 5990);
    QVERIFY(rows.at(0).stable);
    QCOMPARE(rows.at(0).msAtLeast, 0);
    QVERIFY(!rows.at(2).stable);
    QVERIFY(rows.at(2).msAtLeast > 0);
    QCOMPARE(f.session.samples(3, Quantity::Temperature).size(), f.rounds);
    QVERIFY(f.session.lastRound());
    QCOMPARE(f.session.lastRound()->polls, 3);

    // Judged at the end of the latest round, not whenever asked: time passing without a round
    // does not empty the window.
    f.clockMs += 5000;
    QCOMPARE(f.session.stability(3, Quantity::Temperature).statistics.count, t3.statistics.count);
    QVERIFY(f.session.row(3).stable);
}

// Sensor 7 stops answering after a few rounds: it is marked, its window shows the gap, and the
// others gain a reading every round as before. When it answers again it is no longer marked.
void TestChamberWatchSession::aSilentSensorIsMarkedTheOthersKeepTheirPace() {
    Fixture f;
    f.line.script(Prefix(3), Steady(3, 2500, 6000, 1000));
    f.line.script(Prefix(7), Steady(7, 2500, 6000, 3));
    QSignalSpy roundsDone(&f.session, &ChamberWatch::roundDone);
    QVERIFY(f.session.start(9600, {3, 7}, kInterval));
    QTRY_VERIFY_WITH_TIMEOUT(!f.session.answering(7), 20000);
    QVERIFY(f.session.answering(3));
    QVERIFY(!f.session.row(7).answering);
    const int markedAt = f.rounds;
    QTRY_VERIFY_WITH_TIMEOUT(f.rounds >= markedAt + 5, 20000);
    QCOMPARE(f.session.samples(3, Quantity::Temperature).size(), f.rounds);
    QCOMPARE(f.session.samples(7, Quantity::Temperature).size(), 3);
    QVERIFY(f.session.stability(7, Quantity::Temperature).statistics.missed > 0);
    QVERIFY(f.session.lastRound()->answered == 1 && f.session.lastRound()->polls == 2);

    f.line.script(Prefix(7), Steady(7, 2500, 6000, 1000));
    QTRY_VERIFY_WITH_TIMEOUT(f.session.answering(7), 20000);
    QVERIFY(f.session.polling());
}

// Two sensors approaching with 10 s and 30 s: once the fits can carry it each has its own
// prediction, the settled value where the approach ends and the faster one settling first.
void TestChamberWatchSession::eachSensorsSettlingPredicted() {
    Fixture f(60'000);
    f.line.script(Prefix(3), Approach(3, 10, 1000));
    f.line.script(Prefix(7), Approach(7, 30, 1000));
    QVERIFY(f.session.start(9600, {3, 7}, kInterval));
    QTRY_VERIFY_WITH_TIMEOUT(f.rounds >= 100, 60000);
    f.session.stop();

    const SettlingPrediction fast = f.session.prediction(3, Quantity::Temperature);
    const SettlingPrediction slow = f.session.prediction(7, Quantity::Temperature);
    const SettlingPrediction slowHumidity = f.session.prediction(7, Quantity::Humidity);
    QVERIFY(fast.good());
    QVERIFY(slow.good());
    QVERIFY(slowHumidity.good());
    QVERIFY2(std::fabs(fast.finalValue - 35.0) <= 0.02,
             qPrintable(QString::number(fast.finalValue)));
    QVERIFY2(std::fabs(slow.finalValue - 35.0) <= 0.03,
             qPrintable(QString::number(slow.finalValue)));
    QVERIFY2(std::fabs(slowHumidity.finalValue - 40.0) <= 0.1,
             qPrintable(QString::number(slowHumidity.finalValue)));
    QVERIFY(fast.tauSeconds < slow.tauSeconds);
    QVERIFY(fast.stableAtMs && slow.stableAtMs);
    QVERIFY(*fast.stableAtMs < *slow.stableAtMs);

    const ChamberRow row = f.session.row(7);
    if (!row.stable) {
        QVERIFY(row.msExpected);
        QVERIFY(*row.msExpected >= row.msAtLeast);
    }
}

// Paused, nothing more goes out; resumed, the same load is polled again; a fresh start of the
// windows forgets the readings so far.
void TestChamberWatchSession::pauseResumeAndAFreshWindow() {
    Fixture f;
    f.line.script(Prefix(3), Steady(3, 2500, 6000, 1000));
    QVERIFY(f.session.start(9600, {3}, kInterval));
    QTRY_VERIFY_WITH_TIMEOUT(f.rounds >= 3, 20000);
    f.session.pausePolling();
    QVERIFY(!f.session.polling());
    const qsizetype sent = f.line.sent.size();
    QTest::qWait(400);
    QCOMPARE(f.line.sent.size(), sent);

    f.session.restartStability();
    QVERIFY(f.session.samples(3, Quantity::Temperature).isEmpty());
    QCOMPARE(f.session.stability(3, Quantity::Temperature).statistics.count, 0);
    QVERIFY(f.session.resumePolling());
    QTRY_VERIFY_WITH_TIMEOUT(f.session.samples(3, Quantity::Temperature).size() >= 2, 20000);
    QVERIFY(f.session.lastReading(3));

    f.session.pausePolling();
    f.line.setOpen(false);
    QVERIFY(!f.session.resumePolling());
}

void TestChamberWatchSession::refusesWhatItCannotWatch_data() {
    QTest::addColumn<QList<std::uint8_t>>("addresses");
    QTest::addColumn<bool>("open");
    QList<std::uint8_t> thirtyThree;
    for (std::uint8_t a = 1; a <= 33; ++a)
        thirtyThree.append(a);
    QTest::newRow("no sensor") << QList<std::uint8_t>{} << true;
    QTest::newRow("33 sensors") << thirtyThree << true;
    QTest::newRow("an address twice") << QList<std::uint8_t>{3, 7, 3} << true;
    QTest::newRow("the query address 250") << QList<std::uint8_t>{3, 250} << true;
    QTest::newRow("broadcast 0") << QList<std::uint8_t>{0, 3} << true;
    QTest::newRow("the line closed") << QList<std::uint8_t>{3} << false;
}

void TestChamberWatchSession::refusesWhatItCannotWatch() {
    QFETCH(QList<std::uint8_t>, addresses);
    QFETCH(bool, open);
    Fixture f;
    f.line.setOpen(open);
    QVERIFY(!f.session.start(9600, addresses, kInterval));
    QVERIFY(!f.session.polling());
    QVERIFY(f.line.sent.isEmpty());
}

// The line closing under the watch ends polling with the reason.
void TestChamberWatchSession::aClosedLineEndsTheWatch() {
    Fixture f;
    f.line.script(Prefix(3), Steady(3, 2500, 6000, 1000));
    QSignalSpy lost(&f.session, &ChamberWatch::lost);
    QVERIFY(f.session.start(9600, {3}, kInterval));
    QTRY_VERIFY_WITH_TIMEOUT(f.rounds >= 2, 20000);
    f.line.setOpen(false);
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 20000);
    QVERIFY(!f.session.polling());
}

// Four simulated sensors with their own biases and an address in the list that none has: each
// reads its bias above the chamber's 25.00 °C and 60.00 %RH, the empty address is marked and
// every round asks all five, its time above the line's floor.
void TestChamberWatchSession::simulatedLoadWithAnAddressNobodyHas() {
    SimSensor sim(QStringLiteral(KV_SIM_PATH));
    QVERIFY(sim.start({QStringLiteral("--steady"), QStringLiteral("--address"),
                       QStringLiteral("1,2,3,4"), QStringLiteral("--bias-temp"),
                       QStringLiteral("0.3,-0.2,0,0.15"), QStringLiteral("--bias-hum"),
                       QStringLiteral("1.5,-0.8,0,2")}));
    SensorLink link;
    QVERIFY2(link.open(sim.port(), 9600), qPrintable(link.errorText()));
    ChamberWatchSession session(&link);
    QSignalSpy rounds(&session, &ChamberWatch::roundDone);
    QVERIFY(session.start(9600, {1, 2, 3, 9, 4}, std::chrono::milliseconds(200)));
    QTRY_VERIFY_WITH_TIMEOUT(!session.answering(9) && rounds.size() >= 4, 60000);
    session.stop();

    const int temperatures[] = {2530, 2480, 2500, 2515};
    const int humidities[] = {6150, 5920, 6000, 6200};
    for (std::uint8_t address = 1; address <= 4; ++address) {
        QVERIFY(session.answering(address));
        const std::optional<SensorReading> reading = session.lastReading(address);
        QVERIFY(reading);
        QCOMPARE(reading->temperature, temperatures[address - 1]);
        QCOMPARE(reading->humidity, humidities[address - 1]);
    }
    QVERIFY(!session.lastReading(9));
    QCOMPARE(session.lastRound()->polls, 5);
    QCOMPARE(session.lastRound()->answered, 4);
    QVERIFY(session.lastRound()->duration > session.lastRound()->floor);
}

QTEST_MAIN(TestChamberWatchSession)
#include "tst_chamberwatchsession.moc"
