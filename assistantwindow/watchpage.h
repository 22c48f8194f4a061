#pragma once

#include "sensorlink/poller.h"

#include <QWidget>

class Messenger;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableWidget;
class SensorBar;
class TrendPlot;
class WatchSession;

// Step 2, 观察: polls the sensor at the chosen interval, plots both quantities, shows the
// statistics over the stability window, the stable indicator with its countdown and the
// missed replies.
class WatchPage : public QWidget {
    Q_OBJECT

public:
    WatchPage(WatchSession* watch, SensorBar* sensor, Messenger* messenger,
              QWidget* parent = nullptr);

    // Starts watching the sensor of the bar; false when the port could not be opened (the
    // technician has been told why).
    bool startWatch();
    void stopWatch();
    // The criteria fields into the session, e.g. after settings were loaded into them.
    void applyCriteria();

    QSpinBox* intervalField() const { return m_interval; }
    QComboBox* spanField() const { return m_span; }
    QSpinBox* windowField() const { return m_window; }
    QDoubleSpinBox* temperatureSpreadField() const { return m_temperatureSpread; }
    QDoubleSpinBox* humiditySpreadField() const { return m_humiditySpread; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* stopButton() const { return m_stop; }
    QLabel* temperatureLabel() const { return m_temperature; }
    QLabel* humidityLabel() const { return m_humidity; }
    QLabel* stableLabel() const { return m_stable; }
    QLabel* missedLabel() const { return m_missed; }
    QLabel* statusLabel() const { return m_status; }
    QTableWidget* statistics() const { return m_statistics; }
    TrendPlot* plot() const { return m_plot; }

private:
    void onPolled(const PolledReading& reading);
    void onLost(const QString& message);
    void showStatistics();
    void showRunning(bool running);

    WatchSession* m_watch;
    SensorBar* m_sensor;
    Messenger* m_messenger;
    QSpinBox* m_interval;
    QComboBox* m_span;
    QSpinBox* m_window;
    QDoubleSpinBox* m_temperatureSpread;
    QDoubleSpinBox* m_humiditySpread;
    QPushButton* m_start;
    QPushButton* m_stop;
    QLabel* m_temperature;
    QLabel* m_humidity;
    QLabel* m_offsets;
    QLabel* m_stable;
    QLabel* m_missed;
    QLabel* m_status;
    QTableWidget* m_statistics;
    TrendPlot* m_plot;
    int m_silentInARow = 0;
};
