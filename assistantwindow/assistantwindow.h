#pragma once

#include "assistantwindow/messenger.h"

#include <QMainWindow>
#include <memory>

class CalibratePage;
class CalibrationRun;
class ChamberPage;
class FindPage;
class HexLog;
class HistoryPage;
class LineCensus;
class QTabWidget;
class RecordPage;
class SensorBar;
class SensorLink;
class WatchPage;
class WatchSession;

// The calibration assistant's one window: the sensor in use above four steps a technician
// follows in order (查找传感器, 观察, 校准, 记录) and the chamber-load (批量校准), each usable
// alone, and the hex log of every frame below them.
class AssistantWindow : public QMainWindow {
    Q_OBJECT

public:
    // messenger: how the window asks and tells; nullptr for message boxes and file dialogs.
    explicit AssistantWindow(std::unique_ptr<Messenger> messenger = nullptr,
                             QWidget* parent = nullptr);
    ~AssistantWindow() override;

    // Where the technician left off, from QSettings; and back.
    void loadSettings();
    void saveSettings() const;

    SensorBar* sensorBar() const { return m_sensor; }
    QTabWidget* steps() const { return m_steps; }
    FindPage* findPage() const { return m_find; }
    WatchPage* watchPage() const { return m_watchPage; }
    CalibratePage* calibratePage() const { return m_calibrate; }
    RecordPage* recordPage() const { return m_record; }
    ChamberPage* chamberPage() const { return m_chamber; }
    HistoryPage* historyPage() const { return m_history; }
    HexLog* hexLog() const { return m_hexLog; }
    WatchSession* watchSession() const { return m_watch; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onAboutToScan();
    void onSensorChosen(const QString& port, int baud, int address);
    void onSensorChanged();
    void onRunEnded();
    // The sensors the last Find saw, by device.
    LineCensus census() const;
    // The port whose frames the log shows: the chamber-load's while it holds the line.
    QString linePort() const;

    std::unique_ptr<Messenger> m_messenger;
    SensorLink* m_link;
    WatchSession* m_watch;
    CalibrationRun* m_run;
    HexLog* m_hexLog;
    SensorBar* m_sensor;
    QTabWidget* m_steps;
    FindPage* m_find;
    WatchPage* m_watchPage;
    CalibratePage* m_calibrate;
    RecordPage* m_record;
    ChamberPage* m_chamber;
    HistoryPage* m_history;
    bool m_closeWhenRunEnds = false;
};
