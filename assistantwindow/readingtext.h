#pragma once

#include <QString>

// How the assistant's tables write a value and a trend, so that every step reads alike.

// A value to two places (or as many as asked).
QString ReadingText(double value, int decimals = 2);

// A rise or a fall, with its sign; none when it rounds to nothing.
QString TrendText(double value, int decimals);
