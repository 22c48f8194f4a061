/*
 * Runs an MQTT client on a thread of its own and turns what happens there into signals on the
 * object's thread. setUp() must succeed before start(), which launches run(); the library's
 * callbacks and failed connection attempts come back as queued calls, so the network thread never
 * touches m_connected. publish() hands messages to the client directly from the caller's thread.
 * stop() ends the loop and joins the thread, which has to happen before the client is destroyed.
 */
#include "gateway/mosquittopublisher.h"

#include <QMetaObject>
#include <QPointer>

#include <mosquitto.h>

#include <algorithm>
#include <chrono>

namespace {

void InitLibraryOnce() {
    // A function-local static is initialised once, even with several publishers made on different
    // threads.
    static const int init = mosquitto_lib_init();
    (void)init;
}

QString ErrorText(int rc) {
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

MosquittoPublisher::MosquittoPublisher(BrokerConfig broker, QString willTopic,
                                       QByteArray willPayload, QObject* parent)
    : Publisher(parent), m_broker(std::move(broker)), m_willTopic(std::move(willTopic)),
      m_willPayload(std::move(willPayload)) {
    InitLibraryOnce();
}

MosquittoPublisher::~MosquittoPublisher() {
    stop();
    if (m_client)
        mosquitto_destroy(m_client);
}

// Callers must check the result: start() looks only at m_client, which is already set when one of
// the later steps fails.
bool MosquittoPublisher::setUp() {
    const QByteArray id = m_broker.clientId.toUtf8();
    // A clean session: what the gateway still owes the broker lives in its own queue.
    m_client = mosquitto_new(id.isEmpty() ? nullptr : id.constData(), true, this);
    if (!m_client) {
        m_error = QStringLiteral("the MQTT client could not be created");
        return false;
    }
    // The client is driven by a thread the library did not start itself, while publish() and
    // stop() use it from another, so it has to be told.
    mosquitto_threaded_set(m_client, true);
    mosquitto_int_option(m_client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_client, &MosquittoPublisher::onConnect);
    mosquitto_disconnect_callback_set(m_client, &MosquittoPublisher::onDisconnect);
    mosquitto_publish_callback_set(m_client, &MosquittoPublisher::onPublish);
    // Capped at 10 s: readings wait in the queue while the broker is away, and a short cap
    // lets them out soon after it is back; a connection attempt now and then costs nothing.
    mosquitto_reconnect_delay_set(m_client, 1, kLastRetry, true);
    // The will travels inside the CONNECT packet, so it must be set before run() connects. QoS 1,
    // retained.
    int rc = mosquitto_will_set(m_client, m_willTopic.toUtf8().constData(),
                                int(m_willPayload.size()), m_willPayload.constData(), 1, true);
    if (rc != MOSQ_ERR_SUCCESS) {
        m_error = QStringLiteral("last will: %1").arg(ErrorText(rc));
        return false;
    }
    if (!m_broker.username.isEmpty()) {
        rc = mosquitto_username_pw_set(
            m_client, m_broker.username.toUtf8().constData(),
            m_broker.password.isEmpty() ? nullptr : m_broker.password.toUtf8().constData());
        if (rc != MOSQ_ERR_SUCCESS) {
            m_error = QStringLiteral("broker.username: %1").arg(ErrorText(rc));
            return false;
        }
    }
    if (m_broker.tls) {
        const QByteArray ca = m_broker.tls->caFile.toUtf8();
        const QByteArray cert = m_broker.tls->certFile.toUtf8();
        const QByteArray key = m_broker.tls->keyFile.toUtf8();
        rc = mosquitto_tls_set(m_client, ca.constData(), nullptr,
                               cert.isEmpty() ? nullptr : cert.constData(),
                               key.isEmpty() ? nullptr : key.constData(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            m_error = QStringLiteral("broker.tls: %1 (are the files there and readable?)")
                          .arg(ErrorText(rc));
            return false;
        }
        // The library's switch is the inverse of the setting: verifyHostname false means the
        // certificate's host name is not checked.
        mosquitto_tls_insecure_set(m_client, !m_broker.tls->verifyHostname);
    }
    return true;
}

void MosquittoPublisher::start() {
    // A second start() while the thread exists does nothing; assigning to a joinable std::thread
    // would end the process.
    if (!m_client || m_thread.joinable())
        return;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

// The library's own loop reconnects after a dropped connection, but returns for good on
// errors it takes as final (a failed name lookup, TLS, a refused login); a service must keep
// trying, so that loop runs inside one of ours.
void MosquittoPublisher::run() {
    const QByteArray host = m_broker.host.toUtf8();
    std::chrono::seconds delay{1};
    // The first attempt goes out at once; every later round waits first. With attempts failing in
    // a row the waits are 1, 2, 4, 8, then 10 s, as 16 is cut to kLastRetry.
    bool wait = false;
    while (!m_stopping) {
        if (wait) {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, delay, [this] { return m_stopping.load(); });
            if (m_stopping)
                break;
            delay = std::min(delay * 2, std::chrono::seconds{kLastRetry});
        }
        wait = true;
        // Success here means only that the connection was opened and the login sent. The broker's
        // answer arrives later, in onConnect().
        const int rc =
            mosquitto_connect(m_client, host.constData(), m_broker.port, m_broker.keepaliveSeconds);
        if (rc != MOSQ_ERR_SUCCESS) {
            reportFailure(rc);
            continue;
        }
        delay = std::chrono::seconds{1};
        // Blocks while the connection is served. When it returns without a stop, the next round
        // waits the 1 s just set again above.
        mosquitto_loop_forever(m_client, -1, 1);
    }
}

void MosquittoPublisher::stop() {
    if (!m_thread.joinable())
        return;
    {
        // Set under the mutex so that run() cannot test the flag, miss the notify and then sleep
        // out its whole delay.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Makes mosquitto_loop_forever() return, which the notify alone cannot do; the join below
    // relies on it.
    mosquitto_disconnect(m_client);
    m_thread.join();
    m_connected = false;
}

int MosquittoPublisher::publish(const QString& topic, const QByteArray& payload, bool retain) {
    if (!m_client)
        return 0;
    int mid = 0;
    const int rc = mosquitto_publish(m_client, &mid, topic.toUtf8().constData(),
                                     int(payload.size()), payload.constData(), 1, retain);
    // MQTT message ids start at 1, which leaves 0 free to mean "not taken".
    return rc == MOSQ_ERR_SUCCESS ? mid : 0;
}

void MosquittoPublisher::onConnect(mosquitto*, void* self, int rc) {
    auto* publisher = static_cast<MosquittoPublisher*>(self);
    // Runs on the network thread. With the publisher as context, Qt drops the queued call if the
    // object is gone before it is delivered.
    QMetaObject::invokeMethod(
        publisher, [publisher, rc] { publisher->reportConnected(rc); }, Qt::QueuedConnection);
}

void MosquittoPublisher::onDisconnect(mosquitto*, void* self, int rc) {
    auto* publisher = static_cast<MosquittoPublisher*>(self);
    QMetaObject::invokeMethod(
        publisher, [publisher, rc] { publisher->reportDisconnected(rc); }, Qt::QueuedConnection);
}

void MosquittoPublisher::onPublish(mosquitto*, void* self, int mid) {
    auto* publisher = static_cast<MosquittoPublisher*>(self);
    QMetaObject::invokeMethod(
        publisher, [publisher, mid] { emit publisher->acknowledged(mid); }, Qt::QueuedConnection);
}

void MosquittoPublisher::reportConnected(int rc) {
    if (rc != 0) {
        // The code comes from the broker's CONNACK, not from the library's error numbers, hence
        // mosquitto_connack_string() instead of ErrorText().
        emit disconnected(QStringLiteral("the broker refused the connection: %1")
                              .arg(QString::fromUtf8(mosquitto_connack_string(rc))));
        return;
    }
    m_connected = true;
    emit connected();
}

void MosquittoPublisher::reportFailure(int rc) {
    QMetaObject::invokeMethod(
        this, [this, rc] { reportDisconnected(rc); }, Qt::QueuedConnection);
}

void MosquittoPublisher::reportDisconnected(int rc) {
    const bool was = m_connected;
    m_connected = false;
    // Every failed attempt is reported, even with no connection before it. A clean end is reported
    // only if m_connected was still set; stop() clears it first, so the queued call that follows
    // with rc 0 stays silent.
    if (was || rc != MOSQ_ERR_SUCCESS)
        emit disconnected(rc == MOSQ_ERR_SUCCESS ? QStringLiteral("disconnected") : ErrorText(rc));
}
