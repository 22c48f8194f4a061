/*
 * Checks how typed text becomes a number under the current default locale, how numbers are
 * narrowed to bounded integers or a float, and how a count of hundredths is written as text. The
 * functions under test take no locale, so the tests choose one by changing the process-wide
 * default, which init() puts back to C before each row. Tables cover the accepted and refused
 * forms, one test walks through the locales Qt knows, and a last one feeds written text back into
 * the parser to prove that both directions agree.
 */
#include "codec/numbers.h"

#include <QLocale>
#include <QTest>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

using Status = SingleValueResult::Status;

// Changes state shared by the whole process, so the setting outlives the calling test until init()
// or cleanupTestCase() replaces it.
void UseLocale(const QString& name) {
    QLocale::setDefault(QLocale(name));
}

enum Kind { Byte, Integer, Long };

// Brings the three conversions to one result type so that a single table can drive them. An empty
// result stays empty, and qint64 is wide enough for the limits of each kind, such as -2147483648
// for Long.
std::optional<qint64> Convert(Kind kind, double number) {
    switch (kind) {
    case Byte:
        if (const auto v = ByteValue(number))
            return *v;
        return std::nullopt;
    case Integer:
        if (const auto v = IntegerValue(number))
            return *v;
        return std::nullopt;
    case Long:
        if (const auto v = LongValue(number))
            return *v;
        return std::nullopt;
    }
    // Reached only by a value outside the three enumerators; it gives the function a result on
    // that path too.
    return std::nullopt;
}

} // namespace

// Lets Kind and Status serve as column types in addColumn and QFETCH. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Status)

class TestNumbers : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row, so a row that chose de_DE can't leak its locale
    // into the next one. Tests that need another locale must therefore set it in their own body.
    void init() { UseLocale(QStringLiteral("C")); }
    // Runs once after the last test, where no further init() would undo the locale of the final
    // row.
    void cleanupTestCase() { UseLocale(QStringLiteral("C")); }

    void numericText_data();
    void numericText();
    void wholeValue_data();
    void wholeValue();
    void roundedConversions_data();
    void roundedConversions();
    void singleValue_data();
    void singleValue();
    void singleValueInEveryLocale();
    void twoDecimalText_data();
    void twoDecimalText();
    void twoDecimalTextReadsBack_data();
    void twoDecimalTextReadsBack();
};

void TestNumbers::numericText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<double>("number");

    const QString c = QStringLiteral("C");
    const QString de = QStringLiteral("de_DE");
    // Refused texts leave out the number; the 0.0 filled in for them is not compared, because the
    // test looks at the value only when parsing succeeded.
    auto row = [](const char* name, const QString& locale, const QString& text, bool numeric,
                  double number = 0.0) {
        QTest::newRow(name) << locale << text << numeric << number;
    };

    row("C: blanks around", c, QStringLiteral("  1.5 "), true, 1.5);
    row("C: tab and newline around", c, QStringLiteral("\t2\n"), true, 2.0);
    row("C: plus sign", c, QStringLiteral("+3"), true, 3.0);
    row("C: minus sign", c, QStringLiteral("-2.5"), true, -2.5);
    row("C: exponent", c, QStringLiteral("1e3"), true, 1000.0);
    row("C: upper-case exponent with sign", c, QStringLiteral("2.4E+3"), true, 2400.0);
    row("C: negative exponent", c, QStringLiteral("5e-1"), true, 0.5);
    row("C: no digit before the point", c, QStringLiteral(".5"), true, 0.5);
    row("C: no digit after the point", c, QStringLiteral("3."), true, 3.0);
    // The two ends of the double range differ: 1e-400 is too small for a double and counts as the
    // number 0, while 1e400 further down is too large and is refused.
    row("C: below the double range reads as 0", c, QStringLiteral("1e-400"), true, 0.0);
    // Expects 0.0 although the text is negative; QCOMPARE takes -0 and 0 as equal, so this row
    // doesn't pin the sign.
    row("C: negative, below the double range", c, QStringLiteral("-1E-400"), true, 0.0);
    row("C: empty", c, QString(), false);
    row("C: blanks only", c, QStringLiteral("   "), false);
    row("C: inf", c, QStringLiteral("inf"), false);
    row("C: -INF", c, QStringLiteral("-INF"), false);
    row("C: nan", c, QStringLiteral("nan"), false);
    row("C: infinity", c, QStringLiteral("infinity"), false);
    row("C: beyond the double range", c, QStringLiteral("1e400"), false);
    row("C: comma is no decimal separator", c, QStringLiteral("1,5"), false);
    // Must be neither 1000 nor 1: a group separator makes the whole text non-numeric.
    row("C: grouped thousands refused", c, QStringLiteral("1,000"), false);
    row("C: grouped with decimals refused", c, QStringLiteral("1,000.5"), false);
    row("C: blank inside", c, QStringLiteral("1 000"), false);
    row("C: letters", c, QStringLiteral("12a"), false);
    row("C: word", c, QStringLiteral("abc"), false);
    row("C: hex prefix", c, QStringLiteral("0x10"), false);
    row("C: two signs", c, QStringLiteral("--1"), false);
    row("C: exponent without digits", c, QStringLiteral("1e"), false);
    // The next four texts have a tiny exponent but are malformed. They keep the rule that reads
    // 1e-400 as 0 from accepting broken text as well.
    row("C: blank before a tiny exponent", c, QStringLiteral("1 e-400"), false);
    row("C: blank after the exponent mark", c, QStringLiteral("1e -400"), false);
    row("C: two exponents", c, QStringLiteral("1e5e-400"), false);
    row("C: exponent with decimals", c, QStringLiteral("1e-400.5"), false);
    // Digits of another script, 12 in each case, are refused in C and again in de_DE below. The
    // ar_EG row at the end accepts the same Arabic-Indic digits, so the locale decides.
    row("C: full-width digits", c, QStringLiteral(u"\uFF11\uFF12"), false);
    row("C: Arabic-Indic digits", c, QStringLiteral(u"\u0661\u0662"), false);
    row("C: Persian digits", c, QStringLiteral(u"\u06F1\u06F2"), false);

    row("de: comma decimal", de, QStringLiteral("1,5"), true, 1.5);
    row("de: blanks around", de, QStringLiteral(" 1,5 "), true, 1.5);
    row("de: minus sign", de, QStringLiteral("-2,5"), true, -2.5);
    row("de: exponent", de, QStringLiteral("1,5e2"), true, 150.0);
    row("de: below the double range reads as 0", de, QStringLiteral("1e-400"), true, 0.0);
    // The mirror image of the C rows: here the point is the group separator, so 1.5 is refused
    // instead of being read as 15.
    row("de: point is no decimal separator", de, QStringLiteral("1.5"), false);
    row("de: grouped thousands refused", de, QStringLiteral("1.000"), false);
    row("de: grouped with decimals refused", de, QStringLiteral("1.000,5"), false);
    row("de: empty", de, QString(), false);
    row("de: inf", de, QStringLiteral("inf"), false);
    row("de: nan", de, QStringLiteral("nan"), false);
    row("de: beyond the double range", de, QStringLiteral("1e400"), false);
    row("de: full-width digits", de, QStringLiteral(u"\uFF11\uFF12"), false);
    row("de: Arabic-Indic digits", de, QStringLiteral(u"\u0661\u0662"), false);

    row("fr: blank as digit group refused", QStringLiteral("fr_FR"), QStringLiteral("1 000"),
        false);
    row("ar: the locale's own digits", QStringLiteral("ar_EG"), QStringLiteral(u"\u0661\u0662"),
        true, 12.0);
}

void TestNumbers::numericText() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, numeric);
    QFETCH(double, number);
    UseLocale(locale);

    // Both functions are held to the same column, so the yes-or-no test and the parser can't drift
    // apart.
    QCOMPARE(IsNumeric(text), numeric);
    const auto parsed = TextToNumber(text);
    QCOMPARE(parsed.has_value(), numeric);
    // Refused rows reach this line with an empty result, which must not be dereferenced.
    if (parsed)
        QCOMPARE(*parsed, number);
}

void TestNumbers::wholeValue_data() {
    QTest::addColumn<double>("number");
    QTest::addColumn<double>("whole");

    QTest::newRow("2.9 goes down to 2") << 2.9 << 2.0;
    QTest::newRow("2.5 goes down to 2") << 2.5 << 2.0;
    // Shows rounding towards minus infinity; cutting off the decimals would give -2 here and 0 for
    // -0.5 in the next row.
    QTest::newRow("-2.5 goes down to -3") << -2.5 << -3.0;
    QTest::newRow("-0.5 goes down to -1") << -0.5 << -1.0;
    QTest::newRow("whole numbers stay") << -7.0 << -7.0;
    // 1e300 is far beyond a 64-bit integer, so the result has to be formed without passing through
    // one.
    QTest::newRow("1e300 stays, no integer overflow") << 1e300 << 1e300;
}

void TestNumbers::wholeValue() {
    QFETCH(double, number);
    QFETCH(double, whole);
    QCOMPARE(WholeValue(number), whole);
}

// Rounding comes first, with halves going to the even neighbour, and the range is tested on the
// rounded number. That is why -0.5 is a valid byte (0) and -32768.5 a valid Integer (-32768),
// while 255.5 becomes 256 and is refused.
void TestNumbers::roundedConversions_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");

    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The parameter types turn a literal such as 2 into the qint64 that the column was declared
    // with; Qt Test insists that the streamed type matches the column.
    auto row = [](const char* name, Kind kind, double number, bool ok, qint64 value = 0) {
        QTest::newRow(name) << kind << number << ok << value;
    };

    row("byte: 2.5 to even 2", Byte, 2.5, true, 2);
    row("byte: 3.5 to even 4", Byte, 3.5, true, 4);
    row("byte: 0.5 to even 0", Byte, 0.5, true, 0);
    row("byte: 2.6 to nearest 3", Byte, 2.6, true, 3);
    row("byte: -0.5 to even 0", Byte, -0.5, true, 0);
    row("byte: -0.6 rounds to -1, refused", Byte, -0.6, false);
    row("byte: 254.5 to even 254", Byte, 254.5, true, 254);
    row("byte: 255.4 to 255", Byte, 255.4, true, 255);
    row("byte: 255.5 to even 256, refused", Byte, 255.5, false);
    row("byte: 300 refused", Byte, 300.0, false);
    row("byte: 1e300 refused", Byte, 1e300, false);
    row("byte: -1e300 refused", Byte, -1e300, false);
    row("byte: inf refused", Byte, inf, false);
    row("byte: nan refused", Byte, nan, false);
    row("integer: 32767.4", Integer, 32767.4, true, 32767);
    row("integer: 32767.5 to even 32768, refused", Integer, 32767.5, false);
    row("integer: -32768.5 to even -32768", Integer, -32768.5, true, -32768);
    row("integer: -32769 refused", Integer, -32769.0, false);
    row("integer: -2.5 to even -2", Integer, -2.5, true, -2);
    row("integer: 1e300 refused", Integer, 1e300, false);
    row("long: 2147483647", Long, 2147483647.0, true, 2147483647);
    row("long: 2147483646.5 to even 2147483646", Long, 2147483646.5, true, 2147483646);
    row("long: 2147483647.5 to even 2147483648, refused", Long, 2147483647.5, false);
    row("long: -2147483648.5 to even -2147483648", Long, -2147483648.5, true, -2147483647LL - 1);
    row("long: -2147483649 refused", Long, -2147483649.0, false);
    row("long: 1e300 refused", Long, 1e300, false);
    row("long: -inf refused", Long, -inf, false);
    row("long: nan refused", Long, nan, false);
}

void TestNumbers::roundedConversions() {
    QFETCH(Kind, kind);
    QFETCH(double, number);
    QFETCH(bool, ok);
    QFETCH(qint64, value);

    const auto converted = Convert(kind, number);
    QCOMPARE(converted.has_value(), ok);
    // The range check has already been compared through has_value(); only accepted numbers have a
    // value to look at.
    if (converted)
        QCOMPARE(*converted, value);
}

void TestNumbers::singleValue_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Status>("status");
    QTest::addColumn<float>("value");

    const QString c = QStringLiteral("C");
    const QString de = QStringLiteral("de_DE");
    const float max = std::numeric_limits<float>::max();
    auto row = [](const char* name, const QString& locale, const QString& text, Status status,
                  float value = 0.0f) { QTest::newRow(name) << locale << text << status << value; };

    row("C: 1.23 as a float", c, QStringLiteral("1.23"), Status::Ok, 1.23f);
    // Near 10 neighbouring floats are 2^-20 apart, about 0.00000095, so an excess of 0.00000001 is
    // well under half a step and disappears.
    row("C: 10.00000001 is exactly 10", c, QStringLiteral("10.00000001"), Status::Ok, 10.0f);
    row("C: 2.4e3 is 2400", c, QStringLiteral("2.4e3"), Status::Ok, 2400.0f);
    row("C: largest float written short", c, QStringLiteral("3.4028235e38"), Status::Ok, max);
    // Not every number above the largest float is refused: this one lies past the overflow
    // midpoint of about 3.40282357e38, whereas the next row lies just under it and rounds back to
    // max.
    row("C: just past the largest float", c, QStringLiteral("3.4028236e38"), Status::OutOfRange);
    row("C: just below the overflow midpoint", c, QStringLiteral("3.4028235677973366e38"),
        Status::Ok, max);
    // The largest float is 2^128 - 2^104 and the next step would be 2^128, so the midpoint is
    // 2^128 - 2^103. A tie goes to the even side, which is 2^128 and does not fit.
    row("C: the overflow midpoint itself", c,
        QStringLiteral("3.40282356779733661637539395458142568448e38"), Status::OutOfRange);
    // Each of these lies a hair above the midpoint between two floats, where a double lands
    // exactly on the midpoint and would then round to the even float below.
    row("C: a hair above 0.125 + half a step rounds up", c,
        QStringLiteral("0.125000007450580596923828126"), Status::Ok, 0x1.000002p-3f);
    // The sign mirrors the case above: the result moves away from zero, one step of 2^-26 below
    // -0.125.
    row("C: negative, a hair below the midpoint, rounds down", c,
        QStringLiteral("-0.125000007450580596923828126"), Status::Ok, -0x1.000002p-3f);
    // Half a step at 10 is 2^-21 = 0.000000476837158203125; the digits after that add the excess.
    // The expected 0x1.400002p3 is 10 + 2^-20, the next float up.
    row("C: a hair above 10 + half a step is above 10", c,
        QStringLiteral("10.000000476837158203125000001"), Status::Ok, 0x1.400002p3f);
    // Half a step at 2400 is 2^-13 = 0.0001220703125, so the expected float is 2400 + 2^-12.
    row("C: a hair above 2400 + half a step is not 2400", c,
        QStringLiteral("2400.00012207031250000001"), Status::Ok, 0x1.2c0002p11f);
    row("C: 1e40 beyond the single range", c, QStringLiteral("1e40"), Status::OutOfRange);
    row("C: -1e40 beyond the single range", c, QStringLiteral("-1e40"), Status::OutOfRange);
    row("C: 1e300 beyond the single range", c, QStringLiteral("1e300"), Status::OutOfRange);
    // Too small is not out of range: the result is Ok with 0, and the row below keeps the minus
    // sign on its zero.
    row("C: 1e-50 is a tiny number, 0", c, QStringLiteral("1e-50"), Status::Ok, 0.0f);
    row("C: -1e-50 is a tiny number, -0", c, QStringLiteral("-1e-50"), Status::Ok, -0.0f);
    row("C: 1e-40 is the nearest subnormal", c, QStringLiteral("1e-40"), Status::Ok, 1e-40f);
    row("C: empty", c, QString(), Status::NotNumeric);
    row("C: letters", c, QStringLiteral("12a"), Status::NotNumeric);
    row("C: inf", c, QStringLiteral("inf"), Status::NotNumeric);
    row("C: nan", c, QStringLiteral("nan"), Status::NotNumeric);
    // 1e40 fits a double but no float and gives OutOfRange; 1e400 does not even fit a double, so
    // it already fails as text and gives NotNumeric.
    row("C: 1e400 fails the numeric test", c, QStringLiteral("1e400"), Status::NotNumeric);
    row("de: 1,5", de, QStringLiteral("1,5"), Status::Ok, 1.5f);
    row("de: 1.5 is no number", de, QStringLiteral("1.5"), Status::NotNumeric);
    row("de: 1e40 beyond the single range", de, QStringLiteral("1e40"), Status::OutOfRange);
    row("de: just below the overflow midpoint", de, QStringLiteral("3,4028235677973366e38"),
        Status::Ok, max);
    row("de: a hair above 0.125 + half a step rounds up", de,
        QStringLiteral("0,125000007450580596923828126"), Status::Ok, 0x1.000002p-3f);
    // The same magnitude as 0.125000007450580596923828126, written with exponent -1, so blanks,
    // sign and exponent must all be handled without losing the last digits.
    row("de: blanks, sign and upper-case exponent", de,
        QStringLiteral(" \t-1,25000007450580596923828126E-1 "), Status::Ok, -0x1.000002p-3f);
}

void TestNumbers::singleValue() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(Status, status);
    QFETCH(float, value);
    UseLocale(locale);

    const SingleValueResult result = SingleValue(text);
    QCOMPARE(result.status, status);
    // NotNumeric must coincide with IsNumeric saying no, in either direction, so a caller may use
    // one test or the other.
    QCOMPARE(result.status == Status::NotNumeric, !IsNumeric(text));
    // QCOMPARE on two floats allows a small relative error, wide enough to accept the neighbour of
    // 0.125; comparing the bit patterns leaves no such room.
    if (status == Status::Ok) // bit for bit: 10.00000001 must be 10 exactly, -0 stays -0
        QCOMPARE(std::bit_cast<quint32>(result.value), std::bit_cast<quint32>(value));
}

// Every locale's own digits, signs, decimal separator and exponent are read straight to the
// nearest float. The number lies a hair above the midpoint between 0.125 and the next float:
// read through a double it would land on the midpoint and round down to 0.125.
void TestNumbers::singleValueInEveryLocale() {
    // 0.125 plus one float step of 2^-26. Failures are gathered in misread instead of ending the
    // test at once, so that one run names several locales.
    const float above = 0x1.000002p-3f;
    QStringList misread;
    for (const QLocale& locale : QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript,
                                                          QLocale::AnyTerritory)) {
        // The functions under test see the locale only through this default. The last one stays
        // set when the loop ends, and init() or cleanupTestCase() resets it.
        QLocale::setDefault(locale);
        // Converts digit by digit, so that no group separator is inserted and the long fraction
        // need not fit an integer type: "25" becomes the locale's 2 followed by its 5.
        auto digits = [&locale](const char* ascii) {
            QString text;
            for (const char* d = ascii; *d != '\0'; ++d)
                text += locale.toString(*d - '0');
            return text;
        };
        // The mantissa is 1.25000007450580596923828126; with the exponent -1 added below it gives
        // the number just above the midpoint.
        const QString mantissa =
            digits("1") + locale.decimalPoint() + digits("25000007450580596923828126");
        // The locale's own minus, the ASCII hyphen and U+2212 are tried both before the mantissa
        // and in the exponent.
        const QString minus[] = {locale.negativeSign(), QStringLiteral("-"),
                                 QStringLiteral(u"\u2212")};
        const QString plus[] = {locale.positiveSign(), QStringLiteral("+"), QString()};
        const QString exponents[] = {locale.exponential(), QStringLiteral("E"),
                                     QStringLiteral("e")};
        int numeric = 0;
        // A form that IsNumeric refuses is skipped, since a locale need not take each mix of signs
        // and exponent marks. An accepted one must give the expected float bit for bit.
        auto check = [&](const QString& text, float expected) {
            if (!IsNumeric(text))
                return;
            ++numeric;
            const SingleValueResult result = SingleValue(text);
            if (result.status != Status::Ok ||
                std::bit_cast<quint32>(result.value) != std::bit_cast<quint32>(expected))
                misread << locale.name() + QLatin1Char(' ') + text;
        };
        // Three exponent marks, three exponent signs and six leading signs, one of them empty,
        // make 54 forms per locale, some of which may coincide.
        for (const QString& exponent : exponents) {
            for (const QString& exponentSign : minus) {
                const QString tail = exponent + exponentSign + digits("1");
                for (const QString& sign : minus)
                    check(sign + mantissa + tail, -above);
                for (const QString& sign : plus)
                    check(sign + mantissa + tail, above);
            }
        }
        // Without this a locale in which every form was refused would skip all its checks and pass
        // unnoticed.
        if (numeric == 0)
            misread << locale.name() + QStringLiteral(": no form of the number is numeric");
    }
    // Shows ten entries at most. first() must not be asked for more than the list holds, hence the
    // minimum, which is 0 for an empty list.
    QVERIFY2(
        misread.isEmpty(),
        qPrintable(misread.first(std::min<qsizetype>(misread.size(), 10)).join(QLatin1Char('\n'))));
}

// v counts hundredths: 345 is 3.45, and two decimals are written even for 0.
void TestNumbers::twoDecimalText_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("v");
    QTest::addColumn<QString>("text");

    const QString c = QStringLiteral("C");
    const QString de = QStringLiteral("de_DE");
    QTest::newRow("C: 1000") << c << 1000 << QStringLiteral("10.00");
    QTest::newRow("C: 345") << c << 345 << QStringLiteral("3.45");
    QTest::newRow("C: 200") << c << 200 << QStringLiteral("2.00");
    QTest::newRow("C: 5") << c << 5 << QStringLiteral("0.05");
    QTest::newRow("C: 0") << c << 0 << QStringLiteral("0.00");
    // The sign needs care below one whole unit: in integers -5 / 100 is 0, which carries no minus.
    QTest::newRow("C: -5") << c << -5 << QStringLiteral("-0.05");
    QTest::newRow("C: -45535") << c << -45535 << QStringLiteral("-455.35");
    QTest::newRow("C: 32768") << c << 32768 << QStringLiteral("327.68");
    // A group separator here would produce text that IsNumeric refuses, as the grouped rows of
    // numericText_data show.
    QTest::newRow("C: no grouping for 123456") << c << 123456 << QStringLiteral("1234.56");
    QTest::newRow("C: int max") << c << 2147483647 << QStringLiteral("21474836.47");
    // 2147483648 does not fit an int, so a plain -2147483648 would have a wider type than the
    // column; the subtraction stays within int.
    QTest::newRow("C: int min") << c << (-2147483647 - 1) << QStringLiteral("-21474836.48");
    QTest::newRow("de: 1000") << de << 1000 << QStringLiteral("10,00");
    QTest::newRow("de: -5") << de << -5 << QStringLiteral("-0,05");
    QTest::newRow("de: no grouping for 123456") << de << 123456 << QStringLiteral("1234,56");
    // The digits stay 0 to 9 and only the separator, U+066B, follows the locale.
    QTest::newRow("ar: the locale's separator")
        << QStringLiteral("ar_EG") << 2500 << QStringLiteral(u"25\u066B00");
}

void TestNumbers::twoDecimalText() {
    QFETCH(QString, locale);
    QFETCH(int, v);
    QFETCH(QString, text);
    UseLocale(locale);
    QCOMPARE(TwoDecimalText(v), text);
}

// A decoded value that the operator edits and writes back must pass the numeric test in
// the same locale.
void TestNumbers::twoDecimalTextReadsBack_data() {
    QTest::addColumn<QString>("locale");
    for (const char* name : {"C", "de_DE", "fr_FR", "sv_SE", "zh_CN", "ar_EG"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestNumbers::twoDecimalTextReadsBack() {
    QFETCH(QString, locale);
    UseLocale(locale);
    for (const int v : {0, 5, -5, 345, -200, 2500, -45535, 32768, 123456}) {
        const QString text = TwoDecimalText(v);
        const auto number = TextToNumber(text);
        // Ends the test on refused text and shows that text, so the dereference below has a value.
        QVERIFY2(number.has_value(), qPrintable(text));
        // Decimals such as 3.45 have no exact double, so the product may miss the integer by a
        // tiny fraction; rounding brings back v.
        QCOMPARE(std::round(*number * 100.0), double(v));
    }
}

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
