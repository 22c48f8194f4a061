#include "assistant/longtimer.h"

#include <algorithm>

LongTimer::LongTimer(QObject* parent, std::chrono::milliseconds longestPiece)
    : QObject(parent), m_longestPiece(longestPiece) {
    m_timer.setSingleShot(true);
    // A coarse timer may fire 5 % early; the deadline is checked anyway, but a precise one
    // spares a second piece at the end.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &LongTimer::armNextPiece);
}

void LongTimer::start(std::chrono::milliseconds duration) {
    m_deadline = QDeadlineTimer(duration.count(), Qt::PreciseTimer);
    armNextPiece();
}

void LongTimer::stop() {
    m_timer.stop();
}

void LongTimer::armNextPiece() {
    if (m_deadline.hasExpired()) {
        emit timeout();
        return;
    }
    const qint64 left = std::max<qint64>(1, m_deadline.remainingTime());
    m_timer.start(static_cast<int>(std::min(left, qint64(m_longestPiece.count()))));
}
