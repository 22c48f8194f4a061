#pragma once

#include "sensorlink/linkrequest.h"
#include "sensorlink/reading.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>

class SensorLink;

// One poll of registers 0..4 and how it ended.
struct PolledReading {
    QDateTime time; // when the request went out, local time
    int baud = 0;
    int address = 0;
    ReplyVerdict verdict;
    std::optional<SensorReading> reading; // for a clean reply
};

// Reads registers 0..4 of one sensor at a fixed interval over a link that is open. A tick that
// comes while the previous poll still waits for its reply is skipped, never queued.
class Poller : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kMinInterval{100};
    static constexpr std::chrono::milliseconds kDefaultInterval{1000};

    explicit Poller(SensorLink* link, QObject* parent = nullptr);

    // The first poll goes out at once. An interval below kMinInterval is raised to it.
    void start(std::uint8_t address, std::chrono::milliseconds interval = kDefaultInterval);
    // Stops at once; a poll under way is cancelled and not reported.
    void stop();
    bool running() const { return m_timer.isActive(); }
    int skippedTicks() const { return m_skipped; }

signals:
    void polled(const PolledReading& reading);
    // The port vanished; polling has stopped.
    void stopped(const QString& message);

private:
    void poll();
    void onFinished(const ExchangeResult& result);

    SensorLink* m_link;
    QTimer m_timer;
    std::uint8_t m_address = 1;
    bool m_waiting = false;
    QDateTime m_sentAt;
    int m_skipped = 0;
};
