#pragma once

#include "calibration/calibrationrecord.h"

#include <QString>

// One A4 page: the sensor, the references and tolerances, as-found and as-left, the offsets
// before and after, the verdict and the times. Returns an empty string on success, else why
// the file could not be written.
QString WriteCalibrationReport(const QString& path, const CalibrationRecord& record);
