#pragma once

#include <QObject>
#include <cstdint>

// Counts, for the whole application, the paint events delivered to widgets and the wake-ups of
// the event loop to read one file descriptor (its read notifier's activations).
class EventCounter : public QObject {
public:
    explicit EventCounter(int watchedFd = -1);
    ~EventCounter() override;

    void watchFd(int fd) { m_fd = fd; }
    std::int64_t paints() const { return m_paints; }
    std::int64_t wakeups() const { return m_wakeups; }
    void reset() { m_paints = m_wakeups = 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_fd;
    std::int64_t m_paints = 0;
    std::int64_t m_wakeups = 0;
};
