/*
 * Keeps one sensor polled over the link it is given and turns each poll into a trend point that
 * stability() later judges. start() settles port and rate before handing the address to the
 * poller, whose signals come back through onPolled() and onStopped(). Point times, the stability
 * start and the judgement share one clock, started in the constructor, so they compare directly.
 */
#include "assistantwindow/watchsession.h"

#include "assistantwindow/problemtext.h"
#include "sensorlink/sensorlink.h"

WatchSession::WatchSession(SensorLink* link, QObject* parent)
    : CalibrationWatch(parent), m_link(link), m_poller(link) {
    m_clock.start();
    connect(&m_poller, &Poller::polled, this, &WatchSession::onPolled);
    connect(&m_poller, &Poller::stopped, this, &WatchSession::onStopped);
}

bool WatchSession::start(const SensorTarget& target, std::chrono::milliseconds interval) {
    m_poller.stop();
    m_errorText.clear();
    const bool samePort = m_link->isOpen() && m_link->device() == target.device;
    if (!samePort) {
        m_link->close();
        if (!m_link->open(target.device, target.baud)) {
            m_errorText =
                ProblemText::forPort(target.port, m_link->problem(), m_link->systemDetail());
            return false;
        }
    } else if (m_link->baudRate() != target.baud && !m_link->setBaudRate(target.baud)) {
        m_errorText = ProblemText::forPort(target.port, LinkProblem::RateRefused,
                                           QString::number(target.baud));
        return false;
    }
    // Compared before m_target is overwritten below. resumePolling() passes m_target itself, so a
    // pause keeps the history and the counts.
    const bool sameSensor = m_target.device == target.device && m_target.baud == target.baud &&
                            m_target.address == target.address;
    if (!sameSensor) {
        // Another sensor's readings must not count toward this one's stability.
        m_history.clear();
        m_missed = 0;
        m_polls = 0;
        m_last.reset();
        m_stabilityFromMs = nowMs();
    }
    m_target = target;
    // An interval below the poller's minimum is raised to it, and stability() derives its longest
    // allowed gap from the raised value.
    m_interval = std::max(Poller::kMinInterval, interval);
    m_history.reserveFor(m_interval.count());
    m_poller.start(static_cast<std::uint8_t>(target.address), m_interval);
    return true;
}

void WatchSession::stop() {
    m_poller.stop();
}

void WatchSession::restartStability() {
    m_stabilityFromMs = nowMs();
}

Stability WatchSession::stability(Quantity quantity) const {
    const qint64 now = nowMs();
    StabilityCriteria criteria;
    criteria.tolerance = quantity == Quantity::Temperature ? m_criteria.temperatureSpread
                                                           : m_criteria.humiditySpread;
    criteria.windowMs = m_criteria.windowMs;
    criteria.maxGapMs = DefaultMaxGap(m_criteria.windowMs, m_interval.count());
    QList<Sample> samples = m_history.samples(quantity, now - m_criteria.windowMs);
    // The later start wins: with a window of 300000 ms at now = 400000, samples are requested from
    // 100000, and a restart at 250000 drops those before it.
    samples.removeIf([this](const Sample& s) { return s.atMs < m_stabilityFromMs; });
    return AssessStability(samples, now, criteria);
}

void WatchSession::onPolled(const PolledReading& reading) {
    ++m_polls;
    TrendPoint point;
    point.atMs = nowMs();
    if (reading.reading) {
        m_last = reading.reading;
        point.temperature = reading.reading->temperature / 100.0;
        point.humidity = reading.reading->humidity / 100.0;
    } else {
        // A poll without a reading still adds a point, with neither value assigned, and m_last
        // keeps the last good reading.
        ++m_missed;
    }
    m_history.add(point);
    emit polled(reading);
}

QString WatchSession::linkProblemText() const {
    return ProblemText::forPort(m_target.port, m_link->problem(), m_link->systemDetail());
}

void WatchSession::onStopped(const QString&) {
    emit lost(linkProblemText());
}
