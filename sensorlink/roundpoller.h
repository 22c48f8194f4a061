#pragma once

#include "sensorlink/poller.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>

class ExchangeLine;

// What one round cost: every sensor due was asked once, one after another.
struct RoundFigures {
    QDateTime started;
    std::chrono::microseconds duration{};
    // What no host and no sensor could beat for the polls made: their requests' and replies'
    // bytes on the line.
    std::chrono::microseconds floor{};
    int polls = 0;
    int answered = 0; // with a clean reply
    // The round began later than its interval asked, because the one before ran over it.
    bool late = false;
};

// Reads registers 0..4 of several sensors on one line, round by round: a round every interval,
// each sensor of the round asked in turn, one exchange at a time. A sensor that does not answer
// costs its own timeout and nothing more; one that missed kOfflineAfter polls in a row is
// offline and asked only every offlinePace-th round until it answers again. A round that runs
// over its interval is followed by the next one at once, never by a backlog.
class RoundPoller : public QObject {
    Q_OBJECT

public:
    static constexpr int kOfflineAfter = 2;

    explicit RoundPoller(ExchangeLine* line, QObject* parent = nullptr);

    // The first round begins at once. An interval below Poller::kMinInterval is raised to it.
    void start(int baud, const QList<std::uint8_t>& addresses, std::chrono::milliseconds interval);
    // Stops at once; a poll under way is cancelled and not reported.
    void stop();
    bool running() const { return m_timer.isActive(); }

    // An offline sensor is asked every rounds-th round (1: every round, as the others).
    void setOfflinePace(int rounds);
    bool offline(std::uint8_t address) const;
    QList<std::uint8_t> addresses() const { return m_addresses; }

signals:
    void polled(const PolledReading& reading); // every poll, clean or not
    void offlineChanged(std::uint8_t address, bool offline);
    void roundDone(const RoundFigures& figures);
    // The port vanished or closed; polling has stopped.
    void stopped(const QString& message);

private:
    struct SensorState {
        int misses = 0;        // polls in a row without a clean reply
        int roundsSkipped = 0; // while offline, since it was last asked
    };

    void beginRound();
    void pollNext();
    void onFinished(const ExchangeResult& result);
    void endRound();
    void lose(const QString& message);

    ExchangeLine* m_line;
    QTimer m_timer;
    int m_baud = 9600;
    QList<std::uint8_t> m_addresses;
    QHash<std::uint8_t, SensorState> m_sensors;
    int m_offlinePace = 1;

    bool m_inRound = false;
    bool m_tickedDuringRound = false;
    QList<std::uint8_t> m_due;
    bool m_waiting = false;
    std::uint8_t m_asking = 0;
    QDateTime m_sentAt;
    QElapsedTimer m_roundClock;
    RoundFigures m_figures;
};
