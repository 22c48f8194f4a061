#pragma once

#include "calibrating/calibrationrun.h"

#include <QWidget>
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
                  QWidget* parent = nullptr);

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

    // The window is closing once the run has its outcome: no message box any more, the
    // steps say why the window waits.
    void setClosing();

signals:
    // A run ended, judged or not: its record is to be kept.
    void calibrated(const CalibrationRecord& record);

private:
    // The request from the fields; nullopt after telling the technician what is wrong.
    std::optional<CalibrationRequest> requestFromFields();
    void calibrateWhenStable();
    void calibrateNow();
    void cancel();
    void begin(const CalibrationRequest& request);
    // The refusal in the technician's words, in the steps and a message.
    void refuse(const RunRefusal& refusal);
    void onDisarmed(Disarm why);
    void onWriting(Quantity quantity, int hundredths);
    void onWaitingForWrite(Quantity quantity);
    void onWritten(const OffsetWriteResult& result);
    void onEnded(const CalibrationRecord& record);
    void showJudged(const CalibrationRecord& record);
    void showUnfinished(const CalibrationRecord& record);
    void checkSecondPoint();
    void showBusy();
    void tell(const QString& text);
    void step(const QString& text);

    WatchSession* m_watch;
    CalibrationRun* m_run;
    Messenger* m_messenger;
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
    std::optional<CalibrationRecord> m_last;
    QString m_stopText; // what the write that stopped the run came to, for its message
    bool m_closing = false;
};
