/*
 * Checks the Modbus CRC-16 over the leading bytes of a sequence, and the hex texts that show
 * single bytes and whole frames. The table-driven tests are paired with a _data function whose
 * rows supply inputs and expected results, and Qt Test runs the test once per row. HexBytes turns
 * the readable hex of the tables into bytes, while HexOf supplies a second rendering, made by Qt,
 * to compare against.
 */
#include "codec/crc16.h"
#include "codec/hextext.h"
#include "hexbytes.h"

#include <QTest>

class TestCrc16HexText : public QObject {
    Q_OBJECT

private slots:
    void crc_data();
    void crc();
    void formatHex_data();
    void formatHex();
    void formatHexEveryByte();
    void frameTexts_data();
    void frameTexts();
};

// j is the index of the last byte covered, not a length: nine bytes need j 8, six bytes need j 5.
void TestCrc16HexText::crc_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("j");
    QTest::addColumn<int>("hiByte");
    QTest::addColumn<int>("loByte");

    // CRC-16/MODBUS check value 4B37: the low-order byte 37 goes in HiByte.
    QTest::newRow("ASCII 123456789 gives 4B37") << QByteArray("123456789") << 8 << 0x37 << 0x4B;
    // The expected pair stands in frame order, HiByte 91 and then LoByte 81, just as the same
    // query ends in frameTexts_data.
    QTest::newRow("address query head FA 03 00 00 00 01")
        << HexBytes("FA 03 00 00 00 01") << 5 << 0x91 << 0x81;
    QTest::newRow("start-up poll head 01 03 00 00 00 05")
        << HexBytes("01 03 00 00 00 05") << 5 << 0x85 << 0xC9;
    QTest::newRow("single byte 00") << HexBytes("00") << 0 << 0xBF << 0x40;
    QTest::newRow("single byte FF") << HexBytes("FF") << 0 << 0xFF << 0x00;
    QTest::newRow("six bytes 00") << HexBytes("00 00 00 00 00 00") << 5 << 0x00 << 0x1B;
    QTest::newRow("six bytes FF") << HexBytes("FF FF FF FF FF FF") << 5 << 0x01 << 0x94;
    QTest::newRow("bytes after j are left out")
        << HexBytes("01 03 00 00 00 05 99 99") << 5 << 0x85 << 0xC9;
    // With j 7 the two bytes 99 count as well, so the result differs from the row before.
    QTest::newRow("the same eight bytes with j 7")
        << HexBytes("01 03 00 00 00 05 99 99") << 7 << 0x08 << 0xFC;
    QTest::newRow("ASCII 123456 with j 5 of 9") << QByteArray("123456789") << 5 << 0xE4 << 0x32;
    // Index 40 acts like index 5 here, giving the same pair as the start-up poll row.
    QTest::newRow("j past the end stops at the last byte")
        << HexBytes("01 03 00 00 00 05") << 40 << 0x85 << 0xC9;
}

void TestCrc16HexText::crc() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, j);
    QFETCH(int, hiByte);
    QFETCH(int, loByte);

    const CrcBytes crc = Crc16(bytes, j);
    // QCOMPARE wants both sides of one type, hence the casts to the int of the columns.
    QCOMPARE(int(crc.HiByte), hiByte);
    QCOMPARE(int(crc.LoByte), loByte);
}

void TestCrc16HexText::formatHex_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("text");

    QTest::newRow("0 keeps its leading zero") << 0 << QStringLiteral("00");
    QTest::newRow("10 is 0A, not A") << 10 << QStringLiteral("0A");
    QTest::newRow("15 is 0F, not F") << 15 << QStringLiteral("0F");
    QTest::newRow("16") << 16 << QStringLiteral("10");
    QTest::newRow("250 in upper case") << 250 << QStringLiteral("FA");
    QTest::newRow("255") << 255 << QStringLiteral("FF");
}

void TestCrc16HexText::formatHex() {
    QFETCH(int, byte);
    QFETCH(QString, text);
    QCOMPARE(FormatHex(static_cast<std::uint8_t>(byte)), text);
}

void TestCrc16HexText::formatHexEveryByte() {
    // The counter is an int: an eight-bit one would wrap from 255 to 0 and the loop would not end.
    for (int byte = 0; byte <= 255; ++byte) {
        const QByteArray one(1, static_cast<char>(byte));
        QCOMPARE(FormatHex(static_cast<std::uint8_t>(byte)), HexOf(one));
    }
}

void TestCrc16HexText::frameTexts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sentText");
    QTest::addColumn<QString>("receivedText");

    QTest::newRow("address query: 24 characters, blank after / before each byte")
        << HexBytes("FA 03 00 00 00 01 91 81") << QStringLiteral("FA 03 00 00 00 01 91 81 ")
        << QStringLiteral(" FA 03 00 00 00 01 91 81");
    QTest::newRow("nine-byte poll: 27 characters")
        << HexBytes("01 03 00 00 00 05 85 C9 00") << QStringLiteral("01 03 00 00 00 05 85 C9 00 ")
        << QStringLiteral(" 01 03 00 00 00 05 85 C9 00");
    QTest::newRow("one byte 0A") << HexBytes("0A") << QStringLiteral("0A ")
                                 << QStringLiteral(" 0A");
    QTest::newRow("empty sequence gives empty texts") << QByteArray() << QString() << QString();
}

void TestCrc16HexText::frameTexts() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sentText);
    QFETCH(QString, receivedText);

    QCOMPARE(FormatSentText(bytes), sentText);
    QCOMPARE(FormatReceivedText(bytes), receivedText);
    // Two digits and one blank per byte: 8 bytes give 24 characters, 9 give 27 and none give 0.
    QCOMPARE(FormatSentText(bytes).size(), 3 * bytes.size());
}

QTEST_GUILESS_MAIN(TestCrc16HexText)
#include "tst_crc16hextext.moc"
