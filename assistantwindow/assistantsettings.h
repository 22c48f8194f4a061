#pragma once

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
