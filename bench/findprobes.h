#pragma once

#include <QList>
#include <QString>
#include <chrono>

// What Find asks a line with one sensor at `baud` before it has found it, worked out from
// Find's own decisions (every other rate silent, the sensor answering cleanly), and what those
// probes cost: their bytes on the line, with the sensor's turnaround, and as the link waits
// for them.
struct FindProbes {
    int baud = 0;
    QList<QString> probes; // e.g. "query 9600 (silent)"
    std::chrono::microseconds line{};
    std::chrono::microseconds lineAndTurnaround{};
    std::chrono::microseconds planned{};
};
FindProbes ProbesToFind(int baud);

// The rate at which one sensor takes Find longest to find, for the order Find probes in.
FindProbes WorstRateForFind();
