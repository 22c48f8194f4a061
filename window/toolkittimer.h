#pragma once

#include <QObject>
#include <QTimer>

// A repeating millisecond timer with an enabled flag and an interval, as the poll timer
// needs it: it ticks only while enabled with an interval above 0. (A QTimer with interval 0
// would fire on every pass of the event loop instead of not at all.)
class ToolkitTimer : public QObject {
    Q_OBJECT
public:
    explicit ToolkitTimer(QObject* parent = nullptr);

    // Setting the interval while running starts a new full period.
    void setInterval(int ms);
    void setEnabled(bool enabled);
    int interval() const { return m_interval; }
    bool isEnabled() const { return m_enabled; }
    // Enabled with a positive interval, so ticks are coming.
    bool isTicking() const { return m_timer.isActive(); }

signals:
    void timeout();

private:
    void apply();

    QTimer m_timer;
    int m_interval = 0;
    bool m_enabled = true;
};
