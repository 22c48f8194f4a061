/*
 * Answers Modbus RTU requests as one simulated sensor. handle() decides from the address whether a
 * request concerns it, then reads through registerValue() or changes state through write(), and
 * builds the reply with its CRC. An empty result means silence on the line. A written offset or
 * address is state that later requests see. handle() does not check the CRC of a request, so
 * callers must pass whole frames that have already been verified.
 */
#include "sim/sensor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalAddress = 2;
constexpr std::uint8_t kIllegalValue = 3;

// Values outside the range stick at its ends instead of wrapping. For example, -5.25 arrives as
// -525 and leaves as 0xFDF3.
std::uint16_t toRegister(long hundredths) {
    // Signed registers travel as 16-bit two's complement.
    const long clamped = std::clamp(hundredths, -32768L, 32767L);
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(clamped));
}

std::uint16_t be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

void push16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

double wave(double seconds, double period, double phase = 0.0) {
    return std::sin(2.0 * std::numbers::pi * seconds / period + phase);
}

} // namespace

std::uint16_t Sensor::registerValue(int index, double seconds) const {
    // Readings change once a second, like the sensor's own measuring cycle.
    const double t = std::floor(seconds);
    const auto cycle = static_cast<std::int64_t>(t);
    // Bias and noise belong to the raw reading; the stored offset is added later, in hundredths:
    // 23.45 with an offset of -30 reads 2315.
    double temperature =
        m_temperature.trueValue(t) + m_biasTemperature + m_temperature.noise(cycle);
    double humidity = m_humidity.trueValue(t) + m_biasHumidity + m_humidity.noise(cycle);
    if (!m_steady) {
        // Waves of unequal period keep the readings drifting, by at most 0.75 °C and 2.8 %RH.
        temperature += 0.6 * wave(t, 97.0) + 0.15 * wave(t, 11.0);
        humidity += 2.5 * wave(t, 181.0, 0.7) + 0.3 * wave(t, 17.0);
    }
    switch (index) {
    case 0:
        return toRegister(std::lround(temperature * 100.0) + m_temperatureOffset);
    case 1:
        return toRegister(std::lround(humidity * 100.0) + m_humidityOffset);
    case 2:
        return static_cast<std::uint16_t>(m_temperatureOffset);
    case 3:
        return static_cast<std::uint16_t>(m_humidityOffset);
    case 4:
        return m_baudRate;
    default:
        return 0;
    }
}

// Returns 0 when the write is to be confirmed, otherwise the exception code. 0 does not prove a
// change: with m_keepOffsets set, an offset stays as it was and the write is still confirmed.
std::uint8_t Sensor::write(std::uint16_t reg, std::uint16_t value) {
    switch (reg) {
    case 0x0A00:
        if (!m_keepOffsets)
            m_temperatureOffset = static_cast<std::int16_t>(value);
        return 0;
    case 0x0A02:
        if (!m_keepOffsets)
            m_humidityOffset = static_cast<std::int16_t>(value);
        return 0;
    case 0x0A04:
        if (value != 2400 && value != 4800 && value != 9600 && value != 19200)
            return kIllegalValue;
        serveOnlyAt(value);
        return 0;
    case 0x0B00:
        if (!validAddress(value))
            return kIllegalValue;
        m_address = static_cast<std::uint8_t>(value);
        return 0;
    default:
        return kIllegalAddress;
    }
}

std::optional<Bytes> Sensor::handle(std::span<const std::uint8_t> request, double seconds) {
    if (request.size() < 4)
        return std::nullopt;
    const std::uint8_t to = request[0];
    const std::uint8_t function = request[1];
    const bool query = to == kQueryAddress;
    const bool broadcast = to == 0;
    if (!query && !broadcast && to != m_address)
        return std::nullopt;

    // A real sensor answers the query address with its own address in byte 0: that is how
    // the tool learns it.
    const std::uint8_t from = m_address;
    auto exception = [&](std::uint8_t code) -> std::optional<Bytes> {
        if (broadcast)
            return std::nullopt;
        Bytes reply{from, static_cast<std::uint8_t>(function | 0x80), code};
        appendCrc(reply);
        return reply;
    };

    if (function == 3 && request.size() == 8) {
        if (broadcast)
            return std::nullopt;
        const std::uint16_t start = be16(request, 2);
        const std::uint16_t count = be16(request, 4);
        // At most 125 registers, or 250 data bytes, so the byte count fits in its single byte.
        if (count < 1 || count > 125)
            return exception(kIllegalValue);
        Bytes reply{from, 3, static_cast<std::uint8_t>(2 * count)};
        if (query) {
            // At the query address the only register is the sensor's address.
            if (start != 0 || count != 1)
                return exception(kIllegalAddress);
            push16(reply, m_address);
        } else {
            // The sum is an int, so start 65535 with count 2 gives 65537 and is refused rather
            // than wrapping to 1.
            if (start + count > kRegisterCount)
                return exception(kIllegalAddress);
            for (int i = start; i < start + count; ++i)
                push16(reply, registerValue(i, seconds));
        }
        appendCrc(reply);
        return reply;
    }
    if (function == 6 && request.size() == 8) {
        const std::uint16_t reg = be16(request, 2);
        // Only a write to the sensor's own address is refused; the query address and a broadcast
        // still reach write().
        if (m_refuseOwnWrites && to == m_address && (reg == 0x0A00 || reg == 0x0A02))
            return exception(kIllegalAddress);
        // A broadcast write takes effect as well, but gets no reply, neither echo nor exception.
        const std::uint8_t code = write(reg, be16(request, 4));
        if (code != 0)
            return exception(code);
        if (broadcast)
            return std::nullopt;
        Bytes reply(request.begin(), request.begin() + 6);
        // from was taken before write(), so a change of address is confirmed from the old one; it
        // also replaces the query address in the echo.
        reply[0] = from;
        appendCrc(reply);
        return reply;
    }
    // Functions 3 and 6 also end here when the request is not 8 bytes long.
    return exception(kIllegalFunction);
}

} // namespace sim
