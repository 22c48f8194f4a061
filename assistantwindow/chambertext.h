#pragma once

#include "calibrating/batchcalibration.h"
#include "calibration/batchrecord.h"
#include "calibration/referencecheck.h"

#include <QCoreApplication>
#include <QString>

// The words the chamber-load step tells its causes in, in the window's language: why a run
// would not begin, why a reference may not be used, what became of each sensor.
class ChamberText {
    Q_DECLARE_TR_FUNCTIONS(ChamberText)

public:
    static QString refusal(const BatchRefusal& refusal, const QString& tag);
    static QString reference(const ReferenceRefusal& refusal);
    static QString sensorState(BatchSensorState state);
    static QString rule(DecisionRule rule);
};
