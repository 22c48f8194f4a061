#pragma once

#include "calibration/calibrationrecord.h"

#include <QCoreApplication>
#include <QString>

// The words a calibration's record is told in, in the window's language: one text per verdict,
// per write's fate and per run's end, shared by the Calibrate page and the PDF report.
class RecordTexts {
    Q_DECLARE_TR_FUNCTIONS(RecordTexts)

public:
    // 温度, 湿度.
    static QString quantity(Quantity quantity);
    static QString verdict(Verdict verdict);
    static QString fate(WriteFate fate);
    // 合格, 不合格, 部分完成, 已取消, 失败.
    static QString result(const CalibrationRecord& record);
    // Each calibrated quantity's state: "温度：修正值 0.00 → 0.80，已写入并读回一致" …
    static QStringList quantityStates(const CalibrationRecord& record);
    // Why the run ended before its verdict; empty for a judged run.
    static QString reason(const CalibrationRecord& record);
};
