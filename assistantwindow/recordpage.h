#pragma once

#include "calibration/calibrationrecord.h"
#include "sensorlink/poller.h"

#include <QWidget>
#include <optional>

class Messenger;
class QLabel;
class QLineEdit;
class QPushButton;
class ReadingLog;
class WatchSession;

// Step 4, 记录: the reading log (every poll, to a CSV the technician chooses, never
// overwriting without asking), the calibration CSV that every calibration appends one row
// to, and the one-page PDF report of the last calibration.
class RecordPage : public QWidget {
    Q_OBJECT

public:
    RecordPage(WatchSession* watch, Messenger* messenger, QWidget* parent = nullptr);
    ~RecordPage() override;

    QString folder() const { return m_folder; }
    void setFolder(const QString& folder) { m_folder = folder; }
    QString calibrationFile() const;
    void setCalibrationFile(const QString& path);

    // Appends the record to the calibration CSV and keeps it for the report.
    void addCalibration(const CalibrationRecord& record);
    // A calibration record is waiting for a file that takes it.
    bool calibrationUnwritten() const { return m_unwritten.has_value(); }

    QPushButton* logButton() const { return m_chooseLog; }
    QPushButton* stopLogButton() const { return m_stopLog; }
    QLabel* logState() const { return m_logState; }
    QLineEdit* calibrationFileField() const { return m_calibrationFile; }
    QPushButton* calibrationFileButton() const { return m_chooseCalibrationFile; }
    QPushButton* reportButton() const { return m_report; }
    QLabel* calibrationState() const { return m_calibrationState; }

private:
    void chooseLog();
    void stopLog();
    void chooseCalibrationFile();
    void saveReport();
    void onPolled(const PolledReading& reading);
    // A file name from the save dialog in the remembered folder; empty when cancelled or
    // when the technician would not overwrite an existing file.
    QString askForFile(const QString& caption, const QString& name, const QString& filter,
                       bool* overwrite);
    void writePendingCalibration();
    // Makes folder when it is the default one and does not exist yet.
    void prepareDefaultFolder(const QString& folder) const;
    // Why the reading log at path failed, in the window's language.
    QString logProblem(const QString& path) const;

    WatchSession* m_watch;
    Messenger* m_messenger;
    ReadingLog* m_log;
    QString m_defaultFolder;
    QString m_folder;
    QPushButton* m_chooseLog;
    QPushButton* m_stopLog;
    QLabel* m_logState;
    QLineEdit* m_calibrationFile;
    QPushButton* m_chooseCalibrationFile;
    QLabel* m_calibrationState;
    QPushButton* m_report;
    QString m_logPath;
    int m_logged = 0;
    std::optional<CalibrationRecord> m_lastCalibration;
    std::optional<CalibrationRecord> m_unwritten; // a record the CSV could not take
};
