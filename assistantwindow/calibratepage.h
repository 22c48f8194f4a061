#pragma once

#include "assistantwindow/calibrationrun.h"

#include <QWidget>
#include <functional>
#include <optional>

class Messenger;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class WatchSession;

// Step 3, 校准: the references and tolerances, calibrate once stable or at once (with a
// warning), the steps of the write as they happen, and the verdict. An optional second
// reference point shows a slope error that no offset can fix.
class CalibratePage : public QWidget {
    Q_OBJECT

public:
    CalibratePage(WatchSession* watch, CalibrationRun* run, Messenger* messenger,
                  std::function<int(const QString&)> sensorsOnPort, QWidget* parent = nullptr);

    QLineEdit* temperatureReferenceField() const { return m_temperatureReference; }
    QLineEdit* humidityReferenceField() const { return m_humidityReference; }
    QDoubleSpinBox* temperatureToleranceField() const { return m_temperatureTolerance; }
    QDoubleSpinBox* humidityToleranceField() const { return m_humidityTolerance; }
    QPushButton* whenStableButton() const { return m_whenStable; }
    QPushButton* nowButton() const { return m_now; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* verdictLabel() const { return m_verdict; }
    QPlainTextEdit* steps() const { return m_steps; }
    QTableWidget* results() const { return m_results; }
    QLineEdit* secondTemperatureField() const { return m_secondTemperature; }
    QLineEdit* secondHumidityField() const { return m_secondHumidity; }
    QPushButton* secondPointButton() const { return m_checkSecond; }

signals:
    void calibrated(const CalibrationRecord& record);

private:
    // The request from the fields; nullopt after telling the technician what is wrong.
    std::optional<CalibrationRequest> requestFromFields();
    void calibrateWhenStable();
    void calibrateNow();
    void cancel();
    void onPolled();
    void begin(const CalibrationRequest& request);
    void onStep(const QString& text);
    void onFinished(const CalibrationRecord& record);
    void onFailed(const QString& message);
    void checkSecondPoint();
    bool requestedStable(const CalibrationRequest& request, qint64* msLeft) const;
    void showBusy(bool busy);
    void step(const QString& text);

    WatchSession* m_watch;
    CalibrationRun* m_run;
    Messenger* m_messenger;
    std::function<int(const QString&)> m_sensorsOnPort;
    QLineEdit* m_temperatureReference;
    QLineEdit* m_humidityReference;
    QDoubleSpinBox* m_temperatureTolerance;
    QDoubleSpinBox* m_humidityTolerance;
    QPushButton* m_whenStable;
    QPushButton* m_now;
    QPushButton* m_cancel;
    QPlainTextEdit* m_steps;
    QTableWidget* m_results;
    QLabel* m_verdict;
    QLineEdit* m_secondTemperature;
    QLineEdit* m_secondHumidity;
    QPushButton* m_checkSecond;
    QLabel* m_secondResult;
    std::optional<CalibrationRequest> m_armed;
    std::optional<CalibrationRecord> m_last;
};
