/*
 * Checks how a reply is decoded according to a mode: mode 1 spreads register values over display
 * rows 0 to 4, modes 5 and 6 take a device address from one byte, and the other modes tried yield
 * only the received text. That text is expected in each case, whatever else can be decoded. The
 * start text and the default locale also shape the rows, so both are table columns.
 */
#include "codec/reply.h"
#include "hexbytes.h"

#include <QLocale>
#include <QTest>

namespace {

// RowTexts as "row=text" entries, so a table row can write them out.
QStringList RowsOf(const DecodedReply& decoded) {
    // The entries keep the iteration order of RowTexts, so the comparison covers the order of the
    // rows as well as their texts.
    QStringList rows;
    for (const auto& [row, text] : decoded.RowTexts)
        rows << QString::number(row) + QLatin1Char('=') + text;
    return rows;
}

// Received text formed by Qt's own hex rendering: one blank before each byte.
QString ExpectedReceivedText(const QByteArray& reply) {
    // HexOf puts blanks only between bytes, so one is added in front. Without the special case an
    // empty reply would give a lone blank.
    return reply.isEmpty() ? QString() : QLatin1Char(' ') + HexOf(reply);
}

// Skipping empty parts makes "" an empty list; a plain split would give a list with one empty
// entry, which could not match a reply without rows.
QStringList Rows(const char* rows) {
    return QString::fromUtf8(rows).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Bytes after the first two of a reply, so that a decoder reading past the end of "01 03"
// finds a byte count there instead of a terminating zero.
constexpr char kLongerBuffer[] = "\x01\x03\x0A\x09\xC4";

// The sensor's answer to the start-up poll: 25.00 C, 60.00 %, +2.00, -2.00, 9600 baud.
constexpr char kFiveRegisters[] = "01 03 0A 09 C4 17 70 00 C8 FF 38 25 80 EC 48";
// Rows 0 to 3 are hundredths: 09C4 is 2500, shown as 25.00, and FF38 is 65336 - 65536 = -200,
// shown as -2.00. Row 4 shows 2580 as the plain integer 9600.
constexpr char kFiveRows[] = "0=25.00 1=60.00 2=2.00 3=-2.00 4=9600";

} // namespace

class TestReply : public QObject {
    Q_OBJECT

private slots:
    // The values are written with the decimal separator of the default locale, so each row starts
    // from C.
    void init() { QLocale::setDefault(QLocale(QStringLiteral("C"))); }
    void cleanupTestCase() { QLocale::setDefault(QLocale(QStringLiteral("C"))); }

    void registers_data();
    void registers();
    void address_data();
    void address();
};

// The expected rows fit an offset of 2 * (floor(start) - 1), with start 0 and unreadable text
// counting as offset 0. Start 2 puts register 0 into row 2, start 3 puts it into row 4, and start
// -1 gives -4, so only register 4 lands, in row 0. Registers outside rows 0 to 4 are dropped.
void TestReply::registers_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("rows");

    auto row = [](const char* name, const char* start, const char* reply, const char* rows,
                  const char* locale = "C") {
        QTest::newRow(name) << QString::fromLatin1(locale) << QString::fromUtf8(start)
                            << HexBytes(reply) << Rows(rows);
    };

    row("five registers with CRC fill rows 0 to 4", "0", kFiveRegisters, kFiveRows);
    // FFFF is replaced by 0 before any sign handling; as a signed value it would be -1 and show as
    // -0.01.
    row("FFFF reads as 0 in every row, not -0.01", "0", "01 03 0A FF FF FF FF FF FF FF FF FF FF",
        "0=0.00 1=0.00 2=0.00 3=0.00 4=0");
    // Row 0 has its own sign limit: 4E20 = 20000 is still positive, but 4E21 is 20001 - 65536 =
    // -45535, shown as -455.35.
    row("temperature 4E20 stays positive", "0", "01 03 02 4E 20", "0=200.00");
    row("temperature 4E21 turns negative", "0", "01 03 02 4E 21", "0=-455.35");
    // Rows 1 to 3 turn negative only above 8000: 32768 shows as 327.68, and 8001 is 32769 - 65536
    // = -32767, shown as -327.67.
    row("humidity 8000 stays positive", "0", "01 03 04 00 00 80 00", "0=0.00 1=327.68");
    row("humidity 8001 turns negative", "0", "01 03 04 00 00 80 01", "0=0.00 1=-327.67");
    row("offsets: 8000 positive, 8001 negative", "2", "01 03 04 80 00 80 01", "2=327.68 3=-327.67");
    row("temperature 7FFF negative under its own threshold", "0", "01 03 02 7F FF", "0=-327.69");
    row("baud rate never negative", "3", "01 03 02 FF FE", "4=65534");
    row("start 1 behaves as start 0", "1", kFiveRegisters, kFiveRows);
    // The format belongs to the row, not to the register: the third value, 00C8, would be 2.00 in
    // row 2 but is the plain 200 in row 4.
    row("start 2: first three registers into rows 2 to 4", "2", kFiveRegisters,
        "2=25.00 3=60.00 4=200");
    row("start 3: first register into row 4", "3", kFiveRegisters, "4=2500");
    row("start 4: no row", "4", kFiveRegisters, "");
    row("start -1: fifth register into row 0", "-1", kFiveRegisters, "0=96.00");
    row("start 2.9 floors to 2", "2.9", kFiveRegisters, "2=25.00 3=60.00 4=200");
    row("start -0.5 floors to -1", "-0.5", kFiveRegisters, "0=96.00");
    row("start that is no number: offset 0", "abc", kFiveRegisters, kFiveRows);
    row("empty start: offset 0", "", kFiveRegisters, kFiveRows);
    // Huge starts must be dealt with before they become an integer row index, in both directions.
    row("start 1e300: no row, no overflow", "1e300", kFiveRegisters, "");
    row("start -1e300: no row, no overflow", "-1e300", kFiveRegisters, "");
    row("eight registers claimed: rows 0 to 4 only", "0",
        "01 03 10 09 C4 17 70 00 C8 FF 38 25 80 00 01 00 02 00 03", kFiveRows);
    row("byte count 0: nothing", "0", "01 03 00 09 C4", "");
    // One byte is half a register, so the count rounds down to none.
    row("byte count 1: nothing", "0", "01 03 01 09 C4", "");
    row("byte count 11: five registers", "0", kFiveRegisters, kFiveRows);
    // The count of 255 claims far more than the two data bytes present. Registers without bytes
    // repeat the last value read, and the rows still end at 4.
    row("byte count 255 on a short reply: rows 0 to 4", "0", "01 03 FF 00 05",
        "0=0.05 1=0.05 2=0.05 3=0.05 4=5");
    row("one register of ten present: it repeats", "0", "01 03 0A 25 80",
        "0=96.00 1=96.00 2=96.00 3=96.00 4=9600");
    // A missing byte keeps its former value: after 1234 only the high byte 56 arrives, so the low
    // byte stays 34, and 5634 = 22068 repeats to the last row.
    row("lone high byte takes the low byte before", "0", "01 03 0A 12 34 56",
        "0=46.60 1=220.68 2=220.68 3=220.68 4=22068");
    row("first register without bytes reads 0", "0", "01 03 0A", "0=0.00 1=0.00 2=0.00 3=0.00 4=0");
    // With nothing read before, the missing low byte is 0: 1200 is 4608, shown as 46.08, and the
    // second register repeats it.
    row("first register with only its high byte", "0", "01 03 04 12", "0=46.08 1=46.08");
    row("repeated FFFF still reads as 0", "0", "01 03 06 FF FF", "0=0.00 1=0.00 2=0.00");
    row("two bytes, no byte count: nothing", "0", "01 03", "");
    // fromRawData does not copy, so the bytes behind the first two really lie in memory there. The
    // array has static storage and outlives the row.
    QTest::newRow("two bytes of a longer buffer: nothing read past the end")
        << QStringLiteral("C") << QStringLiteral("0") << QByteArray::fromRawData(kLongerBuffer, 2)
        << QStringList{};
    row("empty reply: nothing", "0", "", "");
    row("de: comma in the values", "0", kFiveRegisters, "0=25,00 1=60,00 2=2,00 3=-2,00 4=9600",
        "de_DE");
    // The start text is read by the rules of the same locale: 2,9 is a number in de_DE, while 2.9
    // in the next row is not and falls back to offset 0.
    row("de: start 2,9 floors to 2", "2,9", kFiveRegisters, "2=25,00 3=60,00 4=200", "de_DE");
    row("de: start 2.9 is no number, offset 0", "2.9", kFiveRegisters,
        "0=25,00 1=60,00 2=2,00 3=-2,00 4=9600", "de_DE");
}

void TestReply::registers() {
    QFETCH(QString, locale);
    QFETCH(QString, start);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, rows);
    QLocale::setDefault(QLocale(locale));

    // Mode 1 is fixed here. It must fill rows only, so the address has to stay unset even though
    // the reply begins with one.
    const DecodedReply decoded = DecodeReply(reply, 1, start);
    QCOMPARE(decoded.ReceivedText, ExpectedReceivedText(reply));
    QCOMPARE(RowsOf(decoded), rows);
    QVERIFY(!decoded.AddressText.has_value());
}

void TestReply::address_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("hasAddress");
    QTest::addColumn<QString>("address");

    // A null address means that none is expected, which is not the same as an empty or zero one.
    // The text column still needs a string, so it gets "".
    auto row = [](const char* name, int mode, const char* reply, const char* address) {
        QTest::newRow(name) << mode << HexBytes(reply) << (address != nullptr)
                            << QString::fromLatin1(address ? address : "");
    };
    row("mode 6: byte 0 of the read reply", 6, "05 03 02 00 05 89 87", "5");
    row("mode 6: a lone byte is enough", 6, "FA", "250");
    // Only byte 0 counts in mode 6: the function code 83 of an exception reply does not stop FA
    // from being read as 250.
    row("mode 6: exception reply still gives byte 0", 6, "FA 83 02 C0 F1", "250");
    // Address 0 is a result like any other and must be told apart from no address.
    row("mode 6: zero", 6, "00 06 0A 00", "0");
    row("mode 6: empty reply", 6, "", nullptr);
    row("mode 5: byte 3", 5, "01 06 0B C8 00 05", "200");
    // Byte 3 is the fourth byte, so four bytes are the least that mode 5 can use; the row after
    // this has three and gives none.
    row("mode 5: exactly four bytes", 5, "01 06 0B 07", "7");
    row("mode 5: three bytes are too few", 5, "01 06 0B", nullptr);
    row("mode 5: empty reply", 5, "", nullptr);
    row("mode 0: received text only", 0, kFiveRegisters, nullptr);
    row("mode 2: nothing decoded", 2, kFiveRegisters, nullptr);
    row("mode -1: nothing decoded", -1, kFiveRegisters, nullptr);
    row("mode 32767: nothing decoded", 32767, kFiveRegisters, nullptr);
}

// No mode in this table may fill rows, not even those given the five-register reply. The address
// is compared only where one is expected, after has_value() has been checked.
void TestReply::address() {
    QFETCH(int, mode);
    QFETCH(QByteArray, reply);
    QFETCH(bool, hasAddress);
    QFETCH(QString, address);

    const DecodedReply decoded =
        DecodeReply(reply, static_cast<std::int16_t>(mode), QStringLiteral("0"));
    QCOMPARE(decoded.ReceivedText, ExpectedReceivedText(reply));
    QVERIFY(decoded.RowTexts.isEmpty());
    QCOMPARE(decoded.AddressText.has_value(), hasAddress);
    if (hasAddress)
        QCOMPARE(*decoded.AddressText, address);
}

QTEST_GUILESS_MAIN(TestReply)
#include "tst_reply.moc"
