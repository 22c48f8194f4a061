// The pure parts of the link: timeouts from the rate, what a reply means, register values as
// numbers. Expected frames carry CRCs computed by an independent implementation.

#include "sensorlink/linetiming.h"
#include "sensorlink/linkrequest.h"
#include "sensorlink/reading.h"
#include "tests/codec/hexbytes.h"

#include <QLocale>
#include <QTest>
#include <limits>

// Table-driven checks of the link's arithmetic and frame handling, run without a port or a sensor.
// Rates and byte counts go in and waits come out; an address, quantity and value become a request
// frame; reply bytes are judged against the request that asked for them; and a whole reading is
// decoded and its hundredths written as text. Most checks are a pair of slots, one filling a table
// and the other run once per row. Quantity is declared a metatype because it travels through such
// a table as a column.
Q_DECLARE_METATYPE(Quantity)

class TestLinkRequest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: timing_data() fills the table, then timing() runs once for
    // each row. Renaming one of a pair without the other breaks the link between them.
    void timing_data();
    void timing();
    void requests();
    void offsetWrite_data();
    void offsetWrite();
    void ownOffsetWrite_data();
    void ownOffsetWrite();
    void verdict_data();
    void verdict();
    void complete_data();
    void complete();
    void reading();
    void hundredths_data();
    void hundredths();
};

void TestLinkRequest::timing_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("requestBytes");
    QTest::addColumn<int>("replyBytes");
    QTest::addColumn<int>("extraMs");
    QTest::addColumn<qint64>("lineUs");
    // The silence that ends a frame: 3.5 characters of 10 bits, rounded up to a whole microsecond.
    // At 2400 baud that is 35 / 2400 s = 14583.3, so 14584.
    QTest::addColumn<qint64>("gapUs");
    QTest::addColumn<qint64>("timeoutMs");

    // 10 bits a byte; timeout = line + 20 ms turnaround + 16 ms adapter + 10 ms margin.
    QTest::newRow("probe at 2400: 15 bytes 62.5 ms, timeout 108.5 up to 109")
        << 2400 << 8 << 7 << 0 << qint64{62500} << qint64{14584} << qint64{109};
    QTest::newRow("probe at 9600: 15.625 ms, gap 3.646 ms")
        << 9600 << 8 << 7 << 0 << qint64{15625} << qint64{3646} << qint64{62};
    QTest::newRow("probe at 19200: 7.8125 ms rounds up to 7813 us")
        << 19200 << 8 << 7 << 0 << qint64{7813} << qint64{1823} << qint64{54};
    // 23 bytes are 230 bits, 95833.3 us at 2400 baud, rounded up to 95834. With the fixed 46 ms
    // that makes 141.834 ms, which rounds up to 142: rounding down would end the wait early.
    QTest::newRow("reading at 2400: 8 + 15 bytes")
        << 2400 << 8 << 15 << 0 << qint64{95834} << qint64{14584} << qint64{142};
    QTest::newRow("extra wait of 200 ms is added")
        << 9600 << 8 << 15 << 200 << qint64{23959} << qint64{3646} << qint64{270};
    // By the 3.5 character rule the gap here would be only 304 us, so this row catches a gap that
    // goes on shrinking with the rate. The line time does go on shrinking: 150 bits take 1303 us.
    QTest::newRow("above 19200 the gap stays 1750 us")
        << 115200 << 8 << 7 << 0 << qint64{1303} << qint64{1750} << qint64{48};
}

void TestLinkRequest::timing() {
    QFETCH(int, baud);
    QFETCH(int, requestBytes);
    QFETCH(int, replyBytes);
    QFETCH(int, extraMs);
    QFETCH(qint64, lineUs);
    QFETCH(qint64, gapUs);
    QFETCH(qint64, timeoutMs);

    // Request and reply are counted together, since both have to cross the line before the wait
    // may end.
    QCOMPARE(LineTime(baud, requestBytes + replyBytes).count(), lineUs);
    QCOMPARE(SilenceGap(baud).count(), gapUs);
    QCOMPARE(
        ReplyTimeout(baud, requestBytes, replyBytes, std::chrono::milliseconds{extraMs}).count(),
        timeoutMs);
}

void TestLinkRequest::requests() {
    QCOMPARE(HexOf(AddressQueryRequest().bytes), QStringLiteral("FA 03 00 00 00 01 91 81"));
    // Seven bytes: address, function, byte count, one register of two bytes, and a CRC of two. A
    // reading carries five registers, hence 3 + 10 + 2 = 15.
    QCOMPARE(AddressQueryRequest().replySize, 7);
    // The query goes to 250 (FA), but the sensor replies with its own address, so there is none to
    // expect beforehand.
    QVERIFY(!AddressQueryRequest().replyAddress);
    QCOMPARE(HexOf(ReadingRequest(7).bytes), QStringLiteral("07 03 00 00 00 05 85 AF"));
    QCOMPARE(ReadingRequest(7).replySize, 15);
    QCOMPARE(ReadingRequest(7).replyAddress, std::optional<std::uint8_t>(7));
    QCOMPARE(HexOf(ProbeRequest(12).bytes), QStringLiteral("0C 03 00 00 00 01 85 17"));
    QCOMPARE(ProbeRequest(12).replySize, 7);
}

void TestLinkRequest::offsetWrite_data() {
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<QString>("frame"); // empty: refused

    QTest::newRow("temperature offset 1.23")
        << Quantity::Temperature << 123 << QStringLiteral("FA 06 0A 00 00 7B DF BA");
    // Negative offsets travel as 16-bit two's complement, high byte first: -100 is FF 9C.
    // Temperature goes to register 0A 00 and humidity to 0A 02.
    QTest::newRow("humidity offset -1.00")
        << Quantity::Humidity << -100 << QStringLiteral("FA 06 0A 02 FF 9C 7F C0");
    QTest::newRow("temperature offset -10.00")
        << Quantity::Temperature << -1000 << QStringLiteral("FA 06 0A 00 FC 18 DE 93");
    // A signed 16-bit register ends at 32767. Cut down to 16 bits, 40000 would arrive as -25536,
    // so the request is refused instead.
    QTest::newRow("400.00 does not fit 16 bits") << Quantity::Temperature << 40000 << QString();
}

void TestLinkRequest::offsetWrite() {
    QFETCH(Quantity, quantity);
    QFETCH(int, hundredths);
    QFETCH(QString, frame);

    const auto request = OffsetWriteRequest(quantity, hundredths);
    // An empty expected frame stands for a refusal, so this one comparison covers both a request
    // wrongly built and one wrongly refused.
    QCOMPARE(request.has_value(), !frame.isEmpty());
    if (request) {
        QCOMPARE(HexOf(request->bytes), frame);
        // A write is answered by an echo of the same form, so the reply is as long as the request.
        QCOMPARE(request->replySize, 8);
    }
}

// The write at a sensor's own address: the frame of the write to 250 with its address in byte
// 0 and its own CRC; never for an address that is no single sensor's.
void TestLinkRequest::ownOffsetWrite_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<Quantity>("quantity");
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<QString>("frame"); // empty: refused

    QTest::newRow("7: temperature offset 1.23")
        << 7 << Quantity::Temperature << 123 << QStringLiteral("07 06 0A 00 00 7B CA 57");
    QTest::newRow("12: humidity offset -1.00")
        << 12 << Quantity::Humidity << -100 << QStringLiteral("0C 06 0A 02 FF 9C 6B 56");
    QTest::newRow("1: temperature offset -10.00")
        << 1 << Quantity::Temperature << -1000 << QStringLiteral("01 06 0A 00 FC 18 CB 18");
    // The upper edge of the accepted addresses; the row for 248 below tests the first one past it.
    QTest::newRow("247, the highest own address: humidity 0")
        << 247 << Quantity::Humidity << 0 << QStringLiteral("F7 06 0A 02 00 00 3F 44");
    QTest::newRow("250 is every sensor's: refused")
        << 250 << Quantity::Temperature << 123 << QString();
    QTest::newRow("0, the broadcast: refused") << 0 << Quantity::Temperature << 123 << QString();
    QTest::newRow("248: refused") << 248 << Quantity::Temperature << 123 << QString();
    QTest::newRow("400.00 does not fit 16 bits")
        << 7 << Quantity::Temperature << 40000 << QString();
}

void TestLinkRequest::ownOffsetWrite() {
    QFETCH(int, address);
    QFETCH(Quantity, quantity);
    QFETCH(int, hundredths);
    QFETCH(QString, frame);

    const auto request =
        OwnOffsetWriteRequest(static_cast<std::uint8_t>(address), quantity, hundredths);
    QCOMPARE(request.has_value(), !frame.isEmpty());
    if (request) {
        QCOMPARE(HexOf(request->bytes), frame);
        QCOMPARE(request->replySize, 8);
        QCOMPARE(request->replyAddress, std::optional<std::uint8_t>(address));
    }
}

void TestLinkRequest::verdict_data() {
    QTest::addColumn<QString>("request"); // "query", "probe 1", "write", "own 7"
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("address"); // -1: none

    // Turns the hex text of a reply into bytes, so that each row reads as it would on the line.
    auto row = [](const char* name, const char* request, const char* reply, const char* outcome,
                  int address) {
        QTest::newRow(name) << QString::fromLatin1(request) << HexBytes(reply)
                            << QString::fromLatin1(outcome) << address;
    };
    row("nothing: no reply", "probe 1", "", "no reply", -1);
    row("clean probe reply", "probe 1", "01 03 02 00 01 79 84", "ok", 1);
    row("query answered from device 1", "query", "01 03 02 00 01 79 84", "ok", 1);
    // The frame is sound and its CRC matches; only the address is wrong. It yields no address, so
    // the answer of 7 can't be credited to 1.
    row("probe of 1 answered by device 7: garbled", "probe 1", "07 03 02 00 07 71 86", "garbled",
        -1);
    // Length, address and function all fit, which is what sets a CRC error apart from garbled. The
    // row also pins the byte order of the CRC.
    row("CRC bytes swapped", "probe 1", "01 03 02 00 01 84 79", "CRC error", -1);
    // An exception sets the top bit of the function, 03 becoming 83, and carries its code in the
    // next byte. It still counts as an answer from device 1, so the address is kept.
    row("exception 2", "probe 1", "01 83 02 C0 F1", "exception 2", 1);
    row("a byte of noise before the reply", "probe 1", "00 01 03 02 00 01 79 84", "garbled", -1);
    row("cut short", "probe 1", "01 03 02 00", "garbled", -1);
    row("a byte after the CRC", "probe 1", "01 03 02 00 01 79 84 00", "garbled", -1);
    // A sound reading reply, but 15 bytes where the probe expects 7: a valid CRC alone is not
    // enough.
    row("five registers where one was asked", "probe 1",
        "01 03 0A 09 C4 17 70 FF F6 00 32 25 80 C1 94", "garbled", -1);
    row("the request echoed back", "probe 1", "01 03 00 00 00 01 84 0A", "garbled", -1);
    // The address query listens through its window: anything after a whole reply is a second
    // device answering, which a write to 250 would reach as well.
    row("query: a second reply after the first", "query",
        "03 03 02 00 03 81 85 07 03 02 00 07 71 86", "several replies", -1);
    // The same bytes are garbled for a probe, as in the row "a byte after the CRC". Only the query
    // takes surplus bytes for another device.
    row("query: one byte after the reply", "query", "01 03 02 00 01 79 84 00", "several replies",
        -1);
    row("query: an exception reply, then another", "query", "07 83 02 20 F0 01 03 02 00 01 79 84",
        "several replies", -1);
    // Several replies requires a whole first reply. Here its CRC fails, so the extra byte doesn't
    // change the verdict.
    row("query: garbled bytes, then more", "query", "01 03 02 00 01 84 79 00", "garbled", -1);
    // Sent to FA but echoed with 01: the address byte may differ for this write, while the
    // register and value must match, as the next row shows.
    row("write echoed from device 1", "write", "01 06 0A 00 00 7B CA 31", "ok", 1);
    row("write echo of another value", "write", "01 06 0A 00 00 7C 8B F3", "garbled", -1);
    // A write at address 7 is answered by 7 alone; its echo carries 7.
    row("own write echoed by 7", "own 7", "07 06 0A 00 00 7B CA 57", "ok", 7);
    row("own write refused by 7", "own 7", "07 86 02 23 A0", "exception 2", 7);
    row("own write of 7 echoed by 12: garbled", "own 7", "0C 06 0A 00 00 7B CB 2C", "garbled", -1);
    row("own write of 7 refused by 12: garbled", "own 7", "0C 86 02 52 62", "garbled", -1);
}

void TestLinkRequest::verdict() {
    QFETCH(QString, request);
    QFETCH(QByteArray, reply);
    QFETCH(QString, outcome);
    QFETCH(int, address);

    // The last branch takes every other name, here "write". Both dereferences rely on 123 fitting
    // 16 bits and on 7 being a single sensor's address, since a refused request would be empty.
    const LinkRequest r = request == QLatin1String("query")     ? AddressQueryRequest()
                          : request == QLatin1String("probe 1") ? ProbeRequest(1)
                          : request == QLatin1String("own 7")
                              ? *OwnOffsetWriteRequest(7, Quantity::Temperature, 123)
                              : *OffsetWriteRequest(Quantity::Temperature, 123);
    const ReplyVerdict v = JudgeReply(r, reply);
    QCOMPARE(OutcomeText(v.outcome, v.exceptionCode), outcome);
    // An address is one byte, 0 to 255, so -1 can't be mistaken for one.
    QCOMPARE(v.address.has_value() ? int{*v.address} : -1, address);
}

void TestLinkRequest::complete_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("complete");

    QTest::newRow("address only") << HexBytes("01") << false;
    QTest::newRow("no byte count yet") << HexBytes("01 03") << false;
    // The byte count gives the full size: 3 + 2 + 2 = 7, of which 5 have arrived.
    QTest::newRow("byte count 2, two bytes short") << HexBytes("01 03 02 00 01") << false;
    QTest::newRow("whole read reply") << HexBytes("01 03 02 00 01 79 84") << true;
    QTest::newRow("exception reply, 5 bytes") << HexBytes("01 83 02 C0 F1") << true;
    QTest::newRow("wrong CRC at full length: more may follow")
        << HexBytes("01 03 02 00 01 84 79") << false;
    // A byte count of 0 makes the expected size 3 + 0 + 2 = 5, which is reached here, so only the
    // CRC check keeps the reply open.
    QTest::newRow("echoed request: byte count 0, CRC wrong") << HexBytes("01 03 00 00 00") << false;
    QTest::newRow("unknown function: only silence ends it")
        << HexBytes("01 2B 00 00 00 00 00 00") << false;
}

void TestLinkRequest::complete() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, complete);
    QCOMPARE(ReplyComplete(ProbeRequest(1), reply), complete);
}

void TestLinkRequest::reading() {
    // 25.00 °C, 60.00 %RH, offsets -0.10 and 0.50, 9600 baud.
    const auto r = ReadingFromReply(HexBytes("01 03 0A 09 C4 17 70 FF F6 00 32 25 80 C1 94"));
    // Ends the test when there is no reading, before the lines below dereference it.
    QVERIFY(r);
    QCOMPARE(r->temperature, 2500);
    QCOMPARE(r->humidity, 6000);
    QCOMPARE(r->temperatureOffset, -10);
    QCOMPARE(r->humidityOffset, 50);
    QCOMPARE(r->baud, 9600);
    // -10.00 °C and -1.00 %RH: signed, unlike the tool's rows.
    const auto cold = ReadingFromReply(HexBytes("01 03 0A FC 18 FF 9C 00 00 00 00 25 80 43 77"));
    QVERIFY(cold);
    // FC 18 read as unsigned would be 64536, or 645.36 °C.
    QCOMPARE(cold->temperature, -1000);
    QCOMPARE(cold->humidity, -100);
    QVERIFY(!ReadingFromReply(HexBytes("01 03 02 00 01 79 84"))); // one register is no reading
}

void TestLinkRequest::hundredths_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("25.00") << QStringLiteral("C") << 2500 << QStringLiteral("25.00");
    // Dividing -5 by 100 gives 0 in whole numbers, which loses the minus; the sign has to be
    // handled apart from the digits.
    QTest::newRow("-0.05 keeps its sign") << QStringLiteral("C") << -5 << QStringLiteral("-0.05");
    QTest::newRow("-10.00") << QStringLiteral("C") << -1000 << QStringLiteral("-10.00");
    QTest::newRow("de_DE still writes a point")
        << QStringLiteral("de_DE") << 1234 << QStringLiteral("12.34");
    // The smallest int has no positive counterpart in int, so negating it to get at the digits
    // would overflow.
    QTest::newRow("smallest int") << QStringLiteral("C") << std::numeric_limits<int>::min()
                                  << QStringLiteral("-21474836.48");
}

void TestLinkRequest::hundredths() {
    QFETCH(QString, locale);
    QFETCH(int, value);
    QFETCH(QString, text);
    // The default locale holds for the whole process. German writes a decimal comma, so a
    // conversion that followed the default would give 12,34.
    QLocale::setDefault(QLocale(locale));
    QCOMPARE(HundredthsText(value), text);
    QLocale::setDefault(QLocale::c());
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestLinkRequest)
#include "tst_linkrequest.moc"
