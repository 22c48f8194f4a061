#pragma once

#include "calibrating/chamberwatch.h"

#include <QHash>
#include <QList>

// A watch on a chamber-load that the test sets by hand: the load's addresses, each sensor's
// last reading, whether it answers, and each quantity's stability (stable or not, around which
// mean, over how wide a spread) with the readings it was taken over. round() reports a round
// as the real watch does after asking every sensor once.
class FakeChamberWatch : public ChamberWatch {
    Q_OBJECT

public:
    using ChamberWatch::ChamberWatch;

    QList<std::uint8_t> addresses() const override { return m_addresses; }
    Stability stability(std::uint8_t address, Quantity quantity) const override {
        return m_sensors.value(address).stability[index(quantity)];
    }
    QList<Sample> samples(std::uint8_t address, Quantity quantity) const override {
        return m_sensors.value(address).samples[index(quantity)];
    }
    std::optional<SensorReading> lastReading(std::uint8_t address) const override {
        return m_sensors.value(address).last;
    }
    bool answering(std::uint8_t address) const override {
        return m_sensors.value(address).answering;
    }
    bool polling() const override { return m_polling; }
    void pausePolling() override {
        ++pauses;
        m_polling = false;
    }
    bool resumePolling() override {
        m_polling = m_canPoll;
        return m_canPoll;
    }
    void restartStability() override {
        ++restarts;
        // Readings before the restart no longer count: nothing in any window, none stable.
        for (Sensor& sensor : m_sensors) {
            sensor.stability[0] = sensor.stability[1] = {};
            sensor.samples[0].clear();
            sensor.samples[1].clear();
        }
    }

    // The load; each sensor answers, with offsets 0 and 9600 baud until set otherwise.
    void setLoad(const QList<std::uint8_t>& addresses) {
        m_addresses = addresses;
        for (const std::uint8_t address : addresses)
            m_sensors[address].last = SensorReading{2500, 5000, 0, 0, 9600};
    }
    void setLast(std::uint8_t address, const std::optional<SensorReading>& reading) {
        m_sensors[address].last = reading;
    }
    void setAnswering(std::uint8_t address, bool answering) {
        m_sensors[address].answering = answering;
    }
    void setCanPoll(bool canPoll) { m_canPoll = canPoll; }
    // Ten readings a second apart from fromMs, spread evenly over [mean - spread/2,
    // mean + spread/2], all in the window.
    void setStable(std::uint8_t address, Quantity quantity, double mean, double spread = 0.0,
                   bool stable = true, qint64 fromMs = 0) {
        Sensor& sensor = m_sensors[address];
        QList<Sample>& samples = sensor.samples[index(quantity)];
        samples.clear();
        constexpr int kCount = 10;
        for (int i = 0; i < kCount; ++i) {
            const double step = spread / (kCount - 1);
            samples.append({fromMs + 1000 * i, mean - spread / 2 + step * i, true});
        }
        Stability s;
        s.stable = stable;
        s.msLeft = stable ? 0 : 60000;
        s.statistics.count = kCount;
        s.statistics.mean = mean;
        s.statistics.minimum = mean - spread / 2;
        s.statistics.maximum = mean + spread / 2;
        s.statistics.spread = spread;
        sensor.stability[index(quantity)] = s;
    }
    void round() { emit roundDone(); }
    void lose() {
        m_polling = false;
        emit lost(QStringLiteral("gone"));
    }

    int pauses = 0;
    int restarts = 0;

private:
    struct Sensor {
        std::optional<SensorReading> last;
        bool answering = true;
        Stability stability[2];
        QList<Sample> samples[2];
    };
    static int index(Quantity quantity) { return quantity == Quantity::Temperature ? 0 : 1; }

    QList<std::uint8_t> m_addresses;
    QHash<std::uint8_t, Sensor> m_sensors;
    bool m_polling = true;
    bool m_canPoll = true;
};
