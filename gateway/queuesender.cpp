/*
 * Moves rows from the ReadingQueue to the Publisher within a window of unacknowledged messages.
 * pump() fills the window from m_lastHanded on; each acknowledgement removes its row and pumps
 * again, so the flow keeps itself going.
 */
#include "gateway/queuesender.h"

#include <algorithm>

QueueSender::QueueSender(ReadingQueue* queue, Publisher* publisher, QObject* parent)
    : QObject(parent), m_queue(queue), m_publisher(publisher) {
    m_rescueTimer.setSingleShot(true);
    m_rescueTimer.setInterval(kRescueAfter);
    connect(&m_rescueTimer, &QTimer::timeout, this, &QueueSender::rescue);
    connect(m_publisher, &Publisher::connected, this, &QueueSender::onConnected);
    connect(m_publisher, &Publisher::acknowledged, this, &QueueSender::onAcknowledged);
}

void QueueSender::onConnected() {
    // Leftovers from before the drop get the rescue interval, counted from this connection, to be
    // acknowledged.
    if (!m_inFlight.isEmpty())
        m_rescueTimer.start();
    pump();
}

void QueueSender::pump() {
    if (!m_publisher->isConnected())
        return;
    const int room = m_window - int(m_inFlight.size());
    if (room <= 0)
        return;
    const QList<ReadingQueue::Entry> entries = m_queue->next(m_lastHanded, room);
    for (const ReadingQueue::Entry& entry : entries) {
        const int mid = m_publisher->publish(entry.topic, entry.payload, false);
        if (mid == 0)
            return; // not taken (the connection just dropped): tried again on the next pump
        // MosquittoPublisher delivers acknowledgements as queued calls, so none can come in before
        // its id is entered here.
        m_inFlight.insert(mid, entry.id);
        m_lastHanded = entry.id;
    }
}

void QueueSender::onAcknowledged(int messageId) {
    const auto it = m_inFlight.constFind(messageId);
    if (it == m_inFlight.cend())
        return; // a retained state message, not a reading
    const qint64 id = it.value();
    m_inFlight.erase(it);
    if (!m_queue->remove(id))
        emit queueFailed(m_queue->errorText());
    ++m_delivered;
    emit delivered(id);
    if (m_inFlight.isEmpty())
        m_rescueTimer.stop();
    pump();
}

// Hands the unacknowledged ones over again from the oldest, in order.
void QueueSender::rescue() {
    if (m_inFlight.isEmpty() || !m_publisher->isConnected())
        return;
    const qint64 oldest = *std::min_element(m_inFlight.cbegin(), m_inFlight.cend());
    m_inFlight.clear();
    // next() returns ids strictly above the one given: with 41 the oldest, 40 makes it start at
    // 41. Rows acknowledged meanwhile are already deleted and do not come back.
    m_lastHanded = oldest - 1;
    pump();
}
