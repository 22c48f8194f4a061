#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM (systemd's stop) and SIGINT as a Qt signal, through a socket pair: a signal handler
// may only write a byte, the event loop does the rest.
class SignalWatch : public QObject {
    Q_OBJECT

public:
    explicit SignalWatch(QObject* parent = nullptr);
    bool ok() const { return m_notifier != nullptr; }

signals:
    void stopRequested();

private:
    QSocketNotifier* m_notifier = nullptr;
};
