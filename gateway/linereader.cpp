/*
 * Keeps one serial port open and polled. open() starts the rounds; a failed open and the poller's
 * stopped signal both lead to onLost(), which closes the port and arms the single-shot timer that
 * calls open() again. The wait in m_retry grows with each loss and goes back to its first value
 * once the port opens.
 */
#include "gateway/linereader.h"

#include "sensorlink/sensorlink.h"

#include <algorithm>

LineReader::LineReader(LineConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_link(new SensorLink(this)),
      m_poller(new RoundPoller(m_link, this)) {
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &LineReader::open);
    m_poller->setOfflinePace(m_config.offlinePace);
    connect(m_poller, &RoundPoller::polled, this, &LineReader::polled);
    connect(m_poller, &RoundPoller::offlineChanged, this, &LineReader::offlineChanged);
    connect(m_poller, &RoundPoller::roundDone, this, &LineReader::roundDone);
    connect(m_poller, &RoundPoller::stopped, this, &LineReader::onLost);
}

LineReader::~LineReader() {
    stop();
}

void LineReader::start() {
    m_retry = kFirstRetry;
    open();
}

void LineReader::stop() {
    m_retryTimer.stop();
    m_poller->stop();
    m_link->close();
}

bool LineReader::reading() const {
    return m_poller->running();
}

void LineReader::open() {
    if (!m_link->open(m_config.port, m_config.baud)) {
        onLost(m_link->errorText());
        return;
    }
    QList<std::uint8_t> addresses;
    for (const SensorConfig& sensor : m_config.sensors)
        addresses << sensor.address;
    m_retry = kFirstRetry;
    emit lineUp();
    m_poller->start(m_config.baud, addresses, m_config.interval);
}

void LineReader::onLost(const QString& message) {
    m_poller->stop();
    m_link->close();
    // Taken before the doubling, so the signal and the timer use the same wait. Repeated failures
    // wait 1, 2, 4, 8, 16 and 32 s, then 60 s, as 64 is cut to kLastRetry.
    const std::chrono::seconds retry = m_retry;
    m_retry = std::min(m_retry * 2, kLastRetry);
    emit lineDown(message, retry);
    m_retryTimer.start(retry);
}
