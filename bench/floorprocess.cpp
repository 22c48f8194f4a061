/*
 * Starts the floor program, waits until the shared tally shows it cycling, and samples its CPU
 * time through a clock tied to the child's pid. stop() leaves the tally mapped, so the counts can
 * still be read afterwards.
 */
#include "bench/floorprocess.h"

#include "bench/processclock.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

bool FloorProcess::start(const std::string& program, FloorWidgets widgets,
                         const std::string& tallyPath) {
    m_tally = MapFloorTally(tallyPath);
    if (!m_tally)
        return false;
    // A reused file still holds the last run's counts; unless they are zeroed before the child
    // starts, the wait below could end at once.
    m_tally->cycles.store(0);
    m_tally->paints.store(0);
    const char* which = widgets == FloorWidgets::LikeTheWindow ? "now" : "stood";
    if (!m_process.start({program, "--widgets", which, "--tally", tallyPath}, {}))
        return false;
    if (::clock_getcpuclockid(m_process.pid(), &m_clock) != 0)
        return false;
    // Running once its first cycles have been made.
    for (int i = 0; i < 200 && m_tally->cycles.load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return m_tally->cycles.load() >= 3;
}

void FloorProcess::stop() {
    m_process.stop(SIGTERM, 3000);
}

FloorProcess::Sample FloorProcess::sample() const {
    Sample s;
    if (m_process.running())
        s.cpuNs = std::max<std::int64_t>(0, ClockNs(m_clock));
    if (m_tally) {
        s.cycles = m_tally->cycles.load(std::memory_order_relaxed);
        s.paints = m_tally->paints.load(std::memory_order_relaxed);
    }
    return s;
}
