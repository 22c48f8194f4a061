// What CheckReply finds in a reply and how it fits the request. Frames with a right CRC were
// completed by an independent Modbus implementation.
#include "codec/replycheck.h"
#include "hexbytes.h"

#include <QTest>

namespace {

// There is no default case, so a compiler that checks enum switches can point out a new
// enumerator.
QString MatchText(ReplyCheck::Match match) {
    switch (match) {
    case ReplyCheck::Match::NotKnown:
        return QStringLiteral("?");
    case ReplyCheck::Match::Same:
        return QStringLiteral("same");
    case ReplyCheck::Match::Other:
        return QStringLiteral("other");
    case ReplyCheck::Match::AnyDevice:
        return QStringLiteral("any");
    }
    return {};
}

QString CrcText(ReplyCheck::Crc crc) {
    switch (crc) {
    case ReplyCheck::Crc::TooShort:
        return QStringLiteral("short");
    case ReplyCheck::Crc::Right:
        return QStringLiteral("right");
    case ReplyCheck::Crc::Wrong:
        return QStringLiteral("wrong");
    }
    return {};
}

// The findings on one line, so a row can state them all: "5/5 crc=right address=same
// function=same exception=02". An absent expected size shows as "?", an exception reply
// without its code as "exception=?".
QString Findings(const ReplyCheck& c) {
    // Bytes received come first, then the size the reply itself calls for: "3/15" is three bytes
    // of a fifteen-byte frame.
    QString text = QString::number(c.size) + QLatin1Char('/') +
                   (c.expectedSize ? QString::number(*c.expectedSize) : QStringLiteral("?"));
    text += QStringLiteral(" crc=") + CrcText(c.crc);
    text += QStringLiteral(" address=") + MatchText(c.addressMatch);
    text += QStringLiteral(" function=") + MatchText(c.functionMatch);
    // Keyed on exception, not on exceptionCode, so a reply cut before its code still shows as an
    // exception.
    if (c.exception) {
        text += QStringLiteral(" exception=") +
                (c.exceptionCode ? HexOf(QByteArray(1, static_cast<char>(*c.exceptionCode)))
                                 : QStringLiteral("?"));
    }
    return text;
}

// Reads five registers from address 0 of device 1. The CRC 85 C9 covers the first six bytes, and
// the closing 00 lies behind it.
constexpr char kPoll[] = "01 03 00 00 00 05 85 C9 00";
// FA is 250, the address for which a reply from any device is accepted. No zero follows the CRC
// here.
constexpr char kAddressQuery[] = "FA 03 00 00 00 01 91 81";

} // namespace

class TestReplyCheck : public QObject {
    Q_OBJECT

private slots:
    void findings_data();
    void findings();
    void repliesBytesAndRequestBytes();
};

void TestReplyCheck::findings_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("findings");

    auto row = [](const char* name, const char* reply, const char* request, const char* findings) {
        QTest::newRow(name) << HexBytes(reply) << HexBytes(request)
                            << QString::fromLatin1(findings);
    };

    // The byte count 0A gives the size: 3 bytes ahead of the data, 10 of data and 2 of CRC make
    // 15.
    row("five registers answer the start-up poll", "01 03 0A 09 C4 17 70 00 C8 FF 38 25 80 EC 48",
        kPoll, "15/15 crc=right address=same function=same");
    row("one register, last CRC byte off by one", "01 03 02 09 C4 BF 88", kPoll,
        "7/7 crc=wrong address=same function=same");
    // The CRC travels low byte first, so the right bytes in the wrong order must fail.
    row("CRC bytes swapped", "01 03 02 09 C4 87 BF", kPoll,
        "7/7 crc=wrong address=same function=same");
    row("device 2 answers a request to device 1", "02 03 02 09 C4 FB 87", kPoll,
        "7/7 crc=right address=other function=same");
    row("function 04 answers a read of 03", "01 04 02 09 C4 BE F3", kPoll,
        "7/7 crc=right address=same function=other");
    // An exception sets the top bit of the function code: 83 without 80 is 03, so the function
    // counts as the same. The frame size is fixed at 5.
    row("exception 02 to a read", "01 83 02 C0 F1", kPoll,
        "5/5 crc=right address=same function=same exception=02");
    row("exception 0B to a read", "01 83 0B 00 F7", kPoll,
        "5/5 crc=right address=same function=same exception=0B");
    row("exception to a write of 06 is not an answer to 03", "01 86 02 C3 A1", kPoll,
        "5/5 crc=right address=same function=other exception=02");
    // The function byte alone is enough for the expected 5, while the code itself has not arrived.
    row("exception cut after its function code", "01 83", kPoll,
        "2/5 crc=short address=same function=same exception=?");
    row("three bytes: no room for a CRC", "01 03 0A", kPoll,
        "3/15 crc=short address=same function=same");
    row("reply cut short of its byte count", "01 03 0A 09 C4 17 70", kPoll,
        "7/15 crc=short address=same function=same");
    // The CRC is checked where the expected size puts it, in the fourth and fifth bytes, and not
    // in the last two bytes received.
    row("exception frame followed by two stray bytes", "01 83 02 C0 F1 00 00", kPoll,
        "7/5 crc=right address=same function=same exception=02");
    row("register frame followed by a stray byte with a wrong CRC", "01 03 02 09 C4 BF 88 01",
        kPoll, "8/7 crc=wrong address=same function=same");
    row("a single byte", "01", kPoll, "1/? crc=short address=same function=?");
    // Function 00 gives no expected size, yet five bytes can hold a CRC, so the result is wrong
    // and not short.
    row("noise", "FF 00 37 A5 5A", kPoll, "5/? crc=wrong address=other function=other");
    row("nothing received", "", kPoll, "0/? crc=short address=? function=?");
    // Size and CRC come from the reply alone; only the two matches need a request.
    row("bytes before any request", "01 03 02 09 C4 BF 87", "",
        "7/7 crc=right address=? function=?");
    row("address query answered by device 5", "05 03 02 00 05 89 87", kAddressQuery,
        "7/7 crc=right address=any function=same");
    row("address query answered under 250 itself", "FA 03 02 00 05 9D 93", kAddressQuery,
        "7/7 crc=right address=same function=same");
    row("parameter write echoed", "FA 06 0A 00 00 7B DF BA", "FA 06 0A 00 00 7B DF BA",
        "8/8 crc=right address=same function=same");
    // A write's receive threshold is 6, so an echo read right then holds address, function,
    // register and value but not the CRC.
    row("parameter write echo read at six bytes", "FA 06 0A 00 00 7B", "FA 06 0A 00 00 7B DF BA",
        "6/8 crc=short address=same function=same");
}

void TestReplyCheck::findings() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, request);
    QFETCH(QString, findings);
    QCOMPARE(Findings(CheckReply(reply, request)), findings);
}

// The values themselves, for the texts that show them.
void TestReplyCheck::repliesBytesAndRequestBytes() {
    // An exception without its CRC: function keeps the top bit (84, not 04), and the code is given
    // although no CRC confirms it.
    const ReplyCheck c = CheckReply(HexBytes("02 84 03"), HexBytes(kPoll));
    QCOMPARE(c.address, std::optional<std::uint8_t>(0x02));
    QCOMPARE(c.function, std::optional<std::uint8_t>(0x84));
    QCOMPARE(c.requestAddress, std::optional<std::uint8_t>(0x01));
    QCOMPARE(c.requestFunction, std::optional<std::uint8_t>(0x03));
    QCOMPARE(c.exceptionCode, std::optional<std::uint8_t>(0x03));
}

QTEST_GUILESS_MAIN(TestReplyCheck)
#include "tst_replycheck.moc"
