#pragma once

#include "calibration/verdict.h"

#include <QDateTime>
#include <QString>
#include <optional>

// One quantity's part of a calibration.
struct CalibratedQuantity {
    double reference = 0.0;
    double tolerance = 0.0;
    double asFound = 0.0;
    double asLeft = 0.0;
    double offsetBefore = 0.0;
    double offsetAfter = 0.0;
    Verdict verdict = Verdict::Fail;
};

// One calibration of one sensor, as the calibration CSV keeps it.
struct CalibrationRecord {
    QDateTime started;  // when the as-found values were taken
    QDateTime written;  // when the offsets were written
    QDateTime finished; // when the as-left values were taken
    QString port;
    int baud = 0;
    int address = 0;
    std::optional<CalibratedQuantity> temperature;
    std::optional<CalibratedQuantity> humidity;

    // Pass when every calibrated quantity passed.
    bool passed() const;
};

// "pass", "fail", "moved away".
QString VerdictWord(Verdict verdict);

// Header and one row of the calibration CSV, without the line end: ',' between fields and
// '.' in numbers whatever the locale; the fields of a quantity not calibrated are empty.
QString CalibrationCsvHeader();
QString CalibrationCsvLine(const CalibrationRecord& record);

// Appends the row to path, writing the header first when the file is new or empty. Returns
// an empty string on success, else the system's reason.
QString AppendCalibrationRecord(const QString& path, const CalibrationRecord& record);
