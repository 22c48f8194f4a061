#pragma once

#include "bench/floorprocess.h"

#include <cstdint>
#include <vector>

// The tool's CPU per poll and the floor window's CPU per cycle over the very same seconds,
// slice by slice: both processes run at once, so whatever the machine does to CPU time in a
// slice, it does to both.
struct SlicePair {
    double toolMsPerPoll = 0;
    double floorMsPerCycle = 0;
};

class SameSecondsPairs {
public:
    explicit SameSecondsPairs(const FloorProcess& floor) : m_floor(floor) {}

    // The first call starts the first slice; each later one ends a slice and starts the next.
    // toolPolls: the polls the tool has made so far.
    void mark(std::size_t toolPolls);

    const std::vector<SlicePair>& pairs() const { return m_pairs; }
    // The floor's paint events per cycle over all the slices.
    double floorPaintsPerCycle() const;

private:
    struct Mark {
        std::int64_t toolCpuNs = 0;
        std::size_t toolPolls = 0;
        FloorProcess::Sample floor;
    };

    const FloorProcess& m_floor;
    std::vector<Mark> m_marks;
    std::vector<SlicePair> m_pairs;
};
