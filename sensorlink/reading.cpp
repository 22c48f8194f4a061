/*
 * Turns a reply's five registers into a SensorReading, and writes hundredths as decimal text in
 * integer arithmetic.
 */
#include "sensorlink/reading.h"

#include "codec/registerread.h"

std::optional<SensorReading> ReadingFromReply(const QByteArray& reply) {
    const auto values = RegisterValues(reply);
    if (!values || values->size() != 5)
        return std::nullopt;
    // The first four registers are signed 16-bit two's complement; the baud rate is not.
    auto signedValue = [&](int i) { return int{static_cast<std::int16_t>(values->at(i))}; };
    SensorReading reading;
    // A register value of 65531 becomes -5, which is -0.05 °C.
    reading.temperature = signedValue(0);
    reading.humidity = signedValue(1);
    reading.temperatureOffset = signedValue(2);
    reading.humidityOffset = signedValue(3);
    reading.baud = values->at(4);
    return reading;
}

QString HundredthsText(int v) {
    // Widened because negating the lowest int would overflow.
    const qint64 wide = v;
    const qint64 magnitude = wide < 0 ? -wide : wide;
    QString text;
    // The sign is written apart because -5 / 100 is 0 and would lose it.
    if (wide < 0)
        text += QLatin1Char('-');
    text += QString::number(magnitude / 100);
    text += QLatin1Char('.');
    text += QString::number(magnitude % 100).rightJustified(2, QLatin1Char('0'));
    return text;
}
