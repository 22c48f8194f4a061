#pragma once

#include <optional>

// The sensor stores each offset as a signed number of hundredths; it accepts -10 to 10.
inline constexpr double kOffsetLimit = 10.0;

struct OffsetProposal {
    enum class Refusal { None, OutOfRange, NotANumber };
    Refusal refusal = Refusal::None;
    double offset = 0.0; // the offset to write, to 0.01; also when refused, to show it
    int hundredths = 0;  // the same as the sensor stores it
};

// new = current + (reference - asFound), rounded half away from zero to 0.01. Refused when
// the result lies outside -10..10 or any input is not a finite number.
OffsetProposal ProposeOffset(double currentOffset, double reference, double asFound);

// A value rounded half away from zero to 0.01, after dropping the binary noise below 1e-6 that
// arithmetic on decimal inputs leaves (20.00 - 19.995 is 0.00499999…).
double RoundToHundredths(double value);
