#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Registers 0..4 of a sensor as numbers; the first four in hundredths, signed.
struct SensorReading {
    int temperature = 0;       // °C × 100
    int humidity = 0;          // %RH × 100
    int temperatureOffset = 0; // °C × 100
    int humidityOffset = 0;    // %RH × 100
    int baud = 0;
};

// The reading in a clean reply to ReadingRequest; nullopt when it holds other than five
// registers.
std::optional<SensorReading> ReadingFromReply(const QByteArray& reply);

// v / 100 with two decimals and '.', whatever the locale: "-0.05", "25.00".
QString HundredthsText(int v);
