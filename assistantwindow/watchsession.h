#pragma once

#include "calibrating/calibrationwatch.h"
#include "calibration/stability.h"
#include "sensorlink/poller.h"
#include "sensorlink/sensortarget.h"
#include "trend/trendhistory.h"

#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <optional>

class SensorLink;

// The stability criteria of both quantities; one window length for both.
struct WatchCriteria {
    qint64 windowMs = 5 * 60 * 1000;
    double temperatureSpread = 0.1;
    double humiditySpread = 0.5;
};

// Watching one sensor: polls it over the shared link, keeps the last hour of readings for
// the plot and judges stability over the criteria's window. No widgets.
class WatchSession : public CalibrationWatch {
    Q_OBJECT

public:
    explicit WatchSession(SensorLink* link, QObject* parent = nullptr);

    // Opens the link on the target's port and rate when needed and starts polling. False,
    // with errorText() saying why in the window's language, when the port cannot be opened.
    bool start(const SensorTarget& target, std::chrono::milliseconds interval);
    // Stops polling; the link stays open for a write.
    void stop();
    bool running() const { return m_poller.running(); }
    QString errorText() const { return m_errorText; }
    // Why the link last failed, in the window's language.
    QString linkProblemText() const;
    SensorTarget target() const override { return m_target; }

    void setCriteria(const WatchCriteria& criteria) { m_criteria = criteria; }
    WatchCriteria criteria() const { return m_criteria; }
    std::chrono::milliseconds interval() const { return m_interval; }

    // Stability is judged only over readings from now on (after an offset was written).
    void restartStability() override;

    const TrendHistory& history() const { return m_history; }
    qint64 nowMs() const { return m_clock.elapsed(); }
    Stability stability(Quantity quantity) const override;
    std::optional<SensorReading> lastReading() const override { return m_last; }
    bool polling() const override { return running(); }
    void pausePolling() override { stop(); }
    bool resumePolling() override { return start(m_target, m_interval); }
    int missed() const { return m_missed; }
    int polls() const { return m_polls; }

private:
    void onPolled(const PolledReading& reading);
    void onStopped(const QString& message);

    SensorLink* m_link;
    Poller m_poller;
    SensorTarget m_target;
    WatchCriteria m_criteria;
    std::chrono::milliseconds m_interval{1000};
    TrendHistory m_history;
    QElapsedTimer m_clock;
    qint64 m_stabilityFromMs = 0;
    std::optional<SensorReading> m_last;
    int m_missed = 0;
    int m_polls = 0;
    QString m_errorText;
};
