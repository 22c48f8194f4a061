#pragma once

#include "calibration/calibrationrecord.h"

#include <QString>

// One A4 page for one calibration run, finished or not: the sensor, the references and
// tolerances, as-found and as-left, each offset before, meant and read back with what became
// of its write, the result and why a run ended early, and the times. Returns an empty string
// on success, else the system's reason the file could not be written. creator: the program,
// for the PDF's properties.
QString WriteCalibrationReport(const QString& path, const CalibrationRecord& record,
                               const QString& creator);
