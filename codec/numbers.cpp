#include "codec/numbers.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace {

// The operator's locale, but without digit grouping: in a comma locale "1.000" would
// otherwise read as one thousand, and in a point locale "1,5" as fifteen, and either could
// end up on the wire as a calibration offset. Such texts fail the numeric test instead.
QLocale InputLocale() {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    return locale;
}

// QLocale refuses a number too small for a double ("1e-400") just as it refuses garbage.
// Such a text is a well-formed number that is practically 0, so it is taken as a signed
// zero when its mantissa and its (negative, integer) exponent each parse on their own.
std::optional<double> UnderflowToZero(const QLocale& locale, const QString& text) {
    const qsizetype e = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e <= 0 || e + 1 >= text.size())
        return std::nullopt;
    const QString mantissa = text.left(e);
    const QString exponent = text.mid(e + 1);
    if (mantissa.back().isSpace() || exponent.front().isSpace() ||
        exponent.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        return std::nullopt;

    bool ok = false;
    const double m = locale.toDouble(mantissa, &ok);
    if (!ok || !std::isfinite(m))
        return std::nullopt;
    const qlonglong power = locale.toLongLong(exponent, &ok);
    if (!ok || power >= 0)
        return std::nullopt;
    // The locale must accept this exponent notation at all (some write "×10^" instead).
    locale.toDouble(mantissa + text.at(e) + QLatin1String("-1"), &ok);
    if (!ok)
        return std::nullopt;
    return std::copysign(0.0, m);
}

// A text that has passed the numeric test, in the notation std::from_chars reads: the
// locale's digits, decimal separator, exponent mark and minus sign mapped to their C forms,
// the blanks around dropped. Any other character becomes one that from_chars refuses.
std::string CNotation(const QLocale& locale, const QString& text) {
    QString t = text.trimmed();
    t.replace(locale.exponential(), QStringLiteral("e"), Qt::CaseInsensitive);
    t.replace(locale.decimalPoint(), QStringLiteral("."));
    std::string c;
    for (const char32_t ch : t.toUcs4()) {
        if (const int digit = QChar::digitValue(ch); digit >= 0)
            c += static_cast<char>('0' + digit);
        else if (ch == U'e' || ch == U'E')
            c += 'e';
        else if (ch == U'\u2212') // QLocale takes this minus sign besides '-' in every locale
            c += '-';
        else if (ch == U'.' || ch == U'-' || ch == U'+')
            c += static_cast<char>(ch);
        else
            c += '?'; // from_chars stops here
    }
    if (!c.empty() && c.front() == '+') // from_chars takes no plus sign before the number
        c.erase(0, 1);
    return c;
}

// The C-notation text read straight into a float, so that it is rounded once, to the nearest
// float: through a double it could land exactly on the midpoint of two floats and then round
// to the even one. Infinity stands for a number beyond the single range; nullopt for a text
// that cannot be read whole. number, the same text as a double, tells the two ends of the
// range apart.
std::optional<float> ReadFloat(std::string_view c, double number) {
    float value = 0.0f;
    const char* end = c.data() + c.size();
    const auto [stop, error] = std::from_chars(c.data(), end, value);
    if (stop != end || error == std::errc::invalid_argument)
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Too small for the smallest float is 0 with its sign, not out of range.
        const float limit = std::fabs(number) < 1.0 ? 0.0f : std::numeric_limits<float>::infinity();
        return std::signbit(number) ? -limit : limit;
    }
    return value;
}

// The double rounded to a float, a second rounding; infinity from the midpoint between the
// largest float and 2^128 on, where a float would round to infinity.
float NarrowedDouble(double number) {
    constexpr double kSingleOverflow = 0x1.ffffffp127;
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    if (std::fabs(number) >= kSingleOverflow)
        return number < 0 ? -kInfinity : kInfinity;
    return static_cast<float>(number);
}

// Nearest integer, halves to the even neighbour, independent of the FPU's rounding mode.
double RoundHalfEven(double number) {
    double nearest = std::round(number); // halves away from zero
    if (std::fabs(number - std::trunc(number)) == 0.5)
        nearest = 2.0 * std::round(number / 2.0);
    return nearest;
}

// Rounded value if it lies in [low, high]. Compared as doubles so that a huge number never
// reaches an integer conversion.
std::optional<double> RoundedInRange(double number, double low, double high) {
    if (!std::isfinite(number))
        return std::nullopt;
    const double rounded = RoundHalfEven(number);
    if (rounded < low || rounded > high)
        return std::nullopt;
    return rounded;
}

} // namespace

bool IsNumeric(const QString& text) {
    return TextToNumber(text).has_value();
}

std::optional<double> TextToNumber(const QString& text) {
    const QLocale locale = InputLocale();
    bool ok = false;
    const double number = locale.toDouble(text, &ok);
    if (ok)
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt; // inf, nan
    return UnderflowToZero(locale, text);
}

double WholeValue(double number) {
    return std::floor(number);
}

std::optional<std::uint8_t> ByteValue(double number) {
    const auto rounded = RoundedInRange(number, 0.0, 255.0);
    if (!rounded)
        return std::nullopt;
    return static_cast<std::uint8_t>(*rounded);
}

std::optional<std::int16_t> IntegerValue(double number) {
    const auto rounded = RoundedInRange(number, -32768.0, 32767.0);
    if (!rounded)
        return std::nullopt;
    return static_cast<std::int16_t>(*rounded);
}

std::optional<std::int32_t> LongValue(double number) {
    const auto rounded = RoundedInRange(number, -2147483648.0, 2147483647.0);
    if (!rounded)
        return std::nullopt;
    return static_cast<std::int32_t>(*rounded);
}

SingleValueResult SingleValue(const QString& text) {
    SingleValueResult result;
    const auto number = TextToNumber(text);
    if (!number)
        return result;
    // Every notation QLocale accepts maps to C notation; should a later Qt accept one that
    // does not, the number is still taken, through the double.
    const float single =
        ReadFloat(CNotation(InputLocale(), text), *number).value_or(NarrowedDouble(*number));
    if (std::isinf(single)) {
        result.status = SingleValueResult::Status::OutOfRange;
        return result;
    }
    result.status = SingleValueResult::Status::Ok;
    result.value = single;
    return result;
}

QString TwoDecimalText(int v) {
    const qint64 wide = v; // -INT_MIN does not fit an int
    const qint64 magnitude = wide < 0 ? -wide : wide;
    QString text;
    if (wide < 0)
        text += QLatin1Char('-');
    text += QString::number(magnitude / 100);
    text += QLocale().decimalPoint();
    text += QString::number(magnitude % 100).rightJustified(2, QLatin1Char('0'));
    return text;
}
