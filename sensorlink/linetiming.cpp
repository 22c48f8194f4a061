/*
 * Turns a baud rate and byte counts into the waits of one exchange. LineTime is the base:
 * ReplyBudgetFor adds fixed allowances to it, and ReplyTimeout turns the sum into timer
 * milliseconds. Fractions round up throughout, so no wait comes out short.
 */
#include "sensorlink/linetiming.h"

#include <algorithm>

using std::chrono::microseconds;
using std::chrono::milliseconds;

microseconds LineTime(int baud, qsizetype bytes) {
    if (baud <= 0 || bytes <= 0)
        return microseconds{0};
    // Rounded up: a timeout that is a microsecond short is worse than one a microsecond long.
    const qint64 bits = qint64{bytes} * kBitsPerByte;
    // Adding baud - 1 makes the division round up: 8 bytes at 9600 are 80 bits, 8333.3 µs,
    // returned as 8334.
    return microseconds{(bits * 1'000'000 + baud - 1) / baud};
}

microseconds SilenceGap(int baud) {
    constexpr microseconds kFastRateGap{1750};
    if (baud <= 0)
        return kFastRateGap;
    // 3.5 characters are counted as 35 tenths to stay in integers: 9600 baud gives 3646 µs.
    const qint64 us = (qint64{35} * kBitsPerByte * 1'000'000 + 10 * baud - 1) / (10 * qint64{baud});
    return std::max(microseconds{us}, kFastRateGap);
}

microseconds FrameEndSilence(int baud) {
    return SilenceGap(baud) + kAdapterLatency;
}

ReplyBudget ReplyBudgetFor(int baud, qsizetype requestBytes, qsizetype replyBytes,
                           milliseconds extraWait) {
    ReplyBudget budget;
    budget.line = LineTime(baud, requestBytes + replyBytes);
    budget.turnaround = kSensorTurnaround;
    budget.latency = kAdapterLatency;
    budget.margin = kSchedulingMargin;
    // A negative wait counts as zero, so it cannot eat into the other parts.
    budget.extra = std::max(extraWait, milliseconds{0});
    return budget;
}

milliseconds ReplyTimeout(int baud, qsizetype requestBytes, qsizetype replyBytes,
                          milliseconds extraWait) {
    const microseconds total = ReplyBudgetFor(baud, requestBytes, replyBytes, extraWait).total();
    // At 9600 baud, 8 bytes out and 15 back take 23959 µs; with 46000 µs of allowances that is
    // 69959 µs, so 70 ms.
    return milliseconds{(total.count() + 999) / 1000};
}
