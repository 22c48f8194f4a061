#pragma once

#include "gateway/publisher.h"
#include "gateway/readingqueue.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

// Takes readings from the queue to the broker, oldest first, a window of them at a time; each
// leaves the queue only when the broker has acknowledged it. Messages handed over before a
// connection dropped are the client library's to send again; should one of them still be
// unacknowledged long after the connection is back, it is handed over once more (QoS 1 is
// at-least-once: the subscriber may then see it twice, never not at all).
class QueueSender : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultWindow = 64;
    static constexpr std::chrono::seconds kRescueAfter{30};

    QueueSender(ReadingQueue* queue, Publisher* publisher, QObject* parent = nullptr);

    void setWindow(int messages) { m_window = messages; }
    void setRescueAfter(std::chrono::milliseconds after) { m_rescueTimer.setInterval(after); }
    // Hands over what the window allows; call after every append.
    void pump();
    int inFlight() const { return int(m_inFlight.size()); }
    qint64 delivered() const { return m_delivered; }

signals:
    // The broker has this reading; it has left the queue.
    void delivered(qint64 id);
    void queueFailed(const QString& error);

private:
    void onAcknowledged(int messageId);
    void onConnected();
    void rescue();

    ReadingQueue* m_queue;
    Publisher* m_publisher;
    int m_window = kDefaultWindow;
    QHash<int, qint64> m_inFlight; // message id -> row id
    qint64 m_lastHanded = 0;
    qint64 m_delivered = 0;
    QTimer m_rescueTimer;
};
