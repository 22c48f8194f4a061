#pragma once

#include "gateway/gatewayconfig.h"
#include "sensorlink/poller.h"
#include "sensorlink/roundpoller.h"

#include <QObject>
#include <QTimer>
#include <chrono>

class SensorLink;

// One RS-485 line of the gateway: its port, its sensors polled round by round. A port that
// cannot be opened, or that vanishes (an adapter pulled), is tried again after 1 s, doubling
// up to 60 s; the rounds resume when it is back. Each line has its own, so one line's trouble
// never delays another's rounds.
class LineReader : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kFirstRetry{1};
    static constexpr std::chrono::seconds kLastRetry{60};

    explicit LineReader(LineConfig config, QObject* parent = nullptr);
    ~LineReader() override;

    const LineConfig& config() const { return m_config; }
    void start();
    void stop();
    bool reading() const;

signals:
    void polled(const PolledReading& reading);
    void offlineChanged(std::uint8_t address, bool offline);
    void roundDone(const RoundFigures& figures);
    // The port could not be opened or went away; retried after `retry`.
    void lineDown(const QString& message, std::chrono::seconds retry);
    void lineUp();

private:
    void open();
    void onLost(const QString& message);

    LineConfig m_config;
    SensorLink* m_link;
    RoundPoller* m_poller;
    QTimer m_retryTimer;
    std::chrono::seconds m_retry = kFirstRetry;
};
