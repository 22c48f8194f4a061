// A chamber-load's calibration as the technician's procedure, over a line that answers from a
// script and a watch on three sensors (3, 7, 12) set by hand: each sensor written at its own
// address and read back, one at a time; one that will not take it set aside while the others
// go on; never a frame to 250; refusals before anything goes out; a cancel while a write is on
// the line; the port lost while settling; and the decision rule with its uncertainty.

#include "calibrating/batchcalibration.h"
#include "records/calibrationcsv.h"
#include "tests/codec/hexbytes.h"
#include "tests/support/fakechamberwatch.h"
#include "tests/support/fakeexchangeline.h"
#include "tests/support/framebytes.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(DecisionRule)

namespace {

const auto T = Quantity::Temperature;
const auto H = Quantity::Humidity;
const QList<std::uint8_t> kLoad{3, 7, 12};

// The sensor's echo of the write at its own address.
QByteArray Echo(std::uint8_t address, Quantity quantity, int hundredths) {
    return WithCrc(OwnOffsetWriteRequest(address, quantity, hundredths)->bytes.left(6));
}

QByteArray Refusal(std::uint8_t address) {
    return WithCrc(Bytes({address, 0x86, 0x02}));
}

// Registers 0..4: 25.00 °C, 50.00 %RH, the two offsets, 9600.
QByteArray Read(std::uint8_t address, int temperatureOffset, int humidityOffset) {
    return WithCrc(Bytes({address, 0x03, 0x0A}) + Word(2500) + Word(5000) +
                   Word(temperatureOffset) + Word(humidityOffset) + Word(9600));
}

// As found against the reference 25.00 °C / 50.00 %RH, and the offsets that makes (offsets 0
// before): 3 reads 0.20 °C and 1.00 %RH low, 7 reads 0.30 and 1.20 high, 12 0.15 high and
// 0.40 low.
struct Found {
    double temperature;
    double humidity;
    int temperatureOffset;
    int humidityOffset;
};
const QHash<std::uint8_t, Found> kFound{
    {3, {24.80, 49.00, 20, 100}}, {7, {25.30, 51.20, -30, -120}}, {12, {25.15, 49.60, -15, 40}}};

// A sensor that takes both writes at its own address.
void ScriptTaking(FakeExchangeLine& line, std::uint8_t address) {
    const Found f = kFound.value(address);
    line.script(Prefix(address, 6),
                {Echo(address, T, f.temperatureOffset), Echo(address, H, f.humidityOffset)});
    line.script(Prefix(address, 3), {Read(address, f.temperatureOffset, 0),
                                     Read(address, f.temperatureOffset, f.humidityOffset)});
}

QString StateWord(BatchSensorState state) {
    switch (state) {
    case BatchSensorState::Calibrated:
        return u"calibrated"_s;
    case BatchSensorState::MustBeAlone:
        return u"must be alone"_s;
    case BatchSensorState::NoReply:
        return u"no reply"_s;
    case BatchSensorState::NotCalibrated:
        return u"not calibrated"_s;
    }
    return {};
}

QString OutcomeWord(RunOutcome outcome) {
    switch (outcome) {
    case RunOutcome::Judged:
        return u"judged"_s;
    case RunOutcome::Partial:
        return u"partial"_s;
    case RunOutcome::Cancelled:
        return u"cancelled"_s;
    case RunOutcome::Failed:
        return u"failed"_s;
    }
    return {};
}

// "3 calibrated; 7 must be alone (write: exception 2); 12 calibrated"
QString States(const BatchRecord& record) {
    QStringList words;
    for (const BatchSensor& s : record.sensors) {
        QString word = QString::number(s.address) + u' ' + StateWord(s.state);
        if (!s.stateDetail.isEmpty())
            word += u" ("_s + s.stateDetail + u')';
        words << word;
    }
    return words.join(u"; "_s);
}

// "3 verified,verified; 7 not sent,not sent; ..."
QString Fates(const BatchRecord& record) {
    QStringList words;
    for (const BatchSensor& s : record.sensors) {
        QStringList fates;
        for (const Quantity q : {T, H}) {
            if (s.quantity(q))
                fates << FateWord(s.quantity(q)->calibrated.fate);
        }
        words << QString::number(s.address) + u' ' + fates.join(u',');
    }
    return words.join(u"; "_s);
}

// Each frame as its address and function, "3/06 3/03 ...": the order the sensors were written.
QString Frames(const QList<QByteArray>& sent) {
    QStringList words;
    for (const QByteArray& frame : sent)
        words << u"%1/%2"_s.arg(int{quint8(frame.at(0))})
                     .arg(int{quint8(frame.at(1))}, 2, 10, QLatin1Char('0'));
    return words.join(u' ');
}

// The one rule of a line with several sensors: nothing to 250, nothing to the broadcast.
bool OnlyOwnAddresses(const QList<QByteArray>& sent) {
    return std::all_of(sent.cbegin(), sent.cend(), [](const QByteArray& frame) {
        return kLoad.contains(static_cast<std::uint8_t>(frame.at(0)));
    });
}

BatchRequest Request(DecisionRule rule = DecisionRule::SimpleAcceptance) {
    BatchRequest request;
    request.reference = {u"Chamber reference"_s, u"R-1187"_s, u"CAL-2026-0412"_s,
                         QDate(2027, 6, 30),     0.10,        1.0};
    request.temperatureReference = 25.00;
    request.humidityReference = 50.00;
    request.temperatureTolerance = 0.2;
    request.humidityTolerance = 2.0;
    request.chamberUniformityTemperature = 0.05;
    request.chamberUniformityHumidity = 0.5;
    request.rule = rule;
    request.tags = {{3, u"P-03"_s}, {7, u"P-07"_s}, {12, u"P-12"_s}};
    request.today = QDate(2026, 12, 18);
    return request;
}

// One line, one watch on the load 3, 7, 12, each stable as found, and the run.
struct Bench {
    FakeExchangeLine line;
    FakeChamberWatch watch;
    BatchCalibration run{&line, &watch};
    QList<BatchRecord> changes;
    QList<BatchRecord> ended;
    int settlings = 0; // polling again after the writes

    Bench() {
        QObject::connect(&run, &BatchCalibration::settling, [this] { ++settlings; });
        QObject::connect(&run, &BatchCalibration::recordChanged,
                         [this](const BatchRecord& r) { changes.append(r); });
        QObject::connect(&run, &BatchCalibration::ended,
                         [this](const BatchRecord& r) { ended.append(r); });
        watch.setLoad(kLoad);
        for (const std::uint8_t address : kLoad) {
            watch.setStable(address, T, kFound.value(address).temperature, 0.04);
            watch.setStable(address, H, kFound.value(address).humidity, 0.3);
        }
    }

    // Every sensor still in the run settles close to the reference (within 0.05 °C and
    // 0.10 %RH), ten minutes later.
    void settle(double temperatureError = 0.05, double temperatureSpread = 0.04) {
        for (const std::uint8_t address : kLoad) {
            watch.setStable(address, T, 25.00 + temperatureError, temperatureSpread, true, 600000);
            watch.setStable(address, H, 50.10, 0.3, true, 600000);
        }
        watch.round();
    }
};

} // namespace

class TestBatchCalibration : public QObject {
    Q_OBJECT

private slots:
    void runs_data();
    void runs();
    void refusals_data();
    void refusals();
    void waitsUntilEverySensorIsStable();
    void aCancelSeesTheWriteOnTheLineThrough();
    void portLostWhileSettlingKeepsWhatWasWritten();
    void portLostDuringAWriteEndsTheRun();
    void decisionRule_data();
    void decisionRule();
};

// Each row: what sensor 7 does with the writes at its own address (3 and 12 take theirs).
void TestBatchCalibration::runs_data() {
    QTest::addColumn<QString>("seven");
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QString>("fates");
    QTest::addColumn<QString>("states");
    QTest::addColumn<QString>("outcome");

    const QString taken = u"3 verified,verified; 7 verified,verified; 12 verified,verified"_s;
    QTest::newRow("all three take both offsets: one sensor at a time, each read back")
        << u"takes"_s << u"3/06 3/03 3/06 3/03 7/06 7/03 7/06 7/03 12/06 12/03 12/06 12/03"_s
        << taken << u"3 calibrated; 7 calibrated; 12 calibrated"_s << u"judged"_s;
    QTest::newRow("7 answers exception 2: must be alone, no humidity write, 12 goes on")
        << u"exception"_s << u"3/06 3/03 3/06 3/03 7/06 7/03 12/06 12/03 12/06 12/03"_s
        << u"3 verified,verified; 7 unconfirmed,not sent; 12 verified,verified"_s
        << u"3 calibrated; 7 must be alone (write: exception 2); 12 calibrated"_s << u"judged"_s;
    QTest::newRow("7 silent to the write, its old offset read back: must be alone")
        << u"silent"_s << u"3/06 3/03 3/06 3/03 7/06 7/03 12/06 12/03 12/06 12/03"_s
        << u"3 verified,verified; 7 unconfirmed,not sent; 12 verified,verified"_s
        << u"3 calibrated; 7 must be alone (write: no reply); 12 calibrated"_s << u"judged"_s;
    QTest::newRow("7 echoes the write but keeps its offset: must be alone")
        << u"unchanged"_s << u"3/06 3/03 3/06 3/03 7/06 7/03 12/06 12/03 12/06 12/03"_s
        << u"3 verified,verified; 7 read back different,not sent; 12 verified,verified"_s
        << u"3 calibrated; 7 must be alone (read back 0.00, written -0.30); 12 calibrated"_s
        << u"judged"_s;
    QTest::newRow("7 takes temperature, refuses humidity: the written offset stays in the record")
        << u"humidity refused"_s
        << u"3/06 3/03 3/06 3/03 7/06 7/03 7/06 7/03 12/06 12/03 12/06 12/03"_s
        << u"3 verified,verified; 7 verified,unconfirmed; 12 verified,verified"_s
        << u"3 calibrated; 7 must be alone (write: exception 2); 12 calibrated"_s << u"judged"_s;
    QTest::newRow("7 echoes, then falls silent at the read-back: no reply, not alone")
        << u"read-back silent"_s << u"3/06 3/03 3/06 3/03 7/06 7/03 12/06 12/03 12/06 12/03"_s
        << u"3 verified,verified; 7 read-back failed,not sent; 12 verified,verified"_s
        << u"3 calibrated; 7 no reply (read-back: no reply); 12 calibrated"_s << u"judged"_s;
    QTest::newRow("7 not answering when the run begins: never written")
        << u"absent"_s << u"3/06 3/03 3/06 3/03 12/06 12/03 12/06 12/03"_s
        << u"3 verified,verified; 7 ; 12 verified,verified"_s
        << u"3 calibrated; 7 no reply (not answering when the offsets were worked out); "
           u"12 calibrated"_s
        << u"judged"_s;
    QTest::newRow("7 stops answering while the others settle: judged without it")
        << u"gone while settling"_s
        << u"3/06 3/03 3/06 3/03 7/06 7/03 7/06 7/03 12/06 12/03 12/06 12/03"_s << taken
        << u"3 calibrated; 7 no reply (stopped answering while settling); 12 calibrated"_s
        << u"judged"_s;
    QTest::newRow("7 misses a few rounds while settling, then answers: judged with the others")
        << u"late while settling"_s
        << u"3/06 3/03 3/06 3/03 7/06 7/03 7/06 7/03 12/06 12/03 12/06 12/03"_s << taken
        << u"3 calibrated; 7 calibrated; 12 calibrated"_s << u"judged"_s;
    QTest::newRow("none takes a write at its own address: failed, nothing to settle")
        << u"all refuse"_s << u"3/06 3/03 7/06 7/03 12/06 12/03"_s
        << u"3 unconfirmed,not sent; 7 unconfirmed,not sent; 12 unconfirmed,not sent"_s
        << u"3 must be alone (write: exception 2); 7 must be alone (write: exception 2); "
           u"12 must be alone (write: exception 2)"_s
        << u"failed"_s;
}

void TestBatchCalibration::runs() {
    QFETCH(QString, seven);
    QFETCH(QString, frames);
    QFETCH(QString, fates);
    QFETCH(QString, states);
    QFETCH(QString, outcome);

    Bench bench;
    QSignalSpy setAside(&bench.run, &BatchCalibration::setAside);
    QSignalSpy settling(&bench.run, &BatchCalibration::settling);
    const std::uint8_t a = 7;
    const Found f = kFound.value(a);
    for (const std::uint8_t address : {std::uint8_t{3}, std::uint8_t{12}}) {
        if (seven == u"all refuse"_s) {
            bench.line.script(Prefix(address, 6), {Refusal(address)});
            bench.line.script(Prefix(address, 3), {Read(address, 0, 0)});
        } else {
            ScriptTaking(bench.line, address);
        }
    }
    if (seven == u"takes"_s || seven == u"gone while settling"_s ||
        seven == u"late while settling"_s) {
        ScriptTaking(bench.line, a);
    } else if (seven == u"exception"_s || seven == u"all refuse"_s) {
        bench.line.script(Prefix(a, 6), {Refusal(a)});
        bench.line.script(Prefix(a, 3), {Read(a, 0, 0)});
    } else if (seven == u"silent"_s) {
        bench.line.script(Prefix(a, 6), {QByteArray()});
        bench.line.script(Prefix(a, 3), {Read(a, 0, 0)});
    } else if (seven == u"unchanged"_s) {
        bench.line.script(Prefix(a, 6), {Echo(a, T, f.temperatureOffset)});
        bench.line.script(Prefix(a, 3), {Read(a, 0, 0)});
    } else if (seven == u"humidity refused"_s) {
        bench.line.script(Prefix(a, 6), {Echo(a, T, f.temperatureOffset), Refusal(a)});
        bench.line.script(Prefix(a, 3),
                          {Read(a, f.temperatureOffset, 0), Read(a, f.temperatureOffset, 0)});
    } else if (seven == u"read-back silent"_s) {
        bench.line.script(Prefix(a, 6), {Echo(a, T, f.temperatureOffset)});
        bench.line.script(Prefix(a, 3), {QByteArray()});
    } else if (seven == u"absent"_s) {
        bench.watch.setAnswering(a, false);
    }

    QVERIFY(!bench.run.begin(Request()));
    QCOMPARE(bench.watch.pauses, 1);
    QVERIFY(!bench.watch.polling());
    // As found from the same round for all, the offsets rounded from it.
    const BatchRecord& begun = bench.changes.constFirst();
    QCOMPARE(begun.sensors.size(), 3);
    QCOMPARE(begun.sensors.at(0).tag, u"P-03"_s);
    QCOMPARE(begun.sensors.at(0).temperature->calibrated.offsetMeant, 0.20);
    QCOMPARE(begun.sensors.at(2).humidity->calibrated.offsetMeant, 0.40);

    QTRY_VERIFY(bench.settlings == 1 || !bench.ended.isEmpty());
    if (bench.ended.isEmpty()) {
        QCOMPARE(settling.size(), 1);
        QVERIFY(bench.watch.polling());
        QCOMPARE(bench.watch.restarts, 1);
        if (seven == u"gone while settling"_s) {
            bench.watch.setAnswering(a, false);
            // The others stable, 7 silent: they wait for it, a few rounds.
            bench.settle();
            for (int round = 2; round < BatchCalibration::kSilentRoundsBeforeSetAside; ++round)
                bench.watch.round();
            QCOMPARE(bench.ended.size(), 0);
        } else if (seven == u"late while settling"_s) {
            bench.watch.setAnswering(a, false);
            bench.settle();
            for (int round = 2; round < BatchCalibration::kSilentRoundsBeforeSetAside; ++round)
                bench.watch.round();
            QCOMPARE(bench.ended.size(), 0); // the others wait for it
            bench.watch.setAnswering(a, true);
        }
        bench.settle();
    }
    QTRY_COMPARE(bench.ended.size(), 1);
    const BatchRecord& record = bench.ended.constFirst();

    QVERIFY2(OnlyOwnAddresses(bench.line.sent), qPrintable(Frames(bench.line.sent)));
    QCOMPARE(Frames(bench.line.sent), frames);
    QCOMPARE(Fates(record), fates);
    QCOMPARE(States(record), states);
    QCOMPARE(OutcomeWord(record.outcome), outcome);
    QCOMPARE(setAside.size(), qsizetype(states.count(u"("_s)));
    // Each step was kept as it happened, the last as the run ended.
    QVERIFY(bench.changes.size() >= 2 + bench.line.sent.size() / 2);
    QCOMPARE(States(bench.changes.constLast()), states);
    QVERIFY(bench.watch.polling());
    for (const BatchSensor& s : record.sensors) {
        if (s.state != BatchSensorState::Calibrated)
            continue;
        for (const Quantity q : {T, H}) {
            QCOMPARE(s.quantity(q)->calibrated.verdict, std::optional(Verdict::Pass));
            QVERIFY(s.quantity(q)->asFoundUncertainty && s.quantity(q)->asLeftUncertainty);
        }
    }
}

// Nothing goes on the line, and the watch keeps polling, when the run would not begin.
void TestBatchCalibration::refusals_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("reference due yesterday") << u"due"_s << u"reference: past due 2026-12-17"_s;
    QTest::newRow("reference without a certificate number")
        << u"certificate"_s << u"reference: no certificate"_s;
    QTest::newRow("no reference reading") << u"no values"_s << u"no reference"_s;
    QTest::newRow("7 never read") << u"no reading"_s << u"no reading at 7"_s;
    QTest::newRow("12 has no humidity in its window")
        << u"no samples"_s << u"no samples of humidity at 12"_s;
    QTest::newRow("3 reads 14.00 where the chamber is at 25.00: 11.00 beyond 10")
        << u"far off"_s << u"offset 11.00 of temperature at 3 out of range"_s;
    QTest::newRow("no sensor answers") << u"silent load"_s << u"no sensors"_s;
}

void TestBatchCalibration::refusals() {
    QFETCH(QString, change);
    QFETCH(QString, refusal);

    Bench bench;
    BatchRequest request = Request();
    if (change == u"due"_s)
        request.reference.due = QDate(2026, 12, 17);
    else if (change == u"certificate"_s)
        request.reference.certificate.clear();
    else if (change == u"no values"_s)
        request.temperatureReference = request.humidityReference = std::nullopt;
    else if (change == u"no reading"_s)
        bench.watch.setLast(7, std::nullopt);
    else if (change == u"no samples"_s)
        bench.watch.restartStability(), bench.watch.setStable(3, T, 24.8),
            bench.watch.setStable(3, H, 49.0), bench.watch.setStable(7, T, 25.3),
            bench.watch.setStable(7, H, 51.2), bench.watch.setStable(12, T, 25.15);
    else if (change == u"far off"_s)
        bench.watch.setStable(3, T, 14.00);
    else if (change == u"silent load"_s)
        for (const std::uint8_t address : kLoad)
            bench.watch.setAnswering(address, false);

    const std::optional<BatchRefusal> refused = bench.run.begin(request);
    QVERIFY(refused);
    QString words;
    const QString quantity = refused->quantity == T ? u"temperature"_s : u"humidity"_s;
    switch (refused->why) {
    case BatchRefusal::Why::Reference:
        words = refused->reference->why == ReferenceRefusal::Why::PastDue
                    ? u"reference: past due "_s + refused->reference->due.toString(Qt::ISODate)
                    : u"reference: no certificate"_s;
        break;
    case BatchRefusal::Why::NoReference:
        words = u"no reference"_s;
        break;
    case BatchRefusal::Why::NoReading:
        words = u"no reading at %1"_s.arg(refused->address);
        break;
    case BatchRefusal::Why::NoSamples:
        words = u"no samples of %1 at %2"_s.arg(quantity).arg(refused->address);
        break;
    case BatchRefusal::Why::OutOfRange:
        words = u"offset %1 of %2 at %3 out of range"_s.arg(refused->offset, 0, 'f', 2)
                    .arg(quantity)
                    .arg(refused->address);
        break;
    case BatchRefusal::Why::NoSensors:
        words = u"no sensors"_s;
        break;
    case BatchRefusal::Why::Busy:
    case BatchRefusal::Why::NotANumber:
        words = u"other"_s;
        break;
    }
    QCOMPARE(words, refusal);
    QVERIFY(bench.line.sent.isEmpty());
    QCOMPARE(bench.watch.pauses, 0);
    QVERIFY(bench.watch.polling());
    QVERIFY(bench.ended.isEmpty());
    QCOMPARE(bench.run.state(), BatchCalibration::State::Idle);
}

// Armed, the run waits for the round in which the last sensor of the load settles, and its
// as-found values come from that round.
void TestBatchCalibration::waitsUntilEverySensorIsStable() {
    Bench bench;
    for (const std::uint8_t address : kLoad)
        ScriptTaking(bench.line, address);
    bench.watch.setStable(12, H, 49.70, 0.6, false);
    QSignalSpy armed(&bench.run, &BatchCalibration::armed);
    QSignalSpy began(&bench.run, &BatchCalibration::began);

    QVERIFY(!bench.run.arm(Request()));
    QCOMPARE(armed.size(), 1);
    qint64 left = 0;
    QVERIFY(!bench.run.allStable(Request(), &left));
    QCOMPARE(left, 60000);
    bench.watch.round();
    QCOMPARE(began.size(), 0);
    QVERIFY(bench.line.sent.isEmpty());

    bench.watch.setStable(12, H, 49.60, 0.3);
    bench.watch.round();
    QCOMPARE(began.size(), 1);
    QCOMPARE(bench.run.record().sensors.at(2).humidity->calibrated.asFound, 49.60);
    QTRY_COMPARE(bench.settlings, 1);

    // A second run would not begin over this one.
    QCOMPARE(bench.run.arm(Request())->why, BatchRefusal::Why::Busy);

    // Armed again after this run, a cancel lets it go with nothing on the line.
    bench.settle();
    QTRY_COMPARE(bench.ended.size(), 1);
    bench.watch.setStable(12, H, 49.70, 0.6, false);
    const qsizetype frames = bench.line.sent.size();
    QSignalSpy disarmed(&bench.run, &BatchCalibration::disarmed);
    QVERIFY(!bench.run.arm(Request()));
    bench.run.cancel();
    QCOMPARE(disarmed.size(), 1);
    bench.watch.setStable(12, H, 49.60, 0.3);
    bench.watch.round();
    QCOMPARE(bench.line.sent.size(), frames);
}

// The technician cancels while 7's temperature write is on the line: its echo and read-back
// are awaited and kept, then the run ends cancelled; 12 is never written.
void TestBatchCalibration::aCancelSeesTheWriteOnTheLineThrough() {
    Bench bench;
    for (const std::uint8_t address : kLoad)
        ScriptTaking(bench.line, address);
    bench.line.holdNext(Prefix(7, 6));
    QSignalSpy waiting(&bench.run, &BatchCalibration::waitingForWrite);

    QVERIFY(!bench.run.begin(Request()));
    QTRY_VERIFY(bench.line.holding());
    // The write left: the record already says so.
    QCOMPARE(FateWord(bench.changes.constLast().sensors.at(1).temperature->calibrated.fate),
             u"unconfirmed"_s);
    bench.run.cancel();
    QCOMPARE(waiting.size(), 1);
    QCOMPARE(waiting.constFirst().at(0).value<std::uint8_t>(), std::uint8_t{7});
    QVERIFY(bench.line.holding());
    QVERIFY(bench.ended.isEmpty());

    bench.line.release();
    QTRY_COMPARE(bench.ended.size(), 1);
    const BatchRecord& record = bench.ended.constFirst();
    QCOMPARE(OutcomeWord(record.outcome), u"cancelled"_s);
    QCOMPARE(record.stop, RunStop::Technician);
    QCOMPARE(Frames(bench.line.sent), u"3/06 3/03 3/06 3/03 7/06 7/03"_s);
    QCOMPARE(Fates(record), u"3 verified,verified; 7 verified,not sent; 12 not sent,not sent"_s);
    QCOMPARE(*record.sensors.at(1).temperature->calibrated.offsetNow, -0.30);
    QCOMPARE(States(record), u"3 not calibrated; 7 not calibrated; 12 not calibrated"_s);
    // Polling again, over readings under the new offsets only.
    QVERIFY(bench.watch.polling());
    QCOMPARE(bench.watch.restarts, 1);
}

// The port vanishes while the load re-settles: the run ends partial with the offsets written
// and read back, and leaves the watch as the port left it.
void TestBatchCalibration::portLostWhileSettlingKeepsWhatWasWritten() {
    Bench bench;
    for (const std::uint8_t address : kLoad)
        ScriptTaking(bench.line, address);
    QVERIFY(!bench.run.begin(Request()));
    QTRY_COMPARE(bench.settlings, 1);

    bench.watch.lose();
    QCOMPARE(bench.ended.size(), 1);
    const BatchRecord& record = bench.ended.constFirst();
    QCOMPARE(OutcomeWord(record.outcome), u"partial"_s);
    QCOMPARE(record.stop, RunStop::WatchLost);
    QCOMPARE(Fates(record), u"3 verified,verified; 7 verified,verified; 12 verified,verified"_s);
    QCOMPARE(*record.sensors.at(2).humidity->calibrated.offsetNow, 0.40);
    QVERIFY(!record.sensors.at(0).temperature->calibrated.asLeft);
    QVERIFY(!bench.watch.polling());
    // A round after the loss changes nothing.
    bench.settle();
    QCOMPARE(bench.ended.size(), 1);
}

// The port vanishes while 7's temperature write is on the line: the run ends with 3's offsets
// written, 7's write as far as it got, 12 never asked, and nothing more sent.
void TestBatchCalibration::portLostDuringAWriteEndsTheRun() {
    Bench bench;
    for (const std::uint8_t address : kLoad)
        ScriptTaking(bench.line, address);
    bench.line.holdNext(Prefix(7, 6));
    QVERIFY(!bench.run.begin(Request()));
    QTRY_VERIFY(bench.line.holding());

    bench.line.setOpen(false);
    bench.watch.lose();
    QVERIFY(bench.ended.isEmpty());
    bench.line.release();
    QTRY_COMPARE(bench.ended.size(), 1);
    const BatchRecord& record = bench.ended.constFirst();
    QCOMPARE(OutcomeWord(record.outcome), u"partial"_s);
    QCOMPARE(record.stop, RunStop::WatchLost);
    QCOMPARE(Frames(bench.line.sent), u"3/06 3/03 3/06 3/03 7/06"_s);
    // Its echo came, but the read-back could not go out.
    QCOMPARE(Fates(record),
             u"3 verified,verified; 7 read-back failed,not sent; 12 not sent,not sent"_s);
    QCOMPARE(record.sensors.at(1).temperature->calibrated.writeDetail, u"read-back: port lost"_s);
    QCOMPARE(States(record), u"3 not calibrated; 7 not calibrated; 12 not calibrated"_s);
    QVERIFY(!bench.watch.polling());
}

// Reference U 0.10 °C, uniformity ±0.05, an as-left spread of 0.04: U = 2√0.003475 = 0.118.
// Against a tolerance of 0.2, an error of 0.09 passes simple acceptance and fails guard-banded
// (0.208); 0.05 passes both (0.168).
void TestBatchCalibration::decisionRule_data() {
    QTest::addColumn<DecisionRule>("rule");
    QTest::addColumn<double>("error");
    QTest::addColumn<bool>("pass");

    QTest::newRow("simple acceptance, 0.09: pass")
        << DecisionRule::SimpleAcceptance << 0.09 << true;
    QTest::newRow("guard-banded, 0.09 + 0.118 > 0.2: fail")
        << DecisionRule::GuardBanded << 0.09 << false;
    QTest::newRow("guard-banded, 0.05 + 0.118 ≤ 0.2: pass")
        << DecisionRule::GuardBanded << 0.05 << true;
}

void TestBatchCalibration::decisionRule() {
    QFETCH(DecisionRule, rule);
    QFETCH(double, error);
    QFETCH(bool, pass);

    Bench bench;
    for (const std::uint8_t address : kLoad)
        ScriptTaking(bench.line, address);
    QVERIFY(!bench.run.begin(Request(rule)));
    QTRY_COMPARE(bench.settlings, 1);
    bench.settle(error, 0.04);
    QTRY_COMPARE(bench.ended.size(), 1);
    const BatchRecord& record = bench.ended.constFirst();
    QCOMPARE(record.rule, rule);
    QCOMPARE(OutcomeWord(record.outcome), u"judged"_s);
    for (const BatchSensor& s : record.sensors) {
        const BatchQuantity& t = *s.temperature;
        QCOMPARE(t.calibrated.verdict, std::optional(pass ? Verdict::Pass : Verdict::Fail));
        QCOMPARE(*t.calibrated.asLeft, 25.00 + error);
        const UncertaintyBudget& left = *t.asLeftUncertainty;
        QCOMPARE_LE(std::fabs(left.expanded - 2.0 * std::sqrt(0.003475)), 1e-12);
        QCOMPARE(left.reference, 0.05);
        // As found over the same spread: the same budget.
        QCOMPARE_LE(std::fabs(t.asFoundUncertainty->expanded - left.expanded), 1e-12);
        // Humidity: 2√(0.5² + 0.01²/12 + 0.3²/12 + 0.5²/3) = 1.168, 0.10 + 1.168 ≤ 2.0.
        QCOMPARE(s.humidity->calibrated.verdict, std::optional(Verdict::Pass));
        // The windows used, on the traces' time base: as found from 0 to 9 s, as left ten
        // minutes on.
        QCOMPARE(s.asFoundWindow, std::optional(std::pair{0.0, 9.0 / 60.0}));
        QCOMPARE(s.asLeftWindow, std::optional(std::pair{10.0, 10.0 + 9.0 / 60.0}));
        QCOMPARE(s.temperatureTrace.size(), 20);
    }
}

QTEST_MAIN(TestBatchCalibration)
#include "tst_batchcalibration.moc"
