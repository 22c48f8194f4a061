#include "window/toolkittimer.h"

ToolkitTimer::ToolkitTimer(QObject* parent) : QObject(parent) {
    // The coarse default may run 5 % late, which a 50 ms poll cycle would notice.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &ToolkitTimer::timeout);
}

void ToolkitTimer::setInterval(int ms) {
    m_interval = ms;
    apply();
}

void ToolkitTimer::setEnabled(bool enabled) {
    if (enabled == m_enabled)
        return; // re-enabling a running timer keeps its period
    m_enabled = enabled;
    apply();
}

void ToolkitTimer::apply() {
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}
