#pragma once

#include "gateway/gatewayconfig.h"
#include "gateway/linereader.h"
#include "gateway/publisher.h"
#include "gateway/queuesender.h"
#include "gateway/readingqueue.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

// The gateway at work: each line's polls become readings in the on-disk queue, the queue goes
// out to the broker, and the retained state (the gateway's and each sensor's availability,
// the discovery messages, the queue's figures) is published again on every connection.
class Gateway : public QObject {
    Q_OBJECT

public:
    using LogFunction = std::function<void(const QString&)>;

    Gateway(GatewayConfig config, ReadingQueue* queue, Publisher* publisher, LogFunction log,
            QObject* parent = nullptr);

    void setLogRounds(bool on) { m_logRounds = on; }
    void start();
    // Tells the broker the gateway leaves (waiting up to a moment for its acknowledgement),
    // then stops the lines and disconnects.
    void shutdown();

private:
    struct SensorState {
        QString tag;
        QString port;
        bool online = false;
    };

    void onPolled(int line, const PolledReading& reading);
    void onOfflineChanged(int line, std::uint8_t address, bool offline);
    void onLineDown(int line, const QString& message, std::chrono::seconds retry);
    void onRoundDone(int line, const RoundFigures& figures);
    void onConnected();
    void onDisconnected(const QString& reason);
    void setOnline(SensorState& sensor, bool online);
    void publishQueueState();
    void publishRetained(const QString& topic, const QByteArray& payload);
    SensorState* sensorAt(int line, int address);

    GatewayConfig m_config;
    ReadingQueue* m_queue;
    Publisher* m_publisher;
    LogFunction m_log;
    QueueSender m_sender;
    QList<LineReader*> m_lines;
    QHash<qint64, SensorState> m_sensors; // line << 8 | address
    QTimer m_queueStateTimer;
    qint64 m_reportedDropped = 0;
    bool m_droppingLogged = false;
    QString m_lastBrokerProblem;
    bool m_logRounds = false;
};
