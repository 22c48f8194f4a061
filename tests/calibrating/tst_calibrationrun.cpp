// The calibration run as the technician's procedure, over a line that answers from a script
// and a watch set by hand: what each write came to, how each run ended and what its record
// says, a cancel before and after the write left, and an armed run that must follow the
// sensor the technician turned to.

#include "calibrating/calibrationrun.h"
#include "records/calibrationcsv.h"
#include "tests/codec/hexbytes.h"
#include "tests/support/fakecalibrationwatch.h"
#include "tests/support/fakeexchangeline.h"
#include "tests/support/framebytes.h"

#include <QSignalSpy>
#include <QTest>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Scripts and rows below spell this address out as bytes ("07 03", "07 83 02"), so a new value
// here must be carried over to them by hand.
constexpr std::uint8_t kAddress = 7;

// The sensor's answer to the address query.
QByteArray QueryReply(std::uint8_t address = kAddress) {
    // The address stands here twice: as the sender of the frame and as the one register value
    // (byte count 2) that the query asked for.
    return WithCrc(Bytes({address, 0x03, 0x02, 0x00, address}));
}

// The sensor's echo of the write of `hundredths` to the quantity's offset.
QByteArray WriteEcho(Quantity quantity, int hundredths) {
    // The first six bytes are the request without its CRC. The request is dereferenced unchecked,
    // so `hundredths` must be a value that OffsetWriteRequest accepts.
    QByteArray echo = OffsetWriteRequest(quantity, hundredths)->bytes.left(6);
    // The request went to 250 but the sensor answers under its own address. That changes the first
    // byte, so the CRC has to be computed anew.
    echo[0] = static_cast<char>(kAddress);
    return WithCrc(echo);
}

// Registers 0..4: 25.00 °C, 50.00 %RH, the two offsets, 9600.
QByteArray ReadReply(int temperatureOffset, int humidityOffset) {
    // 0x0A is the byte count: five registers of two bytes each.
    return WithCrc(Bytes({kAddress, 0x03, 0x0A}) + Word(2500) + Word(5000) +
                   Word(temperatureOffset) + Word(humidityOffset) + Word(9600));
}

// Temperature comes first, then humidity, and a quantity that was not calibrated leaves no word at
// all. A "?" means it was calibrated but no offset is known, so "-0.80,?" is a temperature read
// back and a humidity that was not.
QString Offsets(const CalibrationRecord& record) {
    QStringList words;
    for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
        const auto& c = record.quantity(q);
        if (c)
            words << (c->offsetNow ? QString::number(*c->offsetNow, 'f', 2) : u"?"_s);
    }
    return words.join(u',');
}

// Same order and same skipping as Offsets(), so the two strings of a record line up word by word.
QString Fates(const CalibrationRecord& record) {
    QStringList words;
    for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
        const auto& c = record.quantity(q);
        if (c)
            words << FateWord(c->fate);
    }
    return words.join(u',');
}

// 0xFA is 250 and 06 is the single register write. The address query also goes to 250 but as 03,
// so it is not counted.
qsizetype FramesTo250(const QList<QByteArray>& sent) {
    return std::count_if(sent.cbegin(), sent.cend(),
                         [](const QByteArray& f) { return f.startsWith(HexBytes("FA 06")); });
}

// One line and one watch with a sensor at address 7 whose offsets are 0 until written.
struct Bench {
    FakeExchangeLine line;
    FakeCalibrationWatch watch;
    // Takes pointers to the line and the watch, so it must stay declared after them: members are
    // built in this order and destroyed in reverse.
    CalibrationRun run{&line, &watch};
    QList<CalibrationRecord> ended;

    Bench() {
        // The lambda holds `this`, so a Bench must stay where it was built; a copied or moved one
        // would still append to the old list.
        QObject::connect(&run, &CalibrationRun::ended,
                         [this](const CalibrationRecord& r) { ended.append(r); });
        // With both offsets at 0, the offset a row expects to be written is simply the reference
        // minus the stable value.
        watch.setLast(SensorReading{2500, 5000, 0, 0, 9600});
    }
};

} // namespace

Q_DECLARE_METATYPE(Quantity)

class TestCalibrationRun : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a `_data` slot with its test by name; rename both together or the test runs
    // without its rows.
    void runs_data();
    void runs();
    void aLateWriteIsSeenThroughByACancel();
    void aRetryTakesOnlyReadingsAfterTheWrite();
    void arming_data();
    void arming();
};

// Each row: the references (NaN: not calibrated; as found 25.00 °C and 50.00 %RH), the replies
// of the address queries, the writes and the read-backs, and where the technician cancels.
void TestCalibrationRun::runs_data() {
    // Each row streams its values in the order of these columns, and the types must match exactly.
    // That is why empty cells are written out as QString(), QByteArray() or QList<QByteArray>{}.
    QTest::addColumn<double>("temperatureReference");
    QTest::addColumn<double>("humidityReference");
    QTest::addColumn<QList<QByteArray>>("queries");
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QString>("cancel");        // "", "query": during the address query, "settling"
    QTest::addColumn<QByteArray>("firstWrite"); // the first frame to 250; empty: none
    QTest::addColumn<int>("frames");            // every frame handed to the line
    QTest::addColumn<QString>("fates");
    QTest::addColumn<QString>("offsetsNow");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("reason");

    // NaN marks "not calibrated" because any ordinary number, 0 included, could be a reference.
    const double none = std::nan("");
    const auto T = Quantity::Temperature;
    const auto H = Quantity::Humidity;
    // 24.20 - 25.00 = -0.80, sent as -80. The three frames are the address query, the write and
    // the read-back.
    QTest::newRow("temperature written, read back equal, settled: judged")
        << 24.20 << none << QList{QueryReply()} << QList{WriteEcho(T, -80)}
        << QList{ReadReply(-80, 0)} << QString() << OffsetWriteRequest(T, -80)->bytes << 3
        << u"verified"_s << u"-0.80"_s << u"pass"_s << QString();
    QTest::newRow("humidity 1.50 written, read back 150: verified")
        << none << 51.50 << QList{QueryReply()} << QList{WriteEcho(H, 150)}
        << QList{ReadReply(0, 150)} << QString() << OffsetWriteRequest(H, 150)->bytes << 3
        << u"verified"_s << u"1.50"_s << u"pass"_s << QString();
    // As a double, 25.29 - 25.00 is slightly less than 0.29, so times 100 it is just under 29 and
    // cutting it off would send 28.
    QTest::newRow("0.29 off goes out as 29 hundredths, rounded not truncated")
        << 25.29 << none << QList{QueryReply()} << QList{WriteEcho(T, 29)}
        << QList{ReadReply(29, 0)} << QString() << OffsetWriteRequest(T, 29)->bytes << 3
        << u"verified"_s << u"0.29"_s << u"pass"_s << QString();
    // The echo is in order, yet the fate follows the read-back, and the record keeps the 0.00 the
    // sensor holds instead of the -0.80 asked for.
    QTest::newRow("answered the write but kept its old offset: read back different")
        << 24.20 << none << QList{QueryReply()} << QList{WriteEcho(T, -80)}
        << QList{ReadReply(0, 0)} << QString() << OffsetWriteRequest(T, -80)->bytes << 3
        << u"read back different"_s << u"0.00"_s << u"failed"_s
        << u"temperature write read back different"_s;
    // The comparison has no tolerance: a single hundredth of difference fails the run.
    QTest::newRow("wrote 80, read back 79: different")
        << 25.80 << none << QList{QueryReply()} << QList{WriteEcho(T, 80)}
        << QList{ReadReply(79, 0)} << QString() << OffsetWriteRequest(T, 80)->bytes << 3
        << u"read back different"_s << u"0.79"_s << u"failed"_s
        << u"temperature write read back different"_s;
    // 0x83 is function 03 with the top bit set, the Modbus mark of an exception, and 02 is its
    // code. With no read-back made, the offset stays "?".
    QTest::newRow("exception to the address query: one frame, none to 250")
        << 24.20 << none << QList{WithCrc(HexBytes("07 83 02"))} << QList<QByteArray>{}
        << QList<QByteArray>{} << QString() << QByteArray() << 1 << u"not sent"_s << u"?"_s
        << u"failed"_s << u"temperature write not sent (address query: exception 2)"_s;
    // The write goes to 250, not to 7, so the frame itself cannot pick out the sensor meant; the
    // answer to the query has to.
    QTest::newRow("another sensor answers the address query: none to 250")
        << 24.20 << none << QList{QueryReply(3)} << QList<QByteArray>{} << QList<QByteArray>{}
        << QString() << QByteArray() << 1 << u"not sent"_s << u"?"_s << u"failed"_s
        << u"temperature write not sent (address query answered by 3)"_s;
    // An empty reply stands for silence. The read-back still takes place and its -0.80 is
    // recorded, but a matching value does not lift the fate to verified.
    QTest::newRow("write not answered, read back shows it taken: unconfirmed")
        << 24.20 << none << QList{QueryReply()} << QList{QByteArray()} << QList{ReadReply(-80, 0)}
        << QString() << OffsetWriteRequest(T, -80)->bytes << 3 << u"unconfirmed"_s << u"-0.80"_s
        << u"failed"_s << u"temperature write unconfirmed (write: no reply)"_s;
    QTest::newRow("write answered, read-back unanswered: read-back failed")
        << 24.20 << none << QList{QueryReply()} << QList{WriteEcho(T, -80)} << QList{QByteArray()}
        << QString() << OffsetWriteRequest(T, -80)->bytes << 3 << u"read-back failed"_s << u"?"_s
        << u"failed"_s << u"temperature write read-back failed (read-back: no reply)"_s;
    // Each quantity goes through its own query, write and read-back, hence two query replies and
    // six frames. Temperature goes first, so its write is the first one to 250, and the reason
    // names only the quantity that failed.
    QTest::newRow("temperature verified, humidity read-back failed: partial")
        << 24.20 << 51.50 << QList{QueryReply(), QueryReply()}
        << QList{WriteEcho(T, -80), WriteEcho(H, 150)} << QList{ReadReply(-80, 0), QByteArray()}
        << QString() << OffsetWriteRequest(T, -80)->bytes << 6 << u"verified,read-back failed"_s
        << u"-0.80,?"_s << u"partial"_s
        << u"humidity write read-back failed (read-back: no reply)"_s;
    QTest::newRow("cancelled during the address query: nothing to 250")
        << 24.20 << none << QList{QueryReply()} << QList<QByteArray>{} << QList<QByteArray>{}
        << u"query"_s << QByteArray() << 1 << u"not sent"_s << u"?"_s << u"cancelled"_s
        << u"cancelled by the technician"_s;
    QTest::newRow("cancelled while settling: the written offset stays in the record")
        << 24.20 << none << QList{QueryReply()} << QList{WriteEcho(T, -80)}
        << QList{ReadReply(-80, 0)} << u"settling"_s << OffsetWriteRequest(T, -80)->bytes << 3
        << u"verified"_s << u"-0.80"_s << u"cancelled"_s << u"cancelled by the technician"_s;
}

void TestCalibrationRun::runs() {
    QFETCH(double, temperatureReference);
    QFETCH(double, humidityReference);
    QFETCH(QList<QByteArray>, queries);
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QString, cancel);
    QFETCH(QByteArray, firstWrite);
    QFETCH(int, frames);
    QFETCH(QString, fates);
    QFETCH(QString, offsetsNow);
    QFETCH(QString, result);
    QFETCH(QString, reason);

    Bench b;
    // Replies are chosen by the first two bytes of a frame, address and function, so queries,
    // writes and read-backs each use up a list of their own.
    b.line.script(HexBytes("FA 03"), queries);
    b.line.script(HexBytes("FA 06"), writes);
    b.line.script(HexBytes("07 03"), reads);
    b.watch.setStable(Quantity::Temperature, 25.00);
    b.watch.setStable(Quantity::Humidity, 50.00);
    CalibrationRequest request;
    if (!std::isnan(temperatureReference))
        request.temperatureReference = temperatureReference;
    if (!std::isnan(humidityReference))
        request.humidityReference = humidityReference;
    // Must be set before begin(): the query is already on the line when begin() returns, as the
    // check of holding() right after it shows.
    if (cancel == u"query"_s)
        b.line.holdNext(HexBytes("FA 03"));

    QVERIFY(!b.run.begin(request).has_value());
    // The watch is silent from the start of the run until settling, which keeps its polls from
    // mixing with the run's frames.
    QVERIFY(!b.watch.polling());
    if (cancel == u"query"_s) {
        QVERIFY(b.line.holding());
        // The held reply is never released here, so the run has to end without it.
        b.run.cancel();
    }
    // A run either ends early or gets as far as settling; waiting for only one of them would time
    // out in the other rows.
    QTRY_VERIFY(!b.ended.isEmpty() || b.run.state() == CalibrationRun::State::Settling);
    if (b.run.state() == CalibrationRun::State::Settling) {
        QVERIFY(b.watch.polling());
        if (cancel == u"settling"_s) {
            b.run.cancel();
        } else {
            // Settled where the reference is.
            if (request.temperatureReference)
                b.watch.setStable(Quantity::Temperature, *request.temperatureReference);
            if (request.humidityReference)
                b.watch.setStable(Quantity::Humidity, *request.humidityReference);
            // The poll comes after the new values because it is what makes the run judge them. No
            // wait follows, so the run must end within this call, as it must within cancel()
            // above.
            b.watch.poll();
        }
    }
    QCOMPARE(b.ended.size(), 1);
    const CalibrationRecord record = b.ended.first();
    QCOMPARE(b.line.sent.size(), frames);
    // When no write left, the search gives an empty frame, which equals the empty `firstWrite` of
    // those rows.
    const auto to250 = std::find_if(b.line.sent.cbegin(), b.line.sent.cend(),
                                    [](const auto& f) { return f.startsWith(HexBytes("FA 06")); });
    QCOMPARE(HexOf(to250 == b.line.sent.cend() ? QByteArray() : *to250), HexOf(firstWrite));
    QCOMPARE(Fates(record), fates);
    QCOMPARE(Offsets(record), offsetsNow);
    QCOMPARE(ResultWord(record), result);
    QCOMPARE(ReasonWords(record), reason);
    // Every write that left starts the stability window afresh; the watch polls again.
    QCOMPARE(b.watch.restarts, static_cast<int>(FramesTo250(b.line.sent)));
    QVERIFY(b.watch.polling());
    QCOMPARE(b.run.state(), CalibrationRun::State::Idle);
}

// The write is answered late; the technician cancels meanwhile. The run must not end as if
// nothing happened: it waits, reads back and records what the sensor holds.
void TestCalibrationRun::aLateWriteIsSeenThroughByACancel() {
    Bench b;
    b.line.script(HexBytes("FA 03"), {QueryReply()});
    b.line.script(HexBytes("FA 06"), {WriteEcho(Quantity::Temperature, -80)});
    b.line.script(HexBytes("07 03"), {ReadReply(-80, 0)});
    // Holding the write's answer, not the query's, places the cancel at the moment when the sensor
    // may already have taken the offset.
    b.line.holdNext(HexBytes("FA 06"));
    b.watch.setStable(Quantity::Temperature, 25.00);
    QSignalSpy waiting(&b.run, &CalibrationRun::waitingForWrite);
    CalibrationRequest request;
    request.temperatureReference = 24.20;
    QVERIFY(!b.run.begin(request).has_value());
    QTRY_VERIFY(b.line.holding());
    // From here on a cancel can no longer simply drop the run.
    QVERIFY(b.run.writeOnLine());

    b.run.cancel();
    QCOMPARE(waiting.size(), 1);
    QVERIFY(b.ended.isEmpty());
    QCOMPARE(b.run.state(), CalibrationRun::State::Writing);
    // Only now does the echo arrive; the read-back follows although the run is already cancelled.
    b.line.release();
    QTRY_COMPARE(b.ended.size(), 1);
    const CalibrationRecord& record = b.ended.first();
    QCOMPARE(ResultWord(record), u"cancelled"_s);
    QCOMPARE(Fates(record), u"verified"_s);
    QCOMPARE(Offsets(record), u"-0.80"_s);
    QCOMPARE(b.line.sent.size(), 3); // query, write, read-back
    QCOMPARE(b.watch.restarts, 1);
    QVERIFY(b.watch.polling());
    // And the row says so.
    QVERIFY2(CalibrationCsvLine(record).contains(u",-0.80,verified,-0.80,"_s),
             qPrintable(CalibrationCsvLine(record)));
}

// A failed run whose write left: the readings from before it must not make the next as-found.
void TestCalibrationRun::aRetryTakesOnlyReadingsAfterTheWrite() {
    Bench b;
    b.line.script(HexBytes("FA 03"), {QueryReply()});
    b.line.script(HexBytes("FA 06"), {WriteEcho(Quantity::Temperature, -80)});
    // The silent read-back makes the run fail after its write has left.
    b.line.script(HexBytes("07 03"), {QByteArray()});
    b.watch.setStable(Quantity::Temperature, 25.00);
    CalibrationRequest request;
    request.temperatureReference = 24.20;
    QVERIFY(!b.run.begin(request).has_value());
    QTRY_COMPARE(b.ended.size(), 1);
    QCOMPARE(ResultWord(b.ended.first()), u"failed"_s);
    // No stable value is set between the two runs, so this begin() has only what the restart after
    // the write left it: nothing.
    const std::optional<RunRefusal> retry = b.run.begin(request);
    QVERIFY(retry.has_value());
    QCOMPARE(retry->why, RunRefusal::Why::NoSamples);
    // Still the three frames of the first run: a refused begin() sends nothing.
    QCOMPARE(b.line.sent.size(), 3);
}

// Armed on one sensor; the technician turns to another before it settles.
void TestCalibrationRun::arming_data() {
    QTest::addColumn<QString>("turn"); // "bar": through the sensor bar; "watch": watch restarted
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("address");
    // Also decides the rest of the row: with false, one disarm and an empty line are expected.
    QTest::addColumn<bool>("writes");

    QTest::newRow("same sensor, stable: begins") << u"bar"_s << 9600 << 7 << true;
    QTest::newRow("bar to address 8: disarmed") << u"bar"_s << 9600 << 8 << false;
    // The same address at another baud rate counts as another sensor.
    QTest::newRow("bar to 19200: disarmed") << u"bar"_s << 19200 << 7 << false;
    // Here retarget() is not called, so the run has to notice the change from the watch itself.
    QTest::newRow("watch on address 8: disarmed") << u"watch"_s << 9600 << 8 << false;
}

void TestCalibrationRun::arming() {
    QFETCH(QString, turn);
    QFETCH(int, baud);
    QFETCH(int, address);
    QFETCH(bool, writes);

    Bench b;
    // Replies are scripted for every row, so in the disarmed ones the missing write is the run's
    // decision and not a lack of answers.
    b.line.script(HexBytes("FA 03"), {QueryReply(), QueryReply(8)});
    b.line.script(HexBytes("FA 06"), {WriteEcho(Quantity::Temperature, -80)});
    b.line.script(HexBytes("07 03"), {ReadReply(-80, 0)});
    // Not stable yet; otherwise there would be nothing to wait for and the run would not stay
    // armed.
    b.watch.setStable(Quantity::Temperature, 25.00, false);
    QSignalSpy disarmed(&b.run, &CalibrationRun::disarmed);
    CalibrationRequest request;
    request.temperatureReference = 24.20;
    QVERIFY(!b.run.arm(request).has_value());
    QCOMPARE(b.run.state(), CalibrationRun::State::Armed);

    SensorTarget other = b.watch.target();
    other.baud = baud;
    other.address = address;
    if (turn == u"bar"_s)
        b.run.retarget(other);
    else
        b.watch.setTarget(other);
    // The value now turns stable, which would start a run that is still armed.
    b.watch.setStable(Quantity::Temperature, 25.00);
    b.watch.poll();
    // A fixed wait, since the absence of a write cannot be polled for; it also gives the writing
    // row time for its query and write.
    QTest::qWait(20);
    QCOMPARE(FramesTo250(b.line.sent) > 0, writes);
    QCOMPARE(disarmed.size(), writes ? 0 : 1);
    if (!writes) {
        QCOMPARE(disarmed.first().first().value<Disarm>(), Disarm::OtherSensor);
        // Not even the address query may have gone out.
        QVERIFY(b.line.sent.isEmpty());
        QCOMPARE(b.run.state(), CalibrationRun::State::Idle);
    }
}

// Runs with a core application only: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(TestCalibrationRun)
#include "tst_calibrationrun.moc"
