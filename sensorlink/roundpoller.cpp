/*
 * Asks a list of sensors for their readings over one line, one exchange at a time, in rounds set
 * off by a repeating timer. A round collects the sensors due, then goes from request to finished()
 * to the next request until none is left. The timer also stands for the running state, and
 * m_waiting tells the poller's own exchanges from others on the line. Slots may stop polling from
 * inside a signal, so m_inRound is looked at again after emitting.
 */
#include "sensorlink/roundpoller.h"

#include "sensorlink/exchangeline.h"
#include "sensorlink/linetiming.h"
#include "sensorlink/sensorlink.h"

#include <algorithm>

RoundPoller::RoundPoller(ExchangeLine* line, QObject* parent) : QObject(parent), m_line(line) {
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_inRound)
            m_tickedDuringRound = true; // begins as soon as this round ends
        else
            beginRound();
    });
    connect(m_line, &ExchangeLine::finished, this, &RoundPoller::onFinished);
    if (auto* link = qobject_cast<SensorLink*>(m_line))
        connect(link, &SensorLink::portLost, this, &RoundPoller::lose);
}

void RoundPoller::start(int baud, const QList<std::uint8_t>& addresses,
                        std::chrono::milliseconds interval) {
    stop();
    m_baud = baud;
    m_addresses = addresses;
    m_sensors.clear();
    for (const std::uint8_t address : addresses)
        m_sensors.insert(address, {});
    // Started before the first round, because lose() does nothing while the timer is stopped: a
    // closed port met by the first poll would go unreported.
    m_timer.start(std::max(interval, Poller::kMinInterval));
    beginRound();
}

void RoundPoller::stop() {
    m_timer.stop();
    m_inRound = false;
    m_tickedDuringRound = false;
    m_due.clear();
    if (m_waiting) {
        // Cleared first: SensorLink emits finished() from inside cancel(), and onFinished() must
        // not take that for a poll's result.
        m_waiting = false;
        m_line->cancel();
    }
}

void RoundPoller::setOfflinePace(int rounds) {
    m_offlinePace = std::max(rounds, 1);
}

bool RoundPoller::offline(std::uint8_t address) const {
    const auto it = m_sensors.constFind(address);
    return it != m_sensors.cend() && it->misses >= kOfflineAfter;
}

void RoundPoller::beginRound() {
    m_inRound = true;
    m_figures = {};
    m_figures.started = QDateTime::currentDateTime();
    // However many ticks came during the last round, they leave one flag, so one late round
    // follows.
    m_figures.late = std::exchange(m_tickedDuringRound, false);
    m_roundClock.start();
    m_due.clear();
    for (const std::uint8_t address : m_addresses) {
        SensorState& sensor = m_sensors[address];
        // At a pace of 3 an offline sensor is passed over at counts 1 and 2 and asked at 3.
        if (offline(address) && ++sensor.roundsSkipped < m_offlinePace)
            continue;
        sensor.roundsSkipped = 0;
        m_due.append(address);
    }
    pollNext();
}

void RoundPoller::pollNext() {
    if (m_due.isEmpty()) {
        endRound();
        return;
    }
    m_asking = m_due.takeFirst();
    m_sentAt = QDateTime::currentDateTime();
    const LinkRequest request = ReadingRequest(m_asking);
    m_waiting = m_line->start(request);
    if (m_waiting) {
        ++m_figures.polls;
        m_figures.floor += LineTime(m_baud, request.bytes.size() + request.replySize);
        return;
    }
    if (!m_line->isOpen()) {
        lose(QString());
        return;
    }
    // Someone else holds the line (a write between rounds): this round ends here, the sensors
    // not asked wait for the next one.
    m_due.clear();
    endRound();
}

void RoundPoller::onFinished(const ExchangeResult& result) {
    if (!m_waiting)
        return; // not ours
    m_waiting = false;
    if (result.verdict.outcome == Outcome::Cancelled)
        return;
    if (result.verdict.outcome == Outcome::PortLost) {
        lose(QString());
        return;
    }
    PolledReading reading;
    reading.time = m_sentAt;
    reading.baud = result.baud > 0 ? result.baud : m_baud;
    reading.address = m_asking;
    reading.verdict = result.verdict;
    const bool clean = result.verdict.outcome == Outcome::Ok;
    if (clean) {
        reading.reading = ReadingFromReply(result.reply);
        ++m_figures.answered;
    }
    SensorState& sensor = m_sensors[m_asking];
    const bool wasOffline = offline(m_asking);
    // Capped at kOfflineAfter so that a long silence cannot overflow it; one clean reply sets it
    // to 0.
    sensor.misses = clean ? 0 : std::min(sensor.misses + 1, kOfflineAfter);
    // Kept because a slot of polled() may call start(), which moves m_asking on.
    const std::uint8_t address = m_asking;
    emit polled(reading);
    if (!m_inRound)
        return; // stopped by whoever heard the reading
    if (offline(address) != wasOffline)
        emit offlineChanged(address, !wasOffline);
    if (m_inRound)
        pollNext();
}

void RoundPoller::endRound() {
    m_inRound = false;
    m_figures.duration = std::chrono::microseconds(m_roundClock.nsecsElapsed() / 1000);
    emit roundDone(m_figures);
    if (m_tickedDuringRound && m_timer.isActive())
        beginRound();
}

// A loss during a poll arrives twice from SensorLink, as finished() with PortLost and then as
// portLost(); the first call stops the timer, so the second returns here.
void RoundPoller::lose(const QString& message) {
    if (!running())
        return;
    QString text = message;
    if (text.isEmpty()) {
        auto* link = qobject_cast<SensorLink*>(m_line);
        text = link && !link->errorText().isEmpty() ? link->errorText()
                                                    : QStringLiteral("the port is closed");
    }
    // Stopped before the signal, so that a slot may call start() again.
    stop();
    emit stopped(text);
}
