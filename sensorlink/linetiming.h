#pragma once

#include <QtGlobal>
#include <chrono>

// What one request and its reply cost in time on an RS-485 line, worked out from the rate.
// A byte on the line is 10 bits: start bit, 8 data bits, stop bit.
inline constexpr int kBitsPerByte = 10;
// How long a sensor may take from the end of a request to the start of its reply. Small
// Modbus sensors answer within a few milliseconds; this leaves room for slower ones.
inline constexpr std::chrono::microseconds kSensorTurnaround{20'000};
// A USB serial adapter holds received bytes until its latency timer runs out: 16 ms by default
// on FTDI-style adapters, the longest in common use.
inline constexpr std::chrono::microseconds kAdapterLatency{16'000};
// The host's own delays between the bytes reaching the driver and the program seeing them.
inline constexpr std::chrono::microseconds kSchedulingMargin{10'000};

// Time that `bytes` bytes take on the line at `baud`.
std::chrono::microseconds LineTime(int baud, qsizetype bytes);

// 3.5 character times, the silence that ends a Modbus RTU frame; never below 1750 µs, which
// Modbus fixes for rates above 19200.
std::chrono::microseconds SilenceGap(int baud);

// The silence after which bytes of no known size are taken as the whole reply. Seen from the
// host, a USB adapter hands one frame over in packets up to its latency timer apart, so 3.5
// characters alone would cut a long garbled reply in two and leave its rest for the next probe.
std::chrono::microseconds FrameEndSilence(int baud);

// The parts of the wait for one reply, from the moment the request is handed to the port.
struct ReplyBudget {
    std::chrono::microseconds line{};       // request and full reply on the line
    std::chrono::microseconds turnaround{}; // the sensor's
    std::chrono::microseconds latency{};    // the adapter's
    std::chrono::microseconds margin{};     // the host's
    std::chrono::microseconds extra{};      // asked for by the user (gateways, radio links)

    std::chrono::microseconds total() const { return line + turnaround + latency + margin + extra; }
    // What no host can beat: the bytes on the line and the sensor's turnaround.
    std::chrono::microseconds floor() const { return line + turnaround; }
};

ReplyBudget ReplyBudgetFor(int baud, qsizetype requestBytes, qsizetype replyBytes,
                           std::chrono::milliseconds extraWait = {});

// ReplyBudgetFor(...).total() rounded up to whole milliseconds, as a timer takes it.
std::chrono::milliseconds ReplyTimeout(int baud, qsizetype requestBytes, qsizetype replyBytes,
                                       std::chrono::milliseconds extraWait = {});
