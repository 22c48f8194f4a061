#pragma once

#include "calibration/batchrecord.h"
#include "records/calibrationhistory.h"

#include <QString>

class QSettings;

// What the assistant remembers between runs, so it starts where the technician left off.
struct AssistantSettings {
    QString port;
    int baud = 9600;
    int address = 1;
    int extraWaitMs = 0;
    int intervalMs = 1000;
    int spanMinutes = 10;
    int windowSeconds = 300;
    double temperatureSpread = 0.1;
    double humiditySpread = 0.5;
    double temperatureTolerance = 0.1;
    double humidityTolerance = 0.5;
    QString folder;          // where the file dialogs open
    QString calibrationFile; // the calibration CSV
    int step = 0;            // the tab shown last
};

// Missing or unreadable values keep their defaults.
AssistantSettings LoadAssistantSettings(const QSettings& settings);
void SaveAssistantSettings(QSettings& settings, const AssistantSettings& values);

// The chamber-load step's own settings. The room's conditions entered by hand are not among
// them: they are the day's, and yesterday's must not reach a certificate unnoticed.
struct ChamberSettings {
    int intervalMs = 1000;
    int windowSeconds = 300;
    double temperatureSpread = 0.1;
    double humiditySpread = 0.5;
    double temperatureTolerance = 0.1;
    double humidityTolerance = 0.5;
    double uniformityTemperature = 0.0; // ± °C
    double uniformityHumidity = 0.0;    // ± %RH
    DecisionRule rule = DecisionRule::SimpleAcceptance;
    int roomSensor = 0; // the address of the load's sensor the room is read from; 0: entered
};

// A value this step never saved (an assistant from before it kept its own) starts from the
// single sensor's window, spreads and tolerances, as the step always did; missing or unreadable
// values keep that.
ChamberSettings LoadChamberSettings(const QSettings& settings, const AssistantSettings& single);
void SaveChamberSettings(QSettings& settings, const ChamberSettings& values);

// The lab's details every certificate carries, and the calibration interval the history's next
// due dates are counted with (1..120 months).
struct LabDetails {
    CalibrationLab lab;
    int intervalMonths = kDefaultCalibrationIntervalMonths;
};

LabDetails LoadLabDetails(const QSettings& settings);
void SaveLabDetails(QSettings& settings, const LabDetails& values);
// The lab as the application's QSettings remember it, for a chamber-load's certificates; no
// widgets.
CalibrationLab LabSettings();
// The calibration interval in months, likewise.
int CalibrationIntervalMonths();
