/*
 * Pins down, byte for byte, the frames that the request builders make from typed texts and
 * numbers, with the receive threshold and reply mode that go with each frame. Expected frames are
 * written out with their CRC, so a change in rounding, scaling or byte order shows as a different
 * text. Typed numbers are read by the default QLocale, which the whole process shares: the poll
 * test sets it per row and init() puts it back. EncodeParameter is also tested alone, since a
 * frame cannot tell a refused value from a real zero.
 */
#include "codec/requests.h"
#include "hexbytes.h"

#include <QLocale>
#include <QTest>
#include <limits>

class TestRequests : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before every data row, not just every function, so a German row leaves
    // nothing behind for the next one even when it fails.
    void init() { QLocale::setDefault(QLocale(QStringLiteral("C"))); }
    void cleanupTestCase() { QLocale::setDefault(QLocale(QStringLiteral("C"))); }

    void pollRequest_data();
    void pollRequest();
    void addressQuery();
    void parameterWrite_data();
    void parameterWrite();
    void encodeParameter_data();
    void encodeParameter();
    void addressChange_data();
    void addressChange();
};

void TestRequests::pollRequest_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("threshold");

    auto row = [](const char* name, const char* station, const char* function, const char* start,
                  const char* count, const char* frame, int threshold, const char* locale = "C") {
        QTest::newRow(name) << QString::fromLatin1(locale) << QString::fromUtf8(station)
                            << QString::fromUtf8(function) << QString::fromUtf8(start)
                            << QString::fromUtf8(count) << QString::fromLatin1(frame) << threshold;
    };

    // The threshold is 5 + 2 × count, the length of a register reply: 5 + 2 × 5 = 15. The ninth
    // byte, 00, goes out behind the CRC.
    row("start-up fields 1 3 0 5", "1", "3", "0", "5", "01 03 00 00 00 05 85 C9 00", 15);
    row("station 2, count 8", "2", "3", "0", "8", "02 03 00 00 00 08 44 3F 00", 21);
    row("station 2.9 floors to 2", "2.9", "3", "0", "5", "02 03 00 00 00 05 85 FA 00", 15);
    // Only the function is rounded, with halves going to even; the other three fields are floored.
    // It takes both halves to show this: 3.5 goes up to 4, 2.5 down to 2.
    row("function 3.5 rounds to even 4", "1", "3.5", "0", "5", "01 04 00 00 00 05 30 09 00", 15);
    row("function 2.5 rounds to even 2", "1", "2.5", "0", "5", "01 02 00 00 00 05 B8 09 00", 15);
    row("function 3.7 rounds, not floors, to 4", "1", "3.7", "0", "5", "01 04 00 00 00 05 30 09 00",
        15);
    // A value outside 0 to 255 becomes 0 and is not cut to its low byte, which would be 2C here.
    row("station 300 goes out as 0", "300", "3", "0", "5", "00 03 00 00 00 05 84 18 00", 15);
    row("station -2.5 floors to -3, goes out as 0", "-2.5", "3", "0", "5",
        "00 03 00 00 00 05 84 18 00", 15);
    // The range counts after rounding: 255.5 goes to the even 256, which no longer fits a byte.
    row("function 255.5 goes out as 0", "1", "255.5", "0", "5", "01 00 00 00 00 05 C1 C9 00", 15);
    row("start 2 in byte 3", "1", "3", "2", "5", "01 03 00 02 00 05 24 09 00", 15);
    row("start 2.9 floors to 2, not rounds to 3", "1", "3", "2.9", "5",
        "01 03 00 02 00 05 24 09 00", 15);
    row("start -0.5 floors to -1, goes out as 0", "1", "3", "-0.5", "5",
        "01 03 00 00 00 05 85 C9 00", 15);
    row("start 1e300 goes out as 0", "1", "3", "1e300", "5", "01 03 00 00 00 05 85 C9 00", 15);
    row("count 0: threshold 5", "1", "3", "0", "0", "01 03 00 00 00 00 45 CA 00", 5);
    // The threshold follows the count that is sent; with the typed -1 it would be 3.
    row("count -1 goes out as 0: threshold 5", "1", "3", "0", "-1", "01 03 00 00 00 00 45 CA 00",
        5);
    row("count 255.9 floors to 255: threshold 515", "1", "3", "0", "255.9",
        "01 03 00 00 00 FF 05 8A 00", 515);
    row("count 256 goes out as 0", "1", "3", "0", "256", "01 03 00 00 00 00 45 CA 00", 5);
    row("text that is no number goes out as 0", "x", "3", "0", "5", "00 03 00 00 00 05 84 18 00",
        15);
    row("all four fields at their largest", "255", "3", "255", "255", "FF 03 00 FF 00 FF 20 64 00",
        515);
    row("station 247, start 3, count 125", "247", "3", "3", "125", "F7 03 00 03 00 7D 61 7D 00",
        255);
    row("input registers of station 17", "17", "4", "1", "2", "11 04 00 01 00 02 22 9B 00", 9);
    row("de: station 2,9 floors to 2", "2,9", "3", "0", "5", "02 03 00 00 00 05 85 FA 00", 15,
        "de_DE");
    row("de: function 3,5 rounds to 4", "1", "3,5", "0", "5", "01 04 00 00 00 05 30 09 00", 15,
        "de_DE");
    // The dot is the group separator in German and "2.9" is no valid grouping, so it is no number;
    // it must not be read as 29 (1D).
    row("de: station 2.9 is grouping, goes out as 0", "2.9", "3", "0", "5",
        "00 03 00 00 00 05 84 18 00", 15, "de_DE");
}

void TestRequests::pollRequest() {
    QFETCH(QString, locale);
    QFETCH(QString, station);
    QFETCH(QString, function);
    QFETCH(QString, start);
    QFETCH(QString, count);
    QFETCH(QString, frame);
    QFETCH(int, threshold);
    QLocale::setDefault(QLocale(locale));

    const RequestFrame request = BuildPollRequest(station, function, start, count);
    QCOMPARE(HexOf(request.Bytes), frame);
    QCOMPARE(int(request.Threshold), threshold);
    QCOMPARE(int(request.ReplyMode), 1);
}

void TestRequests::addressQuery() {
    const RequestFrame request = BuildAddressQuery();
    QCOMPARE(HexOf(request.Bytes), QStringLiteral("FA 03 00 00 00 01 91 81"));
    // One register makes a reply of 7 bytes, but the threshold is 6, so the receive event can come
    // before the last CRC byte.
    QCOMPARE(int(request.Threshold), 6);
    QCOMPARE(int(request.ReplyMode), 6);
}

// The register is 0A00 + 2 × k. For k 0 and 1 the value is sent in hundredths, for k 2 to 5 as it
// is, and a negative one gets 65536 added: k 1 with -1 gives 65536 - 100 = 65436 = FF 9C.
void TestRequests::parameterWrite_data() {
    QTest::addColumn<int>("k");
    QTest::addColumn<float>("v");
    QTest::addColumn<QString>("frame");

    auto row = [](const char* name, int k, float v, const char* frame) {
        QTest::newRow(name) << k << v << QString::fromLatin1(frame);
    };
    row("k 0, 1.23: 00 7B", 0, 1.23f, "FA 06 0A 00 00 7B DF BA");
    row("k 1, -1: FF 9C", 1, -1.0f, "FA 06 0A 02 FF 9C 7F C0");
    row("k 2, 9600: 25 80", 2, 9600.0f, "FA 06 0A 04 25 80 C5 68");
    row("k 2, 19200: 4B 00", 2, 19200.0f, "FA 06 0A 04 4B 00 E8 A8");
    row("k 2, 2400: 09 60", 2, 2400.0f, "FA 06 0A 04 09 60 D8 20");
    row("k 0, -10: FC 18", 0, -10.0f, "FA 06 0A 00 FC 18 DE 93");
    row("k 0, 10: 03 E8", 0, 10.0f, "FA 06 0A 00 03 E8 9F 27");
    row("k 0, 0.125: 12.5 to even 12", 0, 0.125f, "FA 06 0A 00 00 0C 9F 9C");
    row("k 0, -0.004: 65536 written as 00 00", 0, -0.004f, "FA 06 0A 00 00 00 9F 99");
    row("k 0, -0.01: FF FF", 0, -0.01f, "FA 06 0A 00 FF FF 9E 29");
    // Floats just under 65536 lie 1/256 apart, so 65536 - 123.499 lands on 65412.5 and rounds to
    // the even 65412, FF 84. Double keeps about 65412.501 and would give 65413.
    row("k 1, -1.23499: single precision gives FF 84", 1, -1.23499f, "FA 06 0A 02 FF 84 7F CA");
    row("k 1, -0 is not below 0", 1, -0.0f, "FA 06 0A 02 00 00 3E 59");
    row("k 3, -1 unscaled: FF FF", 3, -1.0f, "FA 06 0A 06 FF FF 7E 28");
    row("k 4, -32768 unscaled: 80 00", 4, -32768.0f, "FA 06 0A 08 80 00 7F 9B");
    row("k 5, 1 unscaled", 5, 1.0f, "FA 06 0A 0A 00 01 7E 5B");
    row("k 3, 1e9 cannot be encoded: 00 00", 3, 1e9f, "FA 06 0A 06 00 00 7F 98");
}

void TestRequests::parameterWrite() {
    QFETCH(int, k);
    QFETCH(float, v);
    QFETCH(QString, frame);

    const RequestFrame request = BuildParameterWrite(k, v);
    QCOMPARE(HexOf(request.Bytes), frame);
    QCOMPARE(int(request.Threshold), 6);
    QCOMPARE(int(request.ReplyMode), 6);
}

void TestRequests::encodeParameter_data() {
    QTest::addColumn<int>("k");
    QTest::addColumn<float>("v");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("n");

    const float inf = std::numeric_limits<float>::infinity();
    auto row = [](const char* name, int k, float v, bool ok, int n = 0) {
        QTest::newRow(name) << k << v << ok << n;
    };
    row("k 1, -1.23499: 65412 in float steps, 65413 in double", 1, -1.23499f, true, 65412);
    row("k 0, 0.125: 12.5 to even 12", 0, 0.125f, true, 12);
    // 2.675f lies a little below 2.675, but the float product comes out as exactly 267.5 and goes
    // to the even 268.
    row("k 0, 2.675: 267.5 in float steps gives 268, double 267", 0, 2.675f, true, 268);
    row("k 0, 9.995: 999.5 in float steps gives 1000, double 999", 0, 9.995f, true, 1000);
    row("k 0, -0.575: float steps give 65478, double 65479", 0, -0.575f, true, 65478);
    row("k 0, -0.004: 65535.6 reaches 65536, written as 0", 0, -0.004f, true, 0);
    row("k 3, 65535", 3, 65535.0f, true, 65535);
    row("k 3, 65535.5 to even 65536, written as 0", 3, 65535.5f, true, 0);
    // A rounded result of 65536 is still accepted and written as 0; 65537 is the first whole
    // number refused.
    row("k 3, 65537 does not fit", 3, 65537.0f, false);
    row("k 3, -65536 gives 0", 3, -65536.0f, true, 0);
    // With 65536 added, -65536 becomes 0 and fits, while -65537 becomes -1 and is refused.
    row("k 3, -65537 does not fit", 3, -65537.0f, false);
    row("k 3, -70000 does not fit", 3, -70000.0f, false);
    row("k 3, 1e9 does not fit", 3, 1e9f, false);
    row("k 2, 1e38 does not fit", 2, 1e38f, false);
    // 1e38 is a valid float, but times 100 it passes the maximum of about 3.4e38 and becomes
    // infinity.
    row("k 0, 1e38 x 100 overflows the float", 0, 1e38f, false);
    row("k 0, -1e38 x 100 overflows the float", 0, -1e38f, false);
    row("k 2, infinity", 2, inf, false);
    // NaN compares false with every number, so a check that only looks for too small or too large
    // would let it through.
    row("k 2, nan", 2, std::numeric_limits<float>::quiet_NaN(), false);
}

void TestRequests::encodeParameter() {
    QFETCH(int, k);
    QFETCH(float, v);
    QFETCH(bool, ok);
    QFETCH(int, n);

    const auto encoded = EncodeParameter(k, v);
    QCOMPARE(encoded.has_value(), ok);
    if (encoded)
        QCOMPARE(int(*encoded), n);
}

void TestRequests::addressChange_data() {
    QTest::addColumn<int>("p");
    QTest::addColumn<int>("t");
    QTest::addColumn<QString>("frame");

    QTest::newRow("1 to 5") << 1 << 5 << QStringLiteral("01 06 0B 00 00 05 4B ED");
    QTest::newRow("250 to 1") << 250 << 1 << QStringLiteral("FA 06 0B 00 00 01 5F A5");
    QTest::newRow("0 to 255") << 0 << 255 << QStringLiteral("00 06 0B 00 00 FF CA 7F");
    QTest::newRow("255 to 0") << 255 << 0 << QStringLiteral("FF 06 0B 00 00 00 9E 30");
    QTest::newRow("present address 300 goes out as 0")
        << 300 << 5 << QStringLiteral("00 06 0B 00 00 05 4A 3C");
}

void TestRequests::addressChange() {
    QFETCH(int, p);
    QFETCH(int, t);
    QFETCH(QString, frame);

    const RequestFrame request = BuildAddressChange(p, t);
    QCOMPARE(HexOf(request.Bytes), frame);
    QCOMPARE(int(request.Threshold), 6);
    // Mode 5 sets this write apart from a parameter write, which shares function 06 and threshold
    // 6 but has mode 6.
    QCOMPARE(int(request.ReplyMode), 5);
}

QTEST_GUILESS_MAIN(TestRequests)
#include "tst_requests.moc"
