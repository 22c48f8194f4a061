/*
 * Turns running totals into ratios: each mark is differenced against the one before it for a
 * slice's pair, and the last against the first for the paint ratio. Neither process therefore has
 * to start from zero.
 */
#include "bench/samesecondspairs.h"

#include "bench/processclock.h"

void SameSecondsPairs::mark(std::size_t toolPolls) {
    // Both clocks read back to back, the floor's first: the tool's reading is the later one.
    const FloorProcess::Sample floor = m_floor.sample();
    const Mark now{ClockNs(CLOCK_PROCESS_CPUTIME_ID), toolPolls, floor};
    if (!m_marks.empty()) {
        const Mark& last = m_marks.back();
        const auto polls = static_cast<double>(now.toolPolls - last.toolPolls);
        const auto cycles = static_cast<double>(now.floor.cycles - last.floor.cycles);
        // A slice without a poll or without a cycle has no ratio and gives no pair, but its mark
        // is still kept and starts the next slice. 12 ms of CPU over 4 polls gives 3 ms per poll.
        if (polls > 0 && cycles > 0) {
            m_pairs.push_back(
                {static_cast<double>(now.toolCpuNs - last.toolCpuNs) / 1e6 / polls,
                 static_cast<double>(now.floor.cpuNs - last.floor.cpuNs) / 1e6 / cycles});
        }
    }
    m_marks.push_back(now);
}

double SameSecondsPairs::floorPaintsPerCycle() const {
    if (m_marks.size() < 2)
        return 0;
    const auto cycles =
        static_cast<double>(m_marks.back().floor.cycles - m_marks.front().floor.cycles);
    const auto paints =
        static_cast<double>(m_marks.back().floor.paints - m_marks.front().floor.paints);
    return cycles > 0 ? paints / cycles : 0;
}
