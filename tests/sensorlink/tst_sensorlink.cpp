// The link over a real pseudo-terminal against the simulated sensor: each way an exchange can
// end, the frames it reports, cancel, a vanished port, and the calibration write.

#include "sensorlink/offsetwrite.h"
#include "sensorlink/sensorlink.h"
#include "tests/assistant_support/simsensor.h"
#include "tests/codec/hexbytes.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <optional>

Q_DECLARE_METATYPE(ExchangeResult)
Q_DECLARE_METATYPE(OffsetWriteResult)
Q_DECLARE_METATYPE(OffsetWriteResult::Held)
Q_DECLARE_METATYPE(std::optional<Outcome>)

namespace {

const QString kSimPath = QStringLiteral(KV_SIM_PATH);
constexpr int kWaitMs = 10000; // generous: CI is a loaded 2-core machine
// Added to each timeout where a reply is expected: the simulator is a process that a loaded
// machine may hold back for tens of milliseconds. The timeout's own arithmetic is tested in
// tst_linkrequest.
constexpr std::chrono::milliseconds kSlack{1000};

// A sensor that never answers, and a link open to it that would wait 5 s beyond its timeout
// for a reply: whatever ends the exchange, it is not the timeout.
bool OpenToSilentSensor(SimSensor& sim, SensorLink& link, int baud) {
    if (!sim.start() ||
        !sim.command(QStringLiteral("fault silent")).startsWith(QLatin1String("ok")))
        return false;
    link.setExtraWait(std::chrono::milliseconds{5000});
    return link.open(sim.port(), baud);
}

struct OffsetWriteRun {
    std::optional<OffsetWriteResult> result; // none when the write never finished
    QStringList sent;                        // the frames the link wrote, in order
};

// One offset write meant for sensor `address`, over a link at 9600 baud to a steady simulated
// line: by default one sensor that answers at address 7.
OffsetWriteRun WriteOffset(SimSensor& sim, std::uint8_t address, int hundredths,
                           const QStringList& line = {QStringLiteral("--address"),
                                                      QStringLiteral("7")}) {
    OffsetWriteRun run;
    if (!sim.start(QStringList{QStringLiteral("--steady")} + line))
        return run;
    SensorLink link;
    link.setExtraWait(kSlack);
    if (!link.open(sim.port(), 9600))
        return run;
    QObject::connect(&link, &SensorLink::frameSent,
                     [&run](const QByteArray& frame) { run.sent << HexOf(frame); });
    OffsetWrite write(&link);
    QObject::connect(&write, &OffsetWrite::finished,
                     [&run](const OffsetWriteResult& result) { run.result = result; });
    write.start(address, Quantity::Temperature, hundredths);
    if (!QTest::qWaitFor([&run] { return run.result.has_value(); }, kWaitMs))
        qWarning("the offset write never finished");
    return run;
}

} // namespace

class TestSensorLink : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void outcomes_data();
    void outcomes();
    void framesReported();
    void addressQueryListensThrough_data();
    void addressQueryListensThrough();
    void garbledReplyInUsbPacketsIsOneFrame();
    void oneExchangeAtATime();
    void aBusyWindowDelaysTheRequestNotTheWait();
    void cancelIsImmediate();
    void vanishedPortReportedOnce();
    void openErrors();
    void offsetWrite();
    void offsetWriteRefusedForAnotherSensor_data();
    void offsetWriteRefusedForAnotherSensor();
};

void TestSensorLink::initTestCase() {
    qRegisterMetaType<ExchangeResult>();
    qRegisterMetaType<OffsetWriteResult>();
}

void TestSensorLink::outcomes_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("clean reply") << QStringLiteral("fault none") << QStringLiteral("ok");
    QTest::newRow("silent sensor") << QStringLiteral("fault silent") << QStringLiteral("no reply");
    QTest::newRow("inverted CRC") << QStringLiteral("fault bad-crc") << QStringLiteral("CRC error");
    QTest::newRow("noise before the reply")
        << QStringLiteral("fault noise 3") << QStringLiteral("garbled");
    QTest::newRow("reply cut after 4 bytes")
        << QStringLiteral("fault truncate 4") << QStringLiteral("garbled");
    QTest::newRow("request echoed") << QStringLiteral("fault echo") << QStringLiteral("garbled");
}

void TestSensorLink::outcomes() {
    QFETCH(QString, fault);
    QFETCH(QString, outcome);

    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--steady"), QStringLiteral("--seed"), QStringLiteral("7")}));
    QVERIFY(sim.command(fault).startsWith(QLatin1String("ok")));
    SensorLink link;
    link.setExtraWait(kSlack);
    QVERIFY2(link.open(sim.port(), 9600), qPrintable(link.errorText()));
    QSignalSpy finished(&link, &SensorLink::finished);
    QVERIFY(link.start(ReadingRequest(1)));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    const auto result = finished.at(0).at(0).value<ExchangeResult>();
    QCOMPARE(OutcomeText(result.verdict.outcome, result.verdict.exceptionCode), outcome);
    QCOMPARE(result.baud, 9600);
    if (outcome == QLatin1String("ok"))
        QCOMPARE(HexOf(result.reply),
                 QStringLiteral("01 03 0A 09 C4 17 70 00 00 00 00 25 80 BC 41"));
    // Never a second request on its own, whatever the first one got.
    QTest::qWait(300);
    QCOMPARE(sim.log().count(QStringLiteral("rx ")), 1);
}

void TestSensorLink::framesReported() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    SensorLink link;
    link.setExtraWait(kSlack);
    QVERIFY(link.open(sim.port(), 9600));
    QSignalSpy sent(&link, &SensorLink::frameSent);
    QSignalSpy received(&link, &SensorLink::frameReceived);
    QSignalSpy finished(&link, &SensorLink::finished);
    QVERIFY(link.start(AddressQueryRequest()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QCOMPARE(sent.size(), 1);
    QCOMPARE(HexOf(sent.at(0).at(0).toByteArray()), QStringLiteral("FA 03 00 00 00 01 91 81"));
    // The whole reply as one frame, not the pieces the port delivered it in.
    QCOMPARE(received.size(), 1);
    QCOMPARE(HexOf(received.at(0).at(0).toByteArray()), QStringLiteral("01 03 02 00 01 79 84"));
    QCOMPARE(finished.at(0).at(0).value<ExchangeResult>().verdict.address,
             std::optional<std::uint8_t>(1));
}

void TestSensorLink::addressQueryListensThrough_data() {
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("reply");

    QTest::newRow("one sensor: its reply, clean")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3")} << QStringLiteral("ok")
        << QStringLiteral("03 03 02 00 03 81 85");
    // 3 answers 2 ms after the request and is done 7.3 ms later; 7 begins at 30 ms, apart.
    QTest::newRow("3 and 7 one after the other: several replies, both kept")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,7"),
                       QStringLiteral("--turnaround"), QStringLiteral("2,30")}
        << QStringLiteral("several replies")
        << QStringLiteral("03 03 02 00 03 81 85 07 03 02 00 07 71 86");
}

// The address query, which every sensor answers, is heard to the end of its window: a second
// sensor that answers after the first without overlapping it is not thrown away as stale
// input, and none of its reply reaches the next exchange.
void TestSensorLink::addressQueryListensThrough() {
    QFETCH(QStringList, line);
    QFETCH(QString, outcome);
    QFETCH(QString, reply);

    SimSensor sim(kSimPath);
    QVERIFY(sim.start(QStringList{QStringLiteral("--steady")} + line));
    SensorLink link;
    // Slack, but less than the 2 s in which the next request goes out.
    link.setExtraWait(std::chrono::milliseconds{300});
    QVERIFY2(link.open(sim.port(), 9600), qPrintable(link.errorText()));
    QSignalSpy received(&link, &SensorLink::frameReceived);
    QSignalSpy finished(&link, &SensorLink::finished);
    QVERIFY(link.start(AddressQueryRequest()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    const auto query = finished.at(0).at(0).value<ExchangeResult>();
    QCOMPARE(OutcomeText(query.verdict.outcome), outcome);
    QCOMPARE(HexOf(query.reply), reply);
    QCOMPARE(received.size(), 1);

    // A loaded machine may hold the second reply back: the next request waits for the line
    // to be quiet long after both.
    QTest::qWait(2000);
    QVERIFY(link.start(ProbeRequest(3)));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWaitMs);
    const auto probe = finished.at(1).at(0).value<ExchangeResult>();
    QCOMPARE(OutcomeText(probe.verdict.outcome), QStringLiteral("ok"));
    QCOMPARE(HexOf(probe.reply), QStringLiteral("03 03 02 09 C4 C6 47"));
    QCOMPARE(received.size(), 2); // no stale bytes between the two
}

// A garbled reply (3 bytes of noise before a reading's 15) comes from a USB adapter in 16 ms
// packets, at 2400 baud 4 bytes each, with pauses between them longer than 3.5 characters:
// the packets make one frame of 18 bytes, nothing of which is left over for the next
// exchange. Seed 1 makes the noise 25 EB 8C: function EB gives no size to wait for, so only
// the silence after the last byte can end the frame.
void TestSensorLink::garbledReplyInUsbPacketsIsOneFrame() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--steady"), QStringLiteral("--baud"), QStringLiteral("2400"),
                       QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--delivery"),
                       QStringLiteral("usb16")}));
    QVERIFY(sim.command(QStringLiteral("fault noise 3")).startsWith(QLatin1String("ok")));
    SensorLink link;
    link.setExtraWait(kSlack);
    QVERIFY2(link.open(sim.port(), 2400), qPrintable(link.errorText()));
    QSignalSpy received(&link, &SensorLink::frameReceived);
    QSignalSpy finished(&link, &SensorLink::finished);
    QVERIFY(link.start(ReadingRequest(1)));
    // A real event loop, so that the link's timers run as they do in the program: QTRY's
    // pauses would hold them back for as long as a packet's gap.
    QVERIFY(finished.wait(kWaitMs));
    const auto garbled = finished.at(0).at(0).value<ExchangeResult>();
    QCOMPARE(OutcomeText(garbled.verdict.outcome), QStringLiteral("garbled"));
    QCOMPARE(HexOf(garbled.reply),
             QStringLiteral("25 EB 8C 01 03 0A 09 C4 17 70 00 00 00 00 09 60 A1 09"));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.at(0).at(0).toByteArray(), garbled.reply);

    QVERIFY(sim.command(QStringLiteral("fault none")).startsWith(QLatin1String("ok")));
    QTest::qWait(200);
    QVERIFY(link.start(ReadingRequest(1)));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWaitMs);
    const auto clean = finished.at(1).at(0).value<ExchangeResult>();
    QCOMPARE(OutcomeText(clean.verdict.outcome), QStringLiteral("ok"));
    QCOMPARE(received.size(), 2);
}

void TestSensorLink::oneExchangeAtATime() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    SensorLink link;
    QVERIFY(!link.start(ProbeRequest(1))); // closed
    QVERIFY(link.open(sim.port(), 9600));
    QSignalSpy finished(&link, &SensorLink::finished);
    QVERIFY(link.start(ProbeRequest(1)));
    QVERIFY(link.busy());
    QVERIFY(!link.start(ProbeRequest(1)));
    QVERIFY(!link.setBaudRate(4800));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    QVERIFY(!link.busy());
    QVERIFY(link.setBaudRate(4800));
    QCOMPARE(link.baudRate(), 4800);
}

// QSerialPort writes a request from the event loop. When the window is busy for longer than
// the whole timeout right after start() (a slow paint, a loaded machine, Wine), the request
// leaves late; the sensor's reply must still be awaited from then, and the request must go
// out once, at the rate it was asked at.
void TestSensorLink::aBusyWindowDelaysTheRequestNotTheWait() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--baud"), QStringLiteral("4800")}));
    SensorLink link;
    link.setExtraWait(kSlack);
    QVERIFY(link.open(sim.port(), 4800));
    QSignalSpy finished(&link, &SensorLink::finished);
    QVERIFY(link.start(AddressQueryRequest()));
    QThread::msleep(1500 + static_cast<unsigned long>(kSlack.count()));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, kWaitMs);
    const auto result = finished.at(0).at(0).value<ExchangeResult>();
    QCOMPARE(OutcomeText(result.verdict.outcome, result.verdict.exceptionCode),
             QStringLiteral("ok"));
    QVERIFY(link.setBaudRate(9600));
    QTest::qWait(300);
    QCOMPARE(sim.log().count(QStringLiteral("rx ")), 1);
    QVERIFY2(!sim.log().contains(QStringLiteral("request at 9600")), qPrintable(sim.log()));
}

void TestSensorLink::cancelIsImmediate() {
    SimSensor sim(kSimPath);
    SensorLink link;
    QVERIFY2(OpenToSilentSensor(sim, link, 2400), qPrintable(link.errorText()));
    QSignalSpy finished(&link, &SensorLink::finished);
    QVERIFY(link.start(ProbeRequest(1)));
    link.cancel();
    // Reported before cancel() returns, not at the timeout.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<ExchangeResult>().verdict.outcome, Outcome::Cancelled);
    QVERIFY(!link.busy());
    QVERIFY(link.start(ProbeRequest(1)));
    link.cancel();
    QCOMPARE(finished.size(), 2);
}

void TestSensorLink::vanishedPortReportedOnce() {
    SimSensor sim(kSimPath);
    SensorLink link;
    QVERIFY2(OpenToSilentSensor(sim, link, 9600), qPrintable(link.errorText()));
    QSignalSpy finished(&link, &SensorLink::finished);
    QSignalSpy lost(&link, &SensorLink::portLost);
    QVERIFY(link.start(ReadingRequest(1)));
    QCOMPARE(sim.command(QStringLiteral("vanish")), QStringLiteral("ok vanish"));
    QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, kWaitMs);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).value<ExchangeResult>().verdict.outcome, Outcome::PortLost);
    QVERIFY(!link.isOpen());
    QVERIFY(!link.errorText().isEmpty());
    QTest::qWait(300); // no storm of further reports
    QCOMPARE(lost.size(), 1);
    QVERIFY(!link.start(ReadingRequest(1)));
}

void TestSensorLink::openErrors() {
    SensorLink link;
    QVERIFY(!link.open(QStringLiteral("/dev/kv4627s-no-such-port"), 9600));
    QVERIFY2(link.errorText().contains(QLatin1String("no such port")),
             qPrintable(link.errorText()));

    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    SensorLink first;
    QVERIFY(first.open(sim.port(), 9600));
    SensorLink second;
    QVERIFY(!second.open(sim.port(), 9600));
    QVERIFY2(second.errorText().contains(QLatin1String("in use")), qPrintable(second.errorText()));
}

void TestSensorLink::offsetWrite() {
    SimSensor sim(kSimPath);
    const OffsetWriteRun run = WriteOffset(sim, 7, -80);
    QVERIFY(run.result);
    QCOMPARE(run.result->fate, WriteFate::ReadBackEqual);
    QVERIFY(run.result->readBack);
    QCOMPARE(run.result->readBack->temperatureOffset, -80);
    QCOMPARE(run.result->readBack->temperature, 2500 - 80);
    QCOMPARE(run.sent, QStringList({QStringLiteral("FA 03 00 00 00 01 91 81"),
                                    QStringLiteral("FA 06 0A 00 FF B0 DF DD"),
                                    QStringLiteral("07 03 00 00 00 05 85 AF")}));
}

void TestSensorLink::offsetWriteRefusedForAnotherSensor_data() {
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<OffsetWriteResult::Held>("held");
    QTest::addColumn<std::optional<Outcome>>("outcome");

    // The technician means sensor 3.
    QTest::newRow("only 7 on the line")
        << QStringList{QStringLiteral("--address"), QStringLiteral("7")}
        << OffsetWriteResult::Held::OtherSensor << std::optional<Outcome>(Outcome::Ok);
    // 3 answers the address query cleanly, 7 a few milliseconds after it without a collision:
    // a write to 250 would reach both.
    QTest::newRow("3, and 7 answering 28 ms after it")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,7"),
                       QStringLiteral("--turnaround"), QStringLiteral("2,30")}
        << OffsetWriteResult::Held::QueryNotClean
        << std::optional<Outcome>(Outcome::SeveralReplies);
}

void TestSensorLink::offsetWriteRefusedForAnotherSensor() {
    QFETCH(QStringList, line);
    QFETCH(OffsetWriteResult::Held, held);
    QFETCH(std::optional<Outcome>, outcome);
    SimSensor sim(kSimPath);
    const OffsetWriteRun run = WriteOffset(sim, 3, 50, line);
    QVERIFY(run.result);
    QCOMPARE(run.result->fate, WriteFate::NotSent);
    QCOMPARE(run.result->held, held);
    QCOMPARE(run.result->outcome, outcome);
    QCOMPARE(run.sent, QStringList{QStringLiteral("FA 03 00 00 00 01 91 81")}); // nothing written
    QVERIFY(!sim.log().contains(QLatin1String("FA 06")));
}

QTEST_GUILESS_MAIN(TestSensorLink)
#include "tst_sensorlink.moc"
