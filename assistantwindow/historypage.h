#pragma once

#include "assistantwindow/assistantsettings.h"
#include "records/calibrationhistory.h"

#include <QDate>
#include <QWidget>

class Messenger;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// Step 历史: every sensor in the calibration history by tag, overdue ones first, then by next
// due date; the runs of the sensor picked (as-found and as-left per quantity, drift per year,
// verdict); a filter by tag; the history as CSV, the same as `kv4627s-assistant history --csv`.
// Beside it the lab's details the certificates carry and the calibration interval the due
// dates are counted with, remembered as they are typed. The history file is read afresh at
// each refresh and never made here: an account that never calibrated has none.
class HistoryPage : public QWidget {
    Q_OBJECT

public:
    explicit HistoryPage(Messenger* messenger, QWidget* parent = nullptr);

    // Reads the history file again (DefaultHistoryPath()) and shows it.
    void refresh();
    // The day due dates are judged on; tests fix it.
    void setToday(const QDate& today) { m_today = today; }

    QString folder() const { return m_folder; }
    void setFolder(const QString& folder) { m_folder = folder; }

    QLineEdit* filterField() const { return m_filter; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* exportButton() const { return m_export; }
    QLabel* state() const { return m_state; }
    QTableWidget* sensorTable() const { return m_sensors; }
    QTableWidget* runTable() const { return m_runs; }
    QLineEdit* labNameField() const { return m_labName; }
    QLineEdit* labAddressField() const { return m_labAddress; }
    QLineEdit* customerField() const { return m_customer; }
    QLineEdit* calibratedByField() const { return m_calibratedBy; }
    QLineEdit* approvedByField() const { return m_approvedBy; }
    QSpinBox* intervalField() const { return m_interval; }

    // The sensors shown, as the filter leaves them.
    QList<SensorHistory> shown() const { return m_shown; }

private:
    QWidget* makeLabForm();
    void loadLab();
    void saveLab();
    void showSensors();
    void showRuns();
    void exportCsv();

    Messenger* m_messenger;
    QDate m_today;
    QString m_folder;
    QList<SensorHistory> m_history;
    QList<SensorHistory> m_shown;
    bool m_loadingLab = false;
    QLineEdit* m_filter;
    QPushButton* m_refresh;
    QPushButton* m_export;
    QLabel* m_state;
    QTableWidget* m_sensors;
    QTableWidget* m_runs;
    QLineEdit* m_labName;
    QLineEdit* m_labAddress;
    QLineEdit* m_customer;
    QLineEdit* m_calibratedBy;
    QLineEdit* m_approvedBy;
    QSpinBox* m_interval;
};
