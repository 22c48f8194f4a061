#pragma once

#include "calibrating/calibrationwatch.h"

// A watch the test sets by hand: the target, the last reading, and whether each quantity is
// stable around which mean. poll() reports a reading as the real watch does after a poll.
class FakeCalibrationWatch : public CalibrationWatch {
    Q_OBJECT

public:
    using CalibrationWatch::CalibrationWatch;

    SensorTarget target() const override { return m_target; }
    Stability stability(Quantity quantity) const override {
        return quantity == Quantity::Temperature ? m_temperature : m_humidity;
    }
    std::optional<SensorReading> lastReading() const override { return m_last; }
    bool polling() const override { return m_polling; }
    void pausePolling() override { m_polling = false; }
    bool resumePolling() override {
        m_polling = m_canPoll;
        return m_canPoll;
    }
    void restartStability() override {
        ++restarts;
        // Readings before the restart no longer count: nothing in the window, not stable.
        m_temperature = {};
        m_humidity = {};
    }

    void setTarget(const SensorTarget& target) { m_target = target; }
    void setLast(const SensorReading& reading) { m_last = reading; }
    void setCanPoll(bool canPoll) { m_canPoll = canPoll; }
    void setStable(Quantity quantity, double mean, bool stable = true) {
        Stability s;
        s.stable = stable;
        s.statistics.count = 10;
        s.statistics.mean = mean;
        (quantity == Quantity::Temperature ? m_temperature : m_humidity) = s;
    }
    void poll() { emit polled(PolledReading{}); }
    void lose() {
        m_polling = false;
        emit lost(QStringLiteral("gone"));
    }

    int restarts = 0;

private:
    SensorTarget m_target{QStringLiteral("COM1"), QStringLiteral("/dev/null"), 9600, 7};
    std::optional<SensorReading> m_last;
    Stability m_temperature;
    Stability m_humidity;
    bool m_polling = true;
    bool m_canPoll = true;
};
