#pragma once

#include "calibration/calibrationrecord.h"

#include <QString>

// The calibration record: one row per calibration run, finished or not, with per quantity the
// reference, tolerance, as-found, the offset before, the offset meant, what became of the
// write, the offset read back (what the sensor holds now), the as-left and the verdict; then
// the run's result and the reason it ended early. The fields of a quantity not calibrated are
// empty. The columns are listed in the README.

// "pass", "fail", "moved away".
QString VerdictWord(Verdict verdict);
// "not sent", "unconfirmed", "verified", "read back different", "read-back failed".
QString FateWord(WriteFate fate);
// "pass" or "fail" for a judged run, else "partial", "cancelled", "failed".
QString ResultWord(const CalibrationRecord& record);
// Why the run ended before its verdict, in English words; empty for a judged run.
QString ReasonWords(const CalibrationRecord& record);

// Header and one row, without the line end.
QString CalibrationCsvHeader();
QString CalibrationCsvLine(const CalibrationRecord& record);

// Appends the row to path, writing the header first when the file does not hold it yet (a
// new file, or one begun by an earlier version with other columns). Returns an empty string
// on success, else the system's reason.
QString AppendCalibrationRecord(const QString& path, const CalibrationRecord& record);
