#include "codec/numbers.h"

#include <QLocale>
#include <cmath>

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
    // Halfway between the largest float and 2^128: from here on a float rounds to infinity.
    // Anything tinier than the smallest float is simply rounded to it or to 0.
    constexpr double kSingleOverflow = 0x1.ffffffp127;
    if (std::fabs(*number) >= kSingleOverflow) {
        result.status = SingleValueResult::Status::OutOfRange;
        return result;
    }
    result.status = SingleValueResult::Status::Ok;
    result.value = static_cast<float>(*number);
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
