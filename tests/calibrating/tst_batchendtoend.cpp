// A chamber-load of three simulated sensors on one pseudo-terminal, each off the reference by
// its own amount, calibrated through the real link and the real round poller: every offset
// written at the sensor's own address and read back, the simulator's registers then holding
// exactly the offsets the record names, and not one frame to 250. With a sensor that refuses
// writes at its own address, that one is listed to be calibrated alone and the others pass.
// The watch here is a small one of the test's own over the round poller: the stability of
// each sensor over a short window of its real polls.

#include "calibrating/batchcalibration.h"
#include "calibrating/chamberwatch.h"
#include "sensorlink/roundpoller.h"
#include "sensorlink/sensorlink.h"
#include "tests/assistant_support/simsensor.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kSimPath = QStringLiteral(KV_SIM_PATH);
constexpr int kWaitMs = 60000; // generous: CI is a loaded 2-core machine
const QList<std::uint8_t> kLoad{3, 7, 12};

// The load watched round by round over the real poller: each reading a sample, stability over
// a 3 s window of them (the readings of a steady simulated sensor change only with its
// offsets).
class PolledChamberWatch : public ChamberWatch {
public:
    PolledChamberWatch(SensorLink* link, int baud) : m_link(link), m_poller(link), m_baud(baud) {
        m_clock.start();
        m_criteria.windowMs = 3000;
        m_criteria.maxGapMs = 1500;
        connect(&m_poller, &RoundPoller::polled, this, &PolledChamberWatch::onPolled);
        connect(&m_poller, &RoundPoller::roundDone, this, [this] { emit roundDone(); });
        connect(&m_poller, &RoundPoller::stopped, this,
                [this](const QString& message) { emit lost(message); });
    }

    QList<std::uint8_t> addresses() const override { return kLoad; }
    Stability stability(std::uint8_t address, Quantity quantity) const override {
        return AssessStability(samples(address, quantity), m_clock.elapsed(), m_criteria);
    }
    QList<Sample> samples(std::uint8_t address, Quantity quantity) const override {
        return m_samples.value(address).value(quantity == Quantity::Temperature ? 0 : 1);
    }
    std::optional<SensorReading> lastReading(std::uint8_t address) const override {
        return m_last.value(address);
    }
    bool answering(std::uint8_t address) const override { return !m_poller.offline(address); }
    bool polling() const override { return m_poller.running(); }
    void pausePolling() override { m_poller.stop(); }
    bool resumePolling() override {
        if (!m_link->isOpen())
            return false;
        m_poller.start(m_baud, kLoad, 200ms);
        return true;
    }
    void restartStability() override { m_samples.clear(); }

private:
    void onPolled(const PolledReading& polled) {
        const auto address = static_cast<std::uint8_t>(polled.address);
        QList<QList<Sample>>& lists = m_samples[address];
        if (lists.isEmpty())
            lists = {{}, {}};
        const qint64 now = m_clock.elapsed();
        if (polled.reading)
            m_last[address] = *polled.reading;
        lists[0].append({now, polled.reading ? polled.reading->temperature / 100.0 : 0.0,
                         polled.reading.has_value()});
        lists[1].append({now, polled.reading ? polled.reading->humidity / 100.0 : 0.0,
                         polled.reading.has_value()});
    }

    SensorLink* m_link;
    RoundPoller m_poller;
    int m_baud;
    QElapsedTimer m_clock;
    StabilityCriteria m_criteria;
    QHash<std::uint8_t, QList<QList<Sample>>> m_samples;
    QHash<std::uint8_t, std::optional<SensorReading>> m_last;
};

} // namespace

class TestBatchEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void chamberLoad_data();
    void chamberLoad();
};

void TestBatchEndToEnd::chamberLoad_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("states");

    // Raw readings: 3 at 24.80 °C / 49.00 %RH, 7 at 25.30 / 51.20, 12 at 25.15 / 49.60; the
    // chamber's reference 25.00 / 50.00 gives offsets 20/100, -30/-120, -15/40 hundredths
    // (-30 is FFE2 = 65506 in the register, -15 is 65521).
    QTest::newRow("all three take their offsets")
        << QStringList()
        << u"ok status address 3 registers 2500 5000 20 100 9600 address 7 registers 2500 5000 "
           u"65506 65416 9600 address 12 registers 2500 5000 65521 40 9600 fault none"_s
        << u"3 calibrated pass pass; 7 calibrated pass pass; 12 calibrated pass pass"_s;
    QTest::newRow("12 refuses writes at its own address: listed to go alone")
        << QStringList{u"--refuse-own-writes"_s, u"12"_s}
        << u"ok status address 3 registers 2500 5000 20 100 9600 address 7 registers 2500 5000 "
           u"65506 65416 9600 address 12 registers 2515 4960 0 0 9600 fault none"_s
        << u"3 calibrated pass pass; 7 calibrated pass pass; 12 must be alone (write: exception "
           u"2)"_s;
}

void TestBatchEndToEnd::chamberLoad() {
    QFETCH(QStringList, extra);
    QFETCH(QString, status);
    QFETCH(QString, states);

    SimSensor sim(kSimPath);
    QVERIFY(sim.start(QStringList{u"--steady"_s, u"--address"_s, u"3,7,12"_s} + extra));
    for (const QString& command :
         {u"set temp 24.80 at 3"_s, u"set hum 49.00 at 3"_s, u"set temp 25.30 at 7"_s,
          u"set hum 51.20 at 7"_s, u"set temp 25.15 at 12"_s, u"set hum 49.60 at 12"_s})
        QVERIFY2(sim.command(command).startsWith(u"ok"_s), qPrintable(command));

    SensorLink link;
    link.setExtraWait(1000ms); // a loaded machine may answer late; the rounds only slow down
    QVERIFY2(link.open(sim.port(), 9600), qPrintable(link.errorText()));
    QStringList sent;
    connect(&link, &SensorLink::frameSent, this,
            [&sent](const QByteArray& frame) { sent << QString::fromLatin1(frame.toHex(' ')); });
    PolledChamberWatch watch(&link, 9600);
    BatchCalibration run(&link, &watch);
    std::optional<BatchRecord> ended;
    connect(&run, &BatchCalibration::ended, this, [&ended](const BatchRecord& r) { ended = r; });
    QSignalSpy changes(&run, &BatchCalibration::recordChanged);
    QVERIFY(watch.resumePolling());

    BatchRequest request;
    request.reference = {u"Chamber reference"_s,           u"R-1187"_s, u"CAL-2026-0412"_s,
                         QDate::currentDate().addYears(1), 0.10,        1.0};
    request.temperatureReference = 25.00;
    request.humidityReference = 50.00;
    request.temperatureTolerance = 0.1;
    request.humidityTolerance = 0.5;
    request.chamberUniformityTemperature = 0.02;
    request.chamberUniformityHumidity = 0.1;
    request.port = sim.port();
    request.baud = 9600;
    QVERIFY(!run.arm(request));
    QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), kWaitMs);

    QStringList words;
    for (const BatchSensor& s : ended->sensors) {
        QString word = QString::number(s.address);
        switch (s.state) {
        case BatchSensorState::Calibrated:
            word += u" calibrated"_s;
            for (const auto& q : {s.temperature, s.humidity})
                word += q->calibrated.verdict == Verdict::Pass ? u" pass"_s : u" not pass"_s;
            break;
        case BatchSensorState::MustBeAlone:
            word += u" must be alone ("_s + s.stateDetail + u')';
            break;
        case BatchSensorState::NoReply:
        case BatchSensorState::NotCalibrated:
            word += u" other: "_s + s.stateDetail;
            break;
        }
        words << word;
    }
    QCOMPARE(words.join(u"; "_s), states);
    QCOMPARE(ended->outcome, RunOutcome::Judged);
    QVERIFY(changes.size() >= 8);
    // The simulator's registers hold exactly what the record says was read back.
    QCOMPARE(sim.command(u"status"_s), status);
    for (const BatchSensor& s : ended->sensors) {
        if (s.state == BatchSensorState::Calibrated)
            QCOMPARE(*s.temperature->calibrated.offsetNow, s.temperature->calibrated.offsetMeant);
    }
    // Not one frame to 250 (FA) or to the broadcast, neither from the link nor at the sensors.
    QVERIFY(!sent.isEmpty());
    for (const QString& frame : std::as_const(sent))
        QVERIFY2(frame.startsWith(u"03 "_s) || frame.startsWith(u"07 "_s) ||
                     frame.startsWith(u"0c "_s),
                 qPrintable(frame));
    for (const QString& line : sim.rxLines())
        QVERIFY2(!line.startsWith(u"rx FA"_s) && !line.startsWith(u"rx 00"_s), qPrintable(line));
    // 12's temperature write went to 12 itself, taken or refused.
    QVERIFY(sent.contains(u"0c 06 0a 00 ff f1 0b 7b"_s));
}

QTEST_MAIN(TestBatchEndToEnd)
#include "tst_batchendtoend.moc"
