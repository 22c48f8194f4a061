/*
 * Carries readings from the sensor lines to the broker and keeps the broker informed of what is
 * online. Readings go through the queue, which m_sender is pumped to empty into the publisher;
 * status, availability, discovery and queue state bypass it as retained messages. The state of the
 * sensors lives in m_sensors, filled at construction. Changes during a broker outage alter that
 * state alone, and onConnected publishes it anew. The constructor wires the signals, start() sets
 * lines and publisher going, and shutdown() stops them.
 */
#include "gateway/gateway.h"

#include "gateway/payloads.h"
#include "gateway/topics.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace {

qint64 Key(int line, int address) {
    return (qint64(line) << 8) | address;
}

} // namespace

Gateway::Gateway(GatewayConfig config, ReadingQueue* queue, Publisher* publisher, LogFunction log,
                 QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_queue(queue), m_publisher(publisher),
      m_log(std::move(log)), m_sender(queue, publisher) {
    // The handlers capture the index i as the line's identity: it selects the configuration and
    // forms half of the sensor key. The order of m_config.lines must therefore not change once the
    // signals are connected.
    for (int i = 0; i < m_config.lines.size(); ++i) {
        const LineConfig& lineConfig = m_config.lines[i];
        for (const SensorConfig& sensor : lineConfig.sensors)
            m_sensors.insert(Key(i, sensor.address), SensorState{sensor.tag, lineConfig.port});
        auto* line = new LineReader(lineConfig, this);
        connect(line, &LineReader::polled, this,
                [this, i](const PolledReading& reading) { onPolled(i, reading); });
        connect(line, &LineReader::offlineChanged, this,
                [this, i](std::uint8_t address, bool offline) {
                    onOfflineChanged(i, address, offline);
                });
        connect(line, &LineReader::lineDown, this,
                [this, i](const QString& message, std::chrono::seconds retry) {
                    onLineDown(i, message, retry);
                });
        connect(line, &LineReader::lineUp, this, [this, i] {
            m_log(QStringLiteral("line %1: reading %2 sensor(s) at %3 baud")
                      .arg(m_config.lines[i].port)
                      .arg(m_config.lines[i].sensors.size())
                      .arg(m_config.lines[i].baud));
        });
        connect(line, &LineReader::roundDone, this,
                [this, i](const RoundFigures& figures) { onRoundDone(i, figures); });
        m_lines << line;
    }
    connect(m_publisher, &Publisher::connected, this, &Gateway::onConnected);
    connect(m_publisher, &Publisher::disconnected, this, &Gateway::onDisconnected);
    connect(&m_sender, &QueueSender::queueFailed, this,
            [this](const QString& error) { m_log(error); });
    m_queueStateTimer.setInterval(std::chrono::seconds{60});
    connect(&m_queueStateTimer, &QTimer::timeout, this, &Gateway::publishQueueState);
}

void Gateway::start() {
    m_reportedDropped = m_queue->dropped();
    if (m_queue->size() > 0)
        m_log(QStringLiteral("queue: %1 reading(s) from before wait for the broker")
                  .arg(m_queue->size()));
    m_publisher->start();
    for (LineReader* line : m_lines)
        line->start();
    m_queueStateTimer.start();
}

void Gateway::shutdown() {
    m_queueStateTimer.stop();
    // The lines stop first, before the wait below lets events run again.
    for (LineReader* line : m_lines)
        line->stop();
    if (m_publisher->isConnected()) {
        // Retained on the same topic where onConnected put the online status, so it replaces that
        // one at the broker.
        const int mid = m_publisher->publish(Topics::GatewayStatus(m_config.topicPrefix),
                                             QByteArray(kOffline), true);
        bool acknowledged = false;
        const auto connection = connect(m_publisher, &Publisher::acknowledged, this,
                                        [&](int id) { acknowledged = acknowledged || id == mid; });
        QDeadlineTimer deadline(2000);
        // Ends at the acknowledgement, at a lost connection or after 2000 ms, whichever comes
        // first; an id of 0 is not waited for. Events are processed by hand because shutdown()
        // keeps the caller's event loop from running.
        while (mid != 0 && !acknowledged && !deadline.hasExpired() && m_publisher->isConnected())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // The lambda refers to local variables, so it must not outlive this block.
        disconnect(connection);
    }
    m_publisher->stop();
    m_log(QStringLiteral("stopped; %1 reading(s) wait in the queue").arg(m_queue->size()));
}

// Null for an address that is not configured on the line. The pointer stays good because nothing
// is inserted into m_sensors after construction.
Gateway::SensorState* Gateway::sensorAt(int line, int address) {
    const auto it = m_sensors.find(Key(line, address));
    return it == m_sensors.end() ? nullptr : &it.value();
}

void Gateway::onPolled(int line, const PolledReading& reading) {
    SensorState* sensor = sensorAt(line, reading.address);
    if (!sensor)
        return;
    // A reading brings the sensor online before it is queued. A poll without one leaves the state
    // alone, as going offline is up to onOfflineChanged and onLineDown, but it is queued all the
    // same.
    if (reading.reading && !sensor->online)
        setOnline(*sensor, true);
    // The append may push out old readings to make room; comparing the count before and after
    // shows whether this one did.
    const qint64 droppedBefore = m_queue->dropped();
    if (m_queue->append(Topics::Reading(m_config.topicPrefix, sensor->tag),
                        ReadingPayload(sensor->tag, sensor->port, reading)) == 0) {
        m_log(QStringLiteral("%1: reading of %2 not queued: %3")
                  .arg(sensor->port, sensor->tag, m_queue->errorText()));
        return;
    }
    // If drops stood at 1999 and now stand at 2000, the quotients are 1 and 2 and a line is
    // logged; at 2001 both are 2 and the log stays quiet. Comparing quotients also catches a jump
    // over the round number, such as 1998 to 2003.
    if (m_queue->dropped() != droppedBefore) {
        // Never silent: the count goes to the journal and, retained, to the broker.
        // The first drop of this run, then one line every 1000, lest the journal fill too.
        if (!m_droppingLogged || m_queue->dropped() / 1000 != m_reportedDropped / 1000)
            m_log(QStringLiteral("queue: full at %1 readings; %2 oldest dropped so far")
                      .arg(m_queue->limit())
                      .arg(m_queue->dropped()));
        // Updated at each drop, logged or not, so the next comparison starts from the latest
        // count.
        m_reportedDropped = m_queue->dropped();
        // The first drop is told to the broker at once; later ones wait for the 60 s timer or a
        // new connection.
        if (!m_droppingLogged)
            publishQueueState();
        m_droppingLogged = true;
    }
    m_sender.pump();
}

void Gateway::onOfflineChanged(int line, std::uint8_t address, bool offline) {
    SensorState* sensor = sensorAt(line, address);
    if (!sensor)
        return;
    m_log(QStringLiteral("%1: %2 (address %3) %4")
              .arg(sensor->port, sensor->tag)
              .arg(address)
              .arg(offline ? QStringLiteral("stopped answering; now asked once every %1 rounds")
                                 .arg(m_config.lines[line].offlinePace)
                           : QStringLiteral("answers again")));
    setOnline(*sensor, !offline);
}

void Gateway::onLineDown(int line, const QString& message, std::chrono::seconds retry) {
    m_log(QStringLiteral("line %1: %2; trying again in %3 s")
              .arg(m_config.lines[line].port, message)
              .arg(retry.count()));
    // A line that is down silences all its sensors. Its return does not set them online again;
    // each one's next reading does.
    for (const SensorConfig& config : m_config.lines[line].sensors) {
        if (SensorState* sensor = sensorAt(line, config.address))
            setOnline(*sensor, false);
    }
}

void Gateway::onRoundDone(int line, const RoundFigures& figures) {
    if (!m_logRounds)
        return;
    m_log(QStringLiteral("round %1 at %2 ms %3 us floor %4 us polls %5 answered %6%7")
              .arg(m_config.lines[line].port)
              .arg(figures.started.toMSecsSinceEpoch())
              .arg(figures.duration.count())
              .arg(figures.floor.count())
              .arg(figures.polls)
              .arg(figures.answered)
              .arg(figures.late ? QStringLiteral(" late") : QString()));
}

void Gateway::setOnline(SensorState& sensor, bool online) {
    // A sensor's return can arrive through both onPolled and onOfflineChanged; the second finds
    // the state already set and publishes nothing.
    if (sensor.online == online)
        return;
    sensor.online = online;
    if (m_publisher->isConnected())
        publishRetained(Topics::Availability(m_config.topicPrefix, sensor.tag),
                        QByteArray(online ? kOnline : kOffline));
}

void Gateway::onConnected() {
    m_log(QStringLiteral("broker %1:%2: connected")
              .arg(m_config.broker.host)
              .arg(m_config.broker.port));
    // Forgotten on success, so that the same reason is logged again if the connection is lost
    // anew.
    m_lastBrokerProblem.clear();
    publishRetained(Topics::GatewayStatus(m_config.topicPrefix), QByteArray(kOnline));
    for (int i = 0; i < m_config.lines.size(); ++i) {
        for (const SensorConfig& config : m_config.lines[i].sensors) {
            const SensorState* sensor = sensorAt(i, config.address);
            if (m_config.discovery) {
                for (const RetainedMessage& message :
                     DiscoveryMessages(m_config, m_config.lines[i], config))
                    publishRetained(message.topic, message.payload);
            }
            // Sent for each configured sensor, changed or not, because changes made while the
            // broker was away were not published.
            publishRetained(Topics::Availability(m_config.topicPrefix, config.tag),
                            QByteArray(sensor && sensor->online ? kOnline : kOffline));
        }
    }
    publishQueueState();
}

void Gateway::onDisconnected(const QString& reason) {
    // A broker that stays away is retried with a back-off; say so once, not at every try.
    if (reason == m_lastBrokerProblem)
        return;
    // Only an immediate repeat is suppressed: a different reason during the same outage gets its
    // own line.
    m_lastBrokerProblem = reason;
    m_log(QStringLiteral("broker %1:%2: %3; readings wait in the queue (%4 now)")
              .arg(m_config.broker.host)
              .arg(m_config.broker.port)
              .arg(reason)
              .arg(m_queue->size()));
}

void Gateway::publishQueueState() {
    // The timer also fires while the broker is away; that state is skipped, and onConnected sends
    // a current one.
    if (m_publisher->isConnected())
        publishRetained(Topics::QueueState(m_config.topicPrefix),
                        QueueStatePayload(m_queue->size(), m_queue->dropped(), m_queue->limit()));
}

void Gateway::publishRetained(const QString& topic, const QByteArray& payload) {
    // The connection is not tested here: callers test it first or run on the connected signal.
    // Retained, the message also reaches those who subscribe later.
    m_publisher->publish(topic, payload, true);
}
