#pragma once

#include <cstdint>

namespace sim {

// One quantity as the sensor's element measures it: a true value that moves toward each new
// set point exponentially with time constant tau (at once when tau is 0), and gaussian
// measurement noise drawn once per measuring cycle, the same for every read in that cycle.
class Quantity {
public:
    explicit Quantity(double value = 0) : m_from(value), m_target(value) {}

    void setTau(double seconds) { m_tau = seconds; }
    // noiseSeed makes the noise of each cycle repeatable: the same seed, the same noise.
    void setNoise(double standardDeviation, std::uint64_t noiseSeed) {
        m_noiseSd = standardDeviation;
        m_noiseSeed = noiseSeed;
    }

    // The true value is value from now on (at start-up).
    void jumpTo(double value);
    // From `seconds` on the true value heads for value, starting where it is then.
    void moveTo(double value, double seconds);
    double target() const { return m_target; }

    double trueValue(double seconds) const;
    double noise(std::int64_t cycle) const;

private:
    double m_from;
    double m_target;
    double m_since = 0;
    double m_tau = 0;
    double m_noiseSd = 0;
    std::uint64_t m_noiseSeed = 0;
};

} // namespace sim
