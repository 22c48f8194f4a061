#include "sim/quantity.h"

#include <cmath>
#include <numbers>

namespace sim {

namespace {

// SplitMix64: a strong 64-bit mix, so neighbouring cycles get unrelated noise.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

} // namespace

void Quantity::jumpTo(double value) {
    m_from = value;
    m_target = value;
}

void Quantity::moveTo(double value, double seconds) {
    m_from = trueValue(seconds);
    m_since = seconds;
    m_target = value;
}

double Quantity::trueValue(double seconds) const {
    if (m_tau <= 0)
        return m_target;
    if (seconds <= m_since)
        return m_from;
    return m_target + (m_from - m_target) * std::exp(-(seconds - m_since) / m_tau);
}

double Quantity::noise(std::int64_t cycle) const {
    if (m_noiseSd <= 0)
        return 0;
    // Box-Muller over two uniforms made from (seed, cycle) alone: the noise of a cycle does not
    // depend on how often, or whether, earlier cycles were read.
    const std::uint64_t a = mix(m_noiseSeed ^ mix(static_cast<std::uint64_t>(cycle)));
    const std::uint64_t b = mix(a);
    const double u1 = static_cast<double>((a >> 11) + 1) * 0x1p-53; // (0, 1]
    const double u2 = static_cast<double>(b >> 11) * 0x1p-53;       // [0, 1)
    return m_noiseSd * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

} // namespace sim
