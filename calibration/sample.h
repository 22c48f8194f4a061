#pragma once

#include <QtGlobal>

// One poll's value of one quantity: when it was asked for and what came back. A missed reply
// (silence, a CRC error, an exception) is a sample that is not good: it is a gap, never a
// value.
struct Sample {
    qint64 atMs = 0; // milliseconds on a monotonic clock
    double value = 0.0;
    bool good = false;
};
