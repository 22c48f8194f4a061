#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Conversions of operator-typed text, through QLocale() so that the user's decimal
// separator applies (tests switch it with QLocale::setDefault).

// Accepted by the locale's number parser: blanks around, sign, decimal separator, exponent.
// Empty text, "inf", "nan", digit grouping ("1,000" / "1.000") and numbers beyond the double
// range are refused; a number too small for a double ("1e-400") is accepted as 0.
bool IsNumeric(const QString& text);

// The text as a double; nullopt when IsNumeric refuses it.
std::optional<double> TextToNumber(const QString& text);

// Rounded toward negative infinity (-2.5 gives -3).
double WholeValue(double number);

// Rounded half to even, then range-checked; nullopt outside the range (or for inf/nan).
std::optional<std::uint8_t> ByteValue(double number);
std::optional<std::int16_t> IntegerValue(double number);
std::optional<std::int32_t> LongValue(double number);

// The text as a 32-bit float, rounded once, from the text itself to the nearest float (never
// through a double, which can round a second time). A numeric text beyond the single range,
// from the midpoint between the largest float and 2^128 on, is OutOfRange, which the
// parameter write answers differently from a text that is no number at all.
// NotNumeric exactly when IsNumeric refuses the text; a value below the smallest float
// ("1e-50") is Ok and rounds to the nearest float, 0.
struct SingleValueResult {
    enum class Status { Ok, NotNumeric, OutOfRange };
    Status status = Status::NotNumeric;
    float value = 0.0f;
};
SingleValueResult SingleValue(const QString& text);

// v / 100 with exactly two decimals and the locale's decimal separator, formed from the
// integer so that no binary fraction can creep in (-5 gives "-0.05").
QString TwoDecimalText(int v);
