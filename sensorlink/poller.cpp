/*
 * Sends one reading request per timer tick and reports how each ended. The link is shared, so
 * m_waiting marks whether the exchange under way is this poller's own, and onFinished() ignores
 * the rest. Polling ends through stop(), a lost port, or a tick that finds the port closed.
 */
#include "sensorlink/poller.h"

#include "sensorlink/sensorlink.h"

#include <algorithm>

Poller::Poller(SensorLink* link, QObject* parent) : QObject(parent), m_link(link) {
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Poller::poll);
    connect(m_link, &SensorLink::finished, this, &Poller::onFinished);
    connect(m_link, &SensorLink::portLost, this, [this](const QString& message) {
        if (!running())
            return;
        stop();
        emit stopped(message);
    });
}

void Poller::start(std::uint8_t address, std::chrono::milliseconds interval) {
    stop();
    m_address = address;
    m_skipped = 0;
    m_timer.start(std::max(interval, kMinInterval));
    poll();
}

void Poller::stop() {
    m_timer.stop();
    if (m_waiting) {
        // Cleared before cancelling, so that onFinished takes the cancelled exchange for a foreign
        // one and reports nothing.
        m_waiting = false;
        m_link->cancel();
    }
}

void Poller::poll() {
    if (m_waiting || m_link->busy()) {
        ++m_skipped;
        return;
    }
    m_sentAt = QDateTime::currentDateTime();
    m_waiting = m_link->start(ReadingRequest(m_address));
    // A refused start on an open port leaves the timer running, and the next tick tries again.
    if (!m_waiting && !m_link->isOpen()) {
        const QString message = m_link->errorText().isEmpty()
                                    ? QStringLiteral("%1: the port is closed").arg(m_link->device())
                                    : m_link->errorText();
        m_timer.stop();
        emit stopped(message);
    }
}

void Poller::onFinished(const ExchangeResult& result) {
    if (!m_waiting)
        return; // not ours
    m_waiting = false;
    // A poll cancelled by another user of the link yields no reading, but the timer keeps going.
    if (result.verdict.outcome == Outcome::Cancelled)
        return;
    PolledReading reading;
    reading.time = m_sentAt;
    reading.baud = result.baud;
    reading.address = m_address;
    reading.verdict = result.verdict;
    if (result.verdict.outcome == Outcome::Ok)
        reading.reading = ReadingFromReply(result.reply);
    emit polled(reading);
}
