/*
 * Checks both halves of a Modbus register read: building the request frame and taking the register
 * values out of the reply. Requests are compared as hex text together with the threshold and reply
 * mode that travel with the frame. Replies are either decoded to unsigned 16-bit values or
 * rejected as a whole, without partial results.
 */
#include "codec/registerread.h"
#include "hexbytes.h"

#include <QTest>

// Needed for the list to be a column type; the macro's argument has no comma, so it passes as one.
Q_DECLARE_METATYPE(QList<std::uint16_t>)

class TestRegisterRead : public QObject {
    Q_OBJECT

private slots:
    void request_data();
    void request();
    void values_data();
    void values();
};

void TestRegisterRead::request_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<int>("threshold");

    // The expected threshold is 5 + 2 * count, the length of a full reply: address, function, byte
    // count, two bytes per register and two of CRC. One register gives 7, five give 15 and 125
    // give 255, the most a byte can hold.
    auto row = [](const char* name, int address, int start, int count, const char* frame,
                  int threshold) {
        QTest::newRow(name) << address << start << count << QString::fromLatin1(frame) << threshold;
    };
    row("01 03 00 00 00 01 84 0A: one register of device 1", 1, 0, 1, "01 03 00 00 00 01 84 0A", 7);
    row("01 03 00 00 00 05 85 C9: the tool's poll without its ninth byte", 1, 0, 5,
        "01 03 00 00 00 05 85 C9", 15);
    row("07 03 00 00 00 05 85 AF: registers 0..4 of device 7", 7, 0, 5, "07 03 00 00 00 05 85 AF",
        15);
    row("F7 03 00 00 00 01 90 9C: the highest unicast address", 247, 0, 1,
        "F7 03 00 00 00 01 90 9C", 7);
    row("FA 03 00 00 00 01 91 81: at 250 it is the tool's address query", 250, 0, 1,
        "FA 03 00 00 00 01 91 81", 7);
    row("01 03 FF FF 00 7D 85 CF: start and count high bytes first", 1, 0xFFFF, 125,
        "01 03 FF FF 00 7D 85 CF", 255);
}

void TestRegisterRead::request() {
    QFETCH(int, address);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, frame);
    QFETCH(int, threshold);

    const RequestFrame request =
        BuildRegisterRead(static_cast<std::uint8_t>(address), static_cast<std::uint16_t>(start),
                          static_cast<std::uint16_t>(count));
    QCOMPARE(HexOf(request.Bytes), frame);
    QCOMPARE(int(request.Threshold), threshold);
    QCOMPARE(int(request.ReplyMode), int(kReplyModeRegisters));
}

void TestRegisterRead::values_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<std::uint16_t>>("values");

    auto row = [](const char* name, const char* hex, bool valid, QList<std::uint16_t> values) {
        QTest::newRow(name) << HexBytes(hex) << valid << values;
    };
    row("one register 00 0A", "01 03 02 00 0A 38 43", true, {10});
    // As a signed number FF9C would be -100; the decoder leaves that choice to its caller.
    row("FF 9C stays 65436: the sign is the reader's business", "01 03 02 FF 9C F9 DD", true,
        {0xFF9C});
    row("five registers", "01 03 0A 09 C4 17 70 FF F6 00 32 25 80 C1 94", true,
        {2500, 6000, 0xFFF6, 50, 9600});
    row("two registers, high byte first", "01 03 04 00 0A 00 0B 9B F6", true, {10, 11});
    // The byte count promises 4 data bytes but only 3 follow, so nothing is returned, not even the
    // complete first register.
    row("cut short of its byte count", "01 03 04 00 0A 00", false, {});
    row("bytes after the CRC", "01 03 02 00 0A 38 43 00", false, {});
    row("odd byte count", "01 03 03 00 0A 00 43 2E", false, {});
    row("exception reply", "01 83 02 C0 F1", false, {});
    // Function code 06 must be rejected even though the next byte, 0A, could pass for a byte
    // count.
    row("write echo", "01 06 0A 00 00 7B CA 31", false, {});
    row("empty", "", false, {});
    // A valid reply with no registers: an empty list, distinct from the missing result of the
    // rejected rows.
    row("byte count 0", "01 03 00 20 F0", true, {});
}

void TestRegisterRead::values() {
    QFETCH(QByteArray, reply);
    QFETCH(bool, valid);
    QFETCH(QList<std::uint16_t>, values);

    const auto decoded = RegisterValues(reply);
    QCOMPARE(decoded.has_value(), valid);
    if (valid)
        QCOMPARE(*decoded, values);
}

QTEST_GUILESS_MAIN(TestRegisterRead)
#include "tst_registerread.moc"
