#pragma once

#include "sim/quantity.h"
#include "sim/rtu.h"

#include <cstdint>
#include <optional>
#include <span>

namespace sim {

// The register model of a KV4627S temperature and humidity sensor and its Modbus answers.
class Sensor {
public:
    // Every KV4627S also answers this address, whatever its own; the configuration tools use
    // it to find a sensor whose address is unknown.
    static constexpr std::uint8_t kQueryAddress = 250;
    static constexpr int kRegisterCount = 5;

    std::uint8_t address() const { return m_address; }
    void setAddress(std::uint8_t address) { m_address = address; }
    // Raw (uncalibrated) true values; with drift on they are the centre of the slow wander.
    // set: at once, as at start-up; move: from `seconds` on, settling with the time constant.
    void setTemperature(double celsius) { m_temperature.jumpTo(celsius); }
    void setHumidity(double percent) { m_humidity.jumpTo(percent); }
    void moveTemperature(double celsius, double seconds) { m_temperature.moveTo(celsius, seconds); }
    void moveHumidity(double percent, double seconds) { m_humidity.moveTo(percent, seconds); }
    void setSettling(double tauSeconds) {
        m_temperature.setTau(tauSeconds);
        m_humidity.setTau(tauSeconds);
        m_tauSeconds = tauSeconds;
    }
    double settling() const { return m_tauSeconds; }
    // What this sensor's element reads above the chamber's true value, before any offset: the
    // error a calibration finds and corrects.
    void setBias(double celsius, double percent) {
        m_biasTemperature = celsius;
        m_biasHumidity = percent;
    }
    double biasTemperature() const { return m_biasTemperature; }
    double biasHumidity() const { return m_biasHumidity; }
    // Standard deviations in °C and %RH; each sensor wants a seed of its own.
    void setNoise(double celsius, double percent, std::uint64_t seed) {
        m_temperature.setNoise(celsius, seed * 2);
        m_humidity.setNoise(percent, seed * 2 + 1);
    }
    void setSteady(bool steady) { m_steady = steady; }
    // Offset writes are confirmed as taken, but the offsets stay as they were.
    void setKeepOffsets(bool keep) { m_keepOffsets = keep; }
    bool keepsOffsets() const { return m_keepOffsets; }
    // An offset write at the sensor's own address gets exception 02; at 250 it is taken, as by
    // a sensor whose firmware takes its calibration only through the configuration address.
    void setRefuseOwnWrites(bool refuse) { m_refuseOwnWrites = refuse; }
    std::uint16_t baudRate() const { return m_baudRate; }
    // Until a rate is written or given (the simulator gives one unless --any-rate) the sensor
    // answers at whatever rate the port is set to; after, at that rate only, as a real one does.
    void serveOnlyAt(std::uint16_t baud) {
        m_baudRate = baud;
        m_rateFixed = true;
    }
    bool rateFixed() const { return m_rateFixed; }
    // The pause between the end of a request and this sensor's reply.
    double turnaroundMs() const { return m_turnaroundMs; }
    void setTurnaroundMs(double ms) { m_turnaroundMs = ms; }
    bool servesAt(int baud) const { return !m_rateFixed || baud == m_baudRate; }

    // Register 0..4 as the sensor reports it `seconds` after start.
    std::uint16_t registerValue(int index, double seconds) const;

    // The reply to one request frame (CRC already checked), or none when the sensor keeps
    // quiet: another device's address, or a broadcast.
    std::optional<Bytes> handle(std::span<const std::uint8_t> request, double seconds);

    static bool validAddress(long address) { return address >= 1 && address <= 247; }

private:
    // Modbus exception code, 0 when the write was taken.
    std::uint8_t write(std::uint16_t reg, std::uint16_t value);

    std::uint8_t m_address = 1;
    Quantity m_temperature{25.0};
    Quantity m_humidity{60.0};
    std::int16_t m_temperatureOffset = 0; // × 100, as written to 0A00
    std::int16_t m_humidityOffset = 0;    // × 100, as written to 0A02
    std::uint16_t m_baudRate = 9600;
    bool m_rateFixed = false;
    bool m_steady = false;
    bool m_keepOffsets = false;
    bool m_refuseOwnWrites = false;
    double m_turnaroundMs = 2.0;
    double m_tauSeconds = 0;
    double m_biasTemperature = 0;
    double m_biasHumidity = 0;
};

} // namespace sim
