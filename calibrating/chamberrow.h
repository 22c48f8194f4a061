#pragma once

#include "calibration/settlingfit.h"
#include "calibration/stability.h"
#include "sensorlink/reading.h"

#include <QString>
#include <cstdint>
#include <optional>

// One sensor of a chamber-load as the "watch all" table shows it: what it reads, how settled
// each quantity is and where the settling prediction puts it.
struct ChamberRow {
    QString tag; // the label on the probe, as the technician gave it
    std::uint8_t address = 0;
    bool answering = true;
    std::optional<SensorReading> reading; // the latest clean one
    Stability temperature;                // spread and trend over the window
    Stability humidity;
    SettlingPrediction temperaturePrediction;
    SettlingPrediction humidityPrediction;
    bool stable = false; // both quantities
    // Until both are stable: at the least (if the readings held still from now on), and as
    // the predictions expect it, where both can say.
    qint64 msAtLeast = 0;
    std::optional<qint64> msExpected;
};
