#pragma once

#include "calibrating/chamberrow.h"
#include "calibrating/chamberwatch.h"
#include "calibration/settlingfit.h"
#include "sensorlink/roundpoller.h"

#include <QElapsedTimer>
#include <QHash>
#include <chrono>
#include <functional>
#include <optional>

class ExchangeLine;

// The stability criteria of a chamber-load: one window for every sensor and both quantities.
struct ChamberCriteria {
    qint64 windowMs = 5 * 60 * 1000;
    double temperatureTolerance = 0.1;
    double humidityTolerance = 0.5;
};

// The watch on every sensor of a chamber-load, up to 32 at their own addresses on one line that
// is already open: polls them round by round, keeps each one's readings, judges all of them
// over the same window ending at the same moment (the end of the latest round), marks a sensor
// that stops answering while the others keep their pace, and predicts where and when each one
// settles. No widgets.
class ChamberWatchSession : public ChamberWatch {
    Q_OBJECT

public:
    static constexpr int kMaxSensors = 32;
    // Readings older than this are dropped: the longest settling a chamber point takes.
    static constexpr qint64 kKeepMs = 4LL * 60 * 60 * 1000;
    // The predictions are fitted again this often, not every round: a curve minutes long
    // hardly moves in a second, and 64 fits a second would cost a visible share of a core.
    static constexpr qint64 kPredictEveryMs = 5000;

    explicit ChamberWatchSession(ExchangeLine* line, QObject* parent = nullptr);

    // Starts polling these addresses (1..247, different, at most kMaxSensors) at baud; false
    // when the list is not such or the line is not open. Readings of the load before are
    // dropped.
    bool start(int baud, const QList<std::uint8_t>& addresses, std::chrono::milliseconds interval);
    void stop();
    void setCriteria(const ChamberCriteria& criteria) { m_criteria = criteria; }
    ChamberCriteria criteria() const { return m_criteria; }
    void setTag(std::uint8_t address, const QString& tag) { m_tags.insert(address, tag); }
    // An offline sensor is asked every rounds-th round.
    void setOfflinePace(int rounds) { m_poller.setOfflinePace(rounds); }
    // Milliseconds on a monotonic clock; tests give one they move by hand.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // The moment every judgement refers to: the end of the latest round.
    qint64 judgedAtMs() const;
    std::optional<RoundFigures> lastRound() const { return m_lastRound; }
    SettlingPrediction prediction(std::uint8_t address, Quantity quantity) const;
    ChamberRow row(std::uint8_t address) const;
    QList<ChamberRow> rows() const;

    QList<std::uint8_t> addresses() const override { return m_addresses; }
    Stability stability(std::uint8_t address, Quantity quantity) const override;
    QList<Sample> samples(std::uint8_t address, Quantity quantity) const override;
    std::optional<SensorReading> lastReading(std::uint8_t address) const override;
    bool answering(std::uint8_t address) const override;
    bool polling() const override { return m_poller.running(); }
    void pausePolling() override { m_poller.stop(); }
    bool resumePolling() override;
    void restartStability() override;

private:
    struct Track {
        QList<Sample> temperature;
        QList<Sample> humidity;
        std::optional<SensorReading> last;
        bool answering = true;
        SettlingPrediction temperaturePrediction;
        SettlingPrediction humidityPrediction;
    };

    qint64 now() const { return m_clock(); }
    StabilityCriteria stabilityCriteria(Quantity quantity) const;
    void onPolled(const PolledReading& reading);
    void onRoundDone(const RoundFigures& figures);
    void predict();

    ExchangeLine* m_line;
    RoundPoller m_poller;
    QElapsedTimer m_elapsed;
    std::function<qint64()> m_clock;
    ChamberCriteria m_criteria;
    int m_baud = 9600;
    std::chrono::milliseconds m_interval{1000};
    QList<std::uint8_t> m_addresses;
    QHash<std::uint8_t, QString> m_tags;
    QHash<std::uint8_t, Track> m_tracks;
    std::optional<qint64> m_judgedAtMs;
    std::optional<qint64> m_predictedAtMs;
    std::optional<RoundFigures> m_lastRound;
};
