#pragma once

#include "gateway/gatewayconfig.h"
#include "gateway/publisher.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct mosquitto;

// Publisher over libmosquitto. Its network loop runs on a thread of its own; the library's
// callbacks come back to this object's thread as queued calls, so users see plain Qt signals.
// A connection that fails or drops is tried again after 1 s, growing up to kLastRetry. Messages
// handed over and not yet acknowledged when the connection drops are sent again by the library
// once it is back.
class MosquittoPublisher : public Publisher {
    Q_OBJECT

public:
    static constexpr int kLastRetry = 10; // seconds

    // The last will: the broker publishes payload, retained, to topic when the gateway vanishes.
    MosquittoPublisher(BrokerConfig broker, QString willTopic, QByteArray willPayload,
                       QObject* parent = nullptr);
    ~MosquittoPublisher() override;

    // False with errorText() when the client cannot be set up (a TLS file that cannot be read).
    bool setUp();
    QString errorText() const { return m_error; }

    void start() override;
    void stop() override;
    bool isConnected() const override { return m_connected; }
    int publish(const QString& topic, const QByteArray& payload, bool retain) override;

private:
    static void onConnect(mosquitto*, void* self, int rc);
    static void onDisconnect(mosquitto*, void* self, int rc);
    static void onPublish(mosquitto*, void* self, int mid);
    void run();
    void reportConnected(int rc);
    void reportFailure(int rc); // from the network thread
    void reportDisconnected(int rc);

    BrokerConfig m_broker;
    QString m_willTopic;
    QByteArray m_willPayload;
    mosquitto* m_client = nullptr;
    QString m_error;
    bool m_connected = false;

    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};
