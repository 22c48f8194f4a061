// Parameter writes and the device-address tools through the real window over a fake serial
// control: every check and message in order, and the exact bytes that reach the port.
// Expected frames come from an independent Modbus implementation.
#include "tests/handlers/windowfixture.h"
#include "window/addresstools.h"
#include "window/parameterwriting.h"

#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Tests compare these texts character for character, closing punctuation included: this one ends
// in a full-width mark, the next three in an ASCII one.
const QString kNotANumber = u"你输入的值有误，请输入0-9的数据，不能含字母！"_s;
const QString kOffsetRange = u"你输入的值有误，正确的值范围为-10到10!"_s;
const QString kBaudRates = u"你输入的值有误，正确的值范围为2400,4800,9600或19200!"_s;
const QString kRegisterRange = u"你输入的值超出范围，无法写入16位寄存器!"_s;
const QString kPresentMalformed = u"你输入的原设备地址格式有误!"_s;
const QString kTargetMalformed = u"你输入的目标设备地址格式有误!"_s;
// Differs from kTargetAbove250 only by the missing mark at the end, and that mark is how the
// address rows tell which of the two range checks refused the input.
const QString kAddressZero = u"请指定正确的设备地址，正确值范围为1-250"_s;
const QString kTargetAbove250 = u"请指定正确的设备地址，正确值范围为1-250!"_s;

// The log is compared as a whole list, so a reordered, extra or missing access to the control
// fails the test. RThreshold drops to 0 before it becomes 6, and Output comes last, so the new
// threshold is already set when the bytes go out. The frame is logged without the trailing blank
// that txtCommand shows.
QStringList RequestLog(const QString& frame) {
    return {u"InBufferCount=0"_s, u"InputLen=0"_s,   u"InputMode=1"_s,
            u"RThreshold=0"_s,    u"RThreshold=6"_s, u"Output="_s + frame};
}

// Leaves a previous request and reply on display, so a refused input can be seen to keep them.
void showPreviousExchange(WindowFixture& w) {
    w.f.txtCommand->setPlainText(u"01 03 00 00 00 05 85 C9 00 "_s);
    w.f.txtState->setPlainText(u" 01 03"_s);
    // Neither 5 nor 6, the modes that accepted requests leave behind, so a refused input that
    // changed the mode would show.
    w.f.ReplyMode = 1;
    w.f.ImgYellow->raise();
    // Cleared last, so that the log holds just what the handler under test does and nothing from
    // loading the window.
    w.port.log.clear();
}

} // namespace

// Each test builds its own WindowFixture, so no window or port state passes from row to row. An
// accepted input is judged by the port log, both text boxes, ReplyMode and the front image; a
// refused one by its single message and by the exchange from showPreviousExchange staying as it
// was.
class TestRequestHandlers : public QObject {
    Q_OBJECT

private slots:
    // The default locale belongs to the whole process. Without this reset the de_DE row would leak
    // into later tests, where "1,5" has to be refused.
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    void parameterWriteSends_data();
    void parameterWriteSends();
    void parameterWriteRefuses_data();
    void parameterWriteRefuses();
    void parameterWriteOnClosedPortShowsRequestOnly();
    void failedOutputShowsNotConnected();

    void addressReadIsAlwaysTheSameRequest();
    void addressReadOnClosedPort();
    void addressChange_data();
    void addressChange();
};

// Frames read FA 06, the register, the value, then the CRC. The register is 0A 00 plus 2k, so k =
// 2 gives 0A 04 and k = 5 gives 0A 0A. Rows 0 and 1 send the value times 100, the others send it
// unscaled.
void TestRequestHandlers::parameterWriteSends_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("frame");

    // 1.23 times 100 is 123, hex 7B.
    QTest::newRow("temperature offset 1.23") << "C" << 0 << "1.23"
                                             << "FA 06 0A 00 00 7B DF BA";
    // -1 times 100 is -100, sent as two's complement: 65536 - 100 = 65436, hex FF 9C.
    QTest::newRow("humidity offset -1") << "C" << 1 << "-1"
                                        << "FA 06 0A 02 FF 9C 7F C0";
    QTest::newRow("baud 9600") << "C" << 2 << "9600"
                               << "FA 06 0A 04 25 80 C5 68";
    QTest::newRow("offset 10, upper bound") << "C" << 0 << "10"
                                            << "FA 06 0A 00 03 E8 9F 27";
    QTest::newRow("offset -10, lower bound") << "C" << 0 << "-10"
                                             << "FA 06 0A 00 FC 18 DE 93";
    // Floats near 10 lie about 0.00000095 apart, so this text becomes exactly 10, passes the upper
    // bound and goes out as 1000, hex 03 E8. Compared as a double it would be out of range.
    QTest::newRow("10.00000001 is 10 in single precision") << "C" << 0 << "10.00000001"
                                                           << "FA 06 0A 00 03 E8 9F 27";
    // Floats just above 0.125 are 2^-26 apart, and this text lies a hair above the midpoint to the
    // next one. Read straight to a float it rounds up, and 100 times that is just over 12.5,
    // giving 13, hex 0D. Read as a double first, the last digit is lost, the tie falls back to
    // 0.125 and the product is exactly 12.5.
    QTest::newRow("0.125000007450580596923828126 is above 0.125 as a float")
        << "C" << 0 << "0.125000007450580596923828126"
        << "FA 06 0A 00 00 0D 5E 5C";
    // Rounding -123.499 directly would give -123, hex FF 85. The expected word matches 65536 -
    // 123.499 in single precision: floats there are 1/256 apart, so 65412.501 becomes 65412.5, and
    // the tie goes to the even 65412, hex FF 84.
    QTest::newRow("-1.23499 in float steps is FF 84") << "C" << 1 << "-1.23499"
                                                      << "FA 06 0A 02 FF 84 7F CA";
    // -0.004 times 100 is -0.4, which must end as 00 00 and not as FF FF.
    QTest::newRow("-0.004 rounds to 00 00") << "C" << 1 << "-0.004"
                                            << "FA 06 0A 02 00 00 3E 59";
    QTest::newRow("baud 2.4e3 is 2400") << "C" << 2 << "2.4e3"
                                        << "FA 06 0A 04 09 60 D8 20";
    QTest::newRow("blanks and plus sign") << "C" << 0 << " +1.5 "
                                          << "FA 06 0A 00 00 96 1F F7";
    // Same frame as 1.5 in the row above: the decimal sign follows the default locale.
    QTest::newRow("comma locale 1,5") << "de_DE" << 0 << "1,5"
                                      << "FA 06 0A 00 00 96 1F F7";
    QTest::newRow("hidden row 3, unscaled 4000") << "C" << 3 << "4000"
                                                 << "FA 06 0A 06 0F A0 7A 10";
    // The unscaled rows take signed and unsigned readings of the register alike: -1 here and 65535
    // in the next row both go out as FF FF.
    QTest::newRow("hidden row 3, -1 as two's complement") << "C" << 3 << "-1"
                                                          << "FA 06 0A 06 FF FF 7E 28";
    QTest::newRow("hidden row 4, 65535") << "C" << 4 << "65535"
                                         << "FA 06 0A 08 FF FF 1F EB";
    QTest::newRow("hidden row 5, 32768") << "C" << 5 << "32768"
                                         << "FA 06 0A 0A 80 00 DE 5B";
    QTest::newRow("hidden row 5, 0") << "C" << 5 << "0"
                                     << "FA 06 0A 0A 00 00 BF 9B";
}

void TestRequestHandlers::parameterWriteSends() {
    QFETCH(QString, locale);
    QFETCH(int, k);
    QFETCH(QString, text);
    QFETCH(QString, frame);

    QLocale::setDefault(QLocale(locale));
    WindowFixture w;
    w.loadWithPortOpen();
    showPreviousExchange(w);
    const QString station = w.f.txtStationID->text();
    // The value boxes run two ahead of the buttons: cmdSet[0] sends txtValue[2].
    w.f.txtValue[static_cast<std::size_t>(k + 2)]->setText(text);

    if (k < 3)
        QTest::mouseClick(w.f.cmdSet[static_cast<std::size_t>(k)], Qt::LeftButton);
    else
        cmdSet_Click(w.f, k); // the hidden rows' buttons cannot be clicked

    QVERIFY(w.messages.isEmpty());
    QCOMPARE(w.port.log, RequestLog(frame));
    QCOMPARE(w.f.txtCommand->toPlainText(), frame + u" "_s);
    QCOMPARE(w.f.txtState->toPlainText(), QString());
    QCOMPARE(w.f.ReplyMode, 6);
    QCOMPARE(w.frontImage(), u"imgConnected"_s);
    QCOMPARE(w.f.txtStationID->text(), station); // goes to 250 whatever the poll address
}

void TestRequestHandlers::parameterWriteRefuses_data() {
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << 0 << "" << kNotANumber;
    QTest::newRow("abc") << 0 << "abc" << kNotANumber;
    QTest::newRow("12a") << 1 << "12a" << kNotANumber;
    QTest::newRow("inf") << 0 << "inf" << kNotANumber;
    QTest::newRow("nan") << 1 << "nan" << kNotANumber;
    // Beyond the largest double, so it counts as no number at all. 1e39 further down is a valid
    // double that is too big for a float, and gets the range message instead.
    QTest::newRow("1e400 is no double") << 0 << "1e400" << kNotANumber;
    QTest::newRow("comma in a point locale") << 0 << "1,5" << kNotANumber;
    // Full-width and Arabic-Indic digits are decimal digits in Unicode too, so a check that merely
    // asks for digit characters would let these two rows through.
    QTest::newRow("full-width digits") << 0 << u"１"_s << kNotANumber;
    QTest::newRow("Arabic-Indic digit") << 2 << u"٣"_s << kNotANumber;
    // 0x2580 is 9600, an allowed rate, so it is the notation that gets refused here, not the
    // value.
    QTest::newRow("hex") << 2 << "0x2580" << kNotANumber;
    QTest::newRow("hidden row, empty") << 4 << "" << kNotANumber;
    QTest::newRow("10.01") << 0 << "10.01" << kOffsetRange;
    QTest::newRow("-10.01") << 1 << "-10.01" << kOffsetRange;
    // The counterpart of 10.00000001 in the accepted rows: just past the midpoint between 10 and
    // the next float, it rounds up and exceeds the bound.
    QTest::newRow("10.000000476837158203125000001 is above 10 as a float")
        << 0 << "10.000000476837158203125000001" << kOffsetRange;
    QTest::newRow("1e39 beyond single range, offset") << 0 << "1e39" << kOffsetRange;
    QTest::newRow("-1e39 beyond single range, offset") << 1 << "-1e39" << kOffsetRange;
    QTest::newRow("1200") << 2 << "1200" << kBaudRates;
    QTest::newRow("2400.5") << 2 << "2400.5" << kBaudRates;
    QTest::newRow("-9600") << 2 << "-9600" << kBaudRates;
    // Floats near 2400 are 2^-12 apart. This text is just over half a step above 2400, so it
    // rounds to the next float and no longer equals the rate.
    QTest::newRow("2400.00012207031250000001 is not 2400 as a float")
        << 2 << "2400.00012207031250000001" << kBaudRates;
    QTest::newRow("1e39 beyond single range, baud") << 2 << "1e39" << kBaudRates;
    QTest::newRow("hidden row, 70000 does not fit") << 3 << "70000" << kRegisterRange;
    QTest::newRow("hidden row, -70000 does not fit") << 4 << "-70000" << kRegisterRange;
    QTest::newRow("hidden row, 1e39") << 5 << "1e39" << kRegisterRange;
}

void TestRequestHandlers::parameterWriteRefuses() {
    QFETCH(int, k);
    QFETCH(QString, text);
    QFETCH(QString, message);

    WindowFixture w;
    w.loadWithPortOpen();
    showPreviousExchange(w);
    w.f.txtValue[static_cast<std::size_t>(k + 2)]->setText(text);

    // Called directly for every row, since k from 3 up has no button that can be clicked.
    cmdSet_Click(w.f, k);

    QCOMPARE(w.messageTexts(), QStringList{message});
    QCOMPARE(w.messages.first().kind, MessageKind::Notice);
    // An empty log means the input is checked before the control is touched at all, not merely
    // before bytes are written.
    QCOMPARE(w.port.log, QStringList{});
    QCOMPARE(w.f.txtCommand->toPlainText(), u"01 03 00 00 00 05 85 C9 00 "_s);
    QCOMPARE(w.f.txtState->toPlainText(), u" 01 03"_s);
    QCOMPARE(w.f.ReplyMode, 1);
    QCOMPARE(w.frontImage(), u"ImgYellow"_s);
}

// A closed port does not stop the request from being built and displayed: the reply box is emptied
// and ReplyMode changes as for a sent one. Just the bytes and the connected image are missing, and
// no message appears.
void TestRequestHandlers::parameterWriteOnClosedPortShowsRequestOnly() {
    WindowFixture w;
    w.loadWithPortOpen();
    showPreviousExchange(w);
    w.port.open = false;
    w.f.txtValue[4]->setText(u"9600"_s);

    QTest::mouseClick(w.f.cmdSet[2], Qt::LeftButton);

    QVERIFY(w.messages.isEmpty());
    QVERIFY(w.port.written.isEmpty());
    QCOMPARE(w.f.txtCommand->toPlainText(), u"FA 06 0A 04 25 80 C5 68 "_s);
    QCOMPARE(w.f.txtState->toPlainText(), QString());
    QCOMPARE(w.f.ReplyMode, 6);
    QCOMPARE(w.frontImage(), u"imgNotConnected"_s);
}

void TestRequestHandlers::failedOutputShowsNotConnected() {
    WindowFixture w;
    w.loadWithPortOpen();
    // The port stays open here; it is the assignment to Output that fails, and the handler has to
    // turn that into the image without a message.
    w.port.failing = {u"Output"_s};
    w.f.txtValue[2]->setText(u"1"_s);

    QTest::mouseClick(w.f.cmdSet[0], Qt::LeftButton);
    QCOMPARE(w.frontImage(), u"imgNotConnected"_s);

    QTest::mouseClick(w.f.cmdReadAdd, Qt::LeftButton);
    QCOMPARE(w.frontImage(), u"imgNotConnected"_s);
    QVERIFY(w.messages.isEmpty());
    // The image was already imgNotConnected after the first click, so this text is what shows that
    // the second handler ran and displayed its request despite the failure.
    QCOMPARE(w.f.txtCommand->toPlainText(), u"FA 03 00 00 00 01 91 81 "_s);
}

void TestRequestHandlers::addressReadIsAlwaysTheSameRequest() {
    WindowFixture w;
    w.loadWithPortOpen();
    showPreviousExchange(w);
    // Neither the poll address nor the address boxes may influence the query, so both get values
    // that would be refused if they were read.
    w.f.txtStationID->setText(u"junk"_s);
    w.f.txtSetID[0]->setText(u"300"_s);

    for (int i = 0; i < 2; ++i) {
        // Emptied on each pass, so the second click must produce the full sequence again, whatever
        // the first left behind.
        w.port.log.clear();
        QTest::mouseClick(w.f.cmdReadAdd, Qt::LeftButton);
        QCOMPARE(w.port.log, RequestLog(u"FA 03 00 00 00 01 91 81"_s));
    }
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(w.f.txtCommand->toPlainText(), u"FA 03 00 00 00 01 91 81 "_s);
    QCOMPARE(w.f.txtState->toPlainText(), QString());
    QCOMPARE(w.f.ReplyMode, 6);
    QCOMPARE(w.frontImage(), u"imgConnected"_s);
}

void TestRequestHandlers::addressReadOnClosedPort() {
    WindowFixture w;
    w.loadWithPortOpen();
    showPreviousExchange(w);
    w.port.open = false;
    // Set by hand so that the last check can show that a query on a closed port does not turn it
    // on.
    w.f.LinkReady = false;

    QTest::mouseClick(w.f.cmdReadAdd, Qt::LeftButton);

    QVERIFY(w.messages.isEmpty());
    QVERIFY(w.port.written.isEmpty());
    QCOMPARE(w.f.txtCommand->toPlainText(), u"FA 03 00 00 00 01 91 81 "_s);
    QCOMPARE(w.f.txtState->toPlainText(), QString());
    QCOMPARE(w.frontImage(), u"imgNotConnected"_s);
    QVERIFY(!w.f.LinkReady);
}

// An empty message marks a row whose frame must be sent; refused rows leave the frame empty.
// Frames read present address, 06, 0B 00, target as a 16-bit value, CRC: 1 to 5 gives 01 06 0B 00
// 00 05. The refusals fix the order of checks: present format, target format, zero or unusable
// address, target above 250.
void TestRequestHandlers::addressChange_data() {
    QTest::addColumn<QString>("present");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("message"); // empty: sent
    QTest::addColumn<QString>("frame");

    QTest::newRow("1 to 5") << "1"
                            << "5"
                            << ""
                            << "01 06 0B 00 00 05 4B ED";
    QTest::newRow("present 1.7 goes out as 1") << "1.7"
                                               << "5"
                                               << ""
                                               << "01 06 0B 00 00 05 4B ED";
    // The fraction is dropped before the limit is tested; comparing 250.9 itself with 250 would
    // refuse it.
    QTest::newRow("target 250.9 goes out as 250") << "1"
                                                  << "250.9"
                                                  << ""
                                                  << "01 06 0B 00 00 FA 0B AD";
    // The limit of 250 holds for the target alone. The present address may be anything from 1 that
    // fits a byte, so 255 goes out as FF.
    QTest::newRow("present 255 passes") << "255"
                                        << "1"
                                        << ""
                                        << "FF 06 0B 00 00 01 5F F0";
    QTest::newRow("present 251 passes") << "251"
                                        << "1"
                                        << ""
                                        << "FB 06 0B 00 00 01 5E 74";
    QTest::newRow("both malformed: present first") << "x"
                                                   << "y" << kPresentMalformed << "";
    QTest::newRow("present empty") << ""
                                   << "5" << kPresentMalformed << "";
    QTest::newRow("target empty") << "1"
                                  << "" << kTargetMalformed << "";
    QTest::newRow("target nan") << "1"
                                << "nan" << kTargetMalformed << "";
    QTest::newRow("present 0") << "0"
                               << "5" << kAddressZero << "";
    QTest::newRow("present 0.5 is 0") << "0.5"
                                      << "5" << kAddressZero << "";
    QTest::newRow("target 0") << "1"
                              << "0" << kAddressZero << "";
    QTest::newRow("present 0, target 300: zero test first") << "0"
                                                            << "300" << kAddressZero << "";
    QTest::newRow("target 251") << "1"
                                << "251" << kTargetAbove250 << "";
    // A finite double, so its format is fine and the upper limit refuses it, unlike nan above.
    QTest::newRow("target 1e300") << "1"
                                  << "1e300" << kTargetAbove250 << "";
    // The low byte of 256 is 0, so cutting the value to a byte unchecked would address the frame
    // to 0.
    QTest::newRow("present 256 does not fit a byte") << "256"
                                                     << "5" << kAddressZero << "";
    QTest::newRow("present -1") << "-1"
                                << "5" << kAddressZero << "";
    QTest::newRow("present -0.5 floors to -1") << "-0.5"
                                               << "5" << kAddressZero << "";
    QTest::newRow("target -3") << "1"
                               << "-3" << kAddressZero << "";
}

void TestRequestHandlers::addressChange() {
    QFETCH(QString, present);
    QFETCH(QString, target);
    QFETCH(QString, message);
    QFETCH(QString, frame);

    WindowFixture w;
    w.loadWithPortOpen();
    showPreviousExchange(w);
    w.f.txtSetID[0]->setText(present);
    w.f.txtSetID[1]->setText(target);

    cmdChangeID_Click(w.f); // the button is hidden in the window

    if (message.isEmpty()) {
        QVERIFY(w.messages.isEmpty());
        QCOMPARE(w.port.log, RequestLog(frame));
        QCOMPARE(w.f.txtCommand->toPlainText(), frame + u" "_s);
        QCOMPARE(w.f.txtState->toPlainText(), QString());
        // An address change leaves 5, where parameter writes and the address query leave 6,
        // although RequestLog expects the same threshold of 6 for all three.
        QCOMPARE(w.f.ReplyMode, 5);
        QCOMPARE(w.frontImage(), u"imgConnected"_s);
    } else {
        QCOMPARE(w.messageTexts(), QStringList{message});
        QCOMPARE(w.port.log, QStringList{});
        QCOMPARE(w.f.txtCommand->toPlainText(), u"01 03 00 00 00 05 85 C9 00 "_s);
        QCOMPARE(w.f.txtState->toPlainText(), u" 01 03"_s);
        QCOMPARE(w.f.ReplyMode, 1);
        QCOMPARE(w.frontImage(), u"ImgYellow"_s);
    }
}

// Supplies the main function with the application object that widgets need. The moc include after
// it is required because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestRequestHandlers)
#include "tst_requesthandlers.moc"
