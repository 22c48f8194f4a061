#pragma once

#include "calibration/calibrationrecord.h"
#include "calibration/quantity.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

// The reference instrument a chamber-load is compared against, as its own certificate states it.
struct ReferenceInstrument {
    QString name;
    QString serial;
    QString certificate;                 // the number of its calibration certificate
    QDate due;                           // its calibration is valid up to and including this day
    double temperatureUncertainty = 0.0; // expanded (k = 2), °C
    double humidityUncertainty = 0.0;    // expanded (k = 2), %RH
};

// The parts of one quantity's expanded uncertainty (k = 2), each as a standard uncertainty in
// the quantity's unit, combined root-sum-square.
struct UncertaintyBudget {
    double reference = 0.0;  // the reference's expanded uncertainty / 2
    double resolution = 0.0; // the sensor's 0.01 step, as a rectangular distribution
    double stability = 0.0;  // the spread of the stability window, as a rectangular distribution
    double uniformity = 0.0; // the chamber's uniformity the technician gave, rectangular
    double expanded = 0.0;   // 2 × √(sum of squares)
};

// How a result is judged against the tolerance.
enum class DecisionRule {
    SimpleAcceptance, // pass when |error| ≤ tolerance
    GuardBanded,      // pass when |error| + U ≤ tolerance
};

// One quantity of one sensor in a batch: the single-sensor record's part, plus its uncertainty.
struct BatchQuantity {
    CalibratedQuantity calibrated;
    std::optional<UncertaintyBudget> asFoundUncertainty;
    std::optional<UncertaintyBudget> asLeftUncertainty;
};

// What became of one sensor of the load.
enum class BatchSensorState {
    Calibrated,    // written at its own address, read back, settled again and judged
    MustBeAlone,   // did not take a write at its own address: calibrate it alone on the line
    NoReply,       // stopped answering before it could be calibrated
    NotCalibrated, // the run ended before this sensor's turn
};

// One sensor of a chamber-load, as its certificate reports it.
struct BatchSensor {
    QString tag; // the label on the probe
    int address = 0;
    QString model = QStringLiteral("KV4627S");
    std::optional<BatchQuantity> temperature;
    std::optional<BatchQuantity> humidity;
    BatchSensorState state = BatchSensorState::NotCalibrated;
    QString stateDetail; // the line's words for why it is not calibrated ("exception 2")
    QString certificateNumber;
    // The settling as it was watched, minutes since the first reading of the load the run saw
    // against the value, and the stability windows used for as-found and as-left (same time
    // base).
    QList<QPointF> temperatureTrace;
    QList<QPointF> humidityTrace;
    std::optional<std::pair<double, double>> asFoundWindow;
    std::optional<std::pair<double, double>> asLeftWindow;

    std::optional<BatchQuantity>& quantity(Quantity q) {
        return q == Quantity::Temperature ? temperature : humidity;
    }
    const std::optional<BatchQuantity>& quantity(Quantity q) const {
        return q == Quantity::Temperature ? temperature : humidity;
    }
};

// Who and where: what a certificate says about the lab and the people.
struct CalibrationLab {
    QString name;
    QString address;
    QString customer; // optional
    QString calibratedBy;
    QString approvedBy;
};

// The room the chamber stands in while the load is calibrated.
struct RoomConditions {
    std::optional<double> temperature;
    std::optional<double> humidity;
    QString source; // "entered", or the tag of the sensor they were read from
};

// One chamber-load calibrated in one settling, against one reference.
struct BatchRecord {
    QString batchNumber;
    QDateTime started;
    QDateTime finished;
    QString port;
    int baud = 0;
    ReferenceInstrument reference;
    CalibrationLab lab;
    RoomConditions room;
    double temperatureTolerance = 0.0;
    double humidityTolerance = 0.0;
    double chamberUniformityTemperature = 0.0; // ± °C, as the technician gave it
    double chamberUniformityHumidity = 0.0;    // ± %RH
    DecisionRule rule = DecisionRule::SimpleAcceptance;
    RunOutcome outcome = RunOutcome::Failed;
    RunStop stop = RunStop::None; // why it ended before its verdict
    QList<BatchSensor> sensors;
};
