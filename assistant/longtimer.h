#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <chrono>

// A single shot after any length of time. Qt 6.4's QTimer takes an int of milliseconds, so a
// wait past 24.8 days would wrap round (ending a ten-day log at once, or never); this one waits
// for a deadline in pieces that each fit, every piece measured from the time still left, so
// that it never fires early and its small errors do not add up.
class LongTimer : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLongestPiece{std::chrono::hours{1}};

    explicit LongTimer(QObject* parent = nullptr,
                       std::chrono::milliseconds longestPiece = kLongestPiece);

    void start(std::chrono::milliseconds duration);
    void stop();
    bool isActive() const { return m_timer.isActive(); }

signals:
    void timeout();

private:
    void armNextPiece();

    QTimer m_timer;
    QDeadlineTimer m_deadline;
    std::chrono::milliseconds m_longestPiece;
};
