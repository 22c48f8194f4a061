#pragma once

#include "finding/portscan.h"

#include <QWidget>
#include <chrono>

class Finder;
class HexLog;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTableWidget;

// Step 1, 查找传感器: the ports to scan, a progress bar with elapsed and remaining time,
// Cancel, and the sensors found as a table. Choosing a row hands its port, rate and address
// to the other steps.
class FindPage : public QWidget {
    Q_OBJECT

public:
    explicit FindPage(HexLog* log, QWidget* parent = nullptr);
    ~FindPage() override;

    // How many sensors the last Find saw on this port (as the technician names it).
    int sensorsOn(const QString& port) const;
    // The sensors the last Find saw, in the order found.
    const QList<FoundSensor>& found() const { return m_found; }
    bool running() const;
    void refreshPorts();
    // Added to every probe's timeout from the next Find on.
    void setExtraWait(std::chrono::milliseconds extra) { m_extraWait = extra; }

    QListWidget* portList() const { return m_ports; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* cancelButton() const { return m_cancel; }
    QTableWidget* results() const { return m_results; }
    QLabel* notice() const { return m_notice; }
    QProgressBar* progressBar() const { return m_progress; }

signals:
    // Find is about to open ports: whatever holds one must let go of it.
    void aboutToScan();
    void sensorChosen(const QString& port, int baud, int address);

private:
    void startFind();
    void onProgress(double fraction, qint64 elapsedMs, qint64 remainingMs);
    void onFound(const FoundSensor& sensor);
    void onSeveralSensors(const QString& port, int count);
    void onPortProblem(const QString& port, const QString& message);
    void onFinished(bool cancelled);
    void onRowChosen();
    void say(const QString& line);

    HexLog* m_log;
    Finder* m_finder;
    QListWidget* m_ports;
    QPushButton* m_refresh;
    QPushButton* m_start;
    QPushButton* m_cancel;
    QProgressBar* m_progress;
    QLabel* m_times;
    QTableWidget* m_results;
    QLabel* m_notice;
    QList<FoundSensor> m_found;
    QStringList m_saidSeveral; // ports already said to hold several sensors
    std::chrono::milliseconds m_extraWait{0};
};
