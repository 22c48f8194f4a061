#pragma once

#include "calibration/batchrecord.h"
#include "calibration/referencecheck.h"
#include "sensorlink/offsetwrite.h"

#include <QDate>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <cstdint>
#include <optional>

class ChamberWatch;
class ExchangeLine;

// What the technician asks of a chamber-load: the reference instrument and what it reads in
// the chamber, the tolerances, the chamber's uniformity and the decision rule, and who and
// where for the record. The load is the watch's sensors.
struct BatchRequest {
    ReferenceInstrument reference;
    std::optional<double> temperatureReference; // the reference's reading in the chamber
    std::optional<double> humidityReference;
    double temperatureTolerance = 0.1;
    double humidityTolerance = 0.5;
    double chamberUniformityTemperature = 0.0; // ± °C
    double chamberUniformityHumidity = 0.0;    // ± %RH
    DecisionRule rule = DecisionRule::SimpleAcceptance;
    QHash<std::uint8_t, QString> tags; // the label on each probe, by address
    QString batchNumber;
    QString port;
    int baud = 0;
    CalibrationLab lab;
    RoomConditions room;
    QDate today = QDate::currentDate(); // the reference's due date is checked against it
};

// Why a chamber-load's run would not begin; nothing went on the line.
struct BatchRefusal {
    enum class Why {
        Busy,        // a run is under way
        NoReference, // neither reference reading given
        Reference,   // the reference instrument may not be used (see `reference`)
        NoSensors,   // the load is empty, or none of its sensors answers
        NoReading,   // the watch has not read the sensor at `address` yet
        NoSamples,   // no reading of `quantity` of `address` in the stability window
        OutOfRange,  // the new offset of `quantity` of `address` lies beyond -10..10
        NotANumber,  // that offset cannot be worked out
    };
    Why why = Why::Busy;
    std::optional<ReferenceRefusal> reference = std::nullopt;
    std::uint8_t address = 0;
    Quantity quantity = Quantity::Temperature;
    double offset = 0.0; // for OutOfRange
};

// A chamber-load calibrated in one settling, as the technician's procedure: armed (waiting
// until every sensor of the load is stable) → as-found for all from the same round → the
// offsets written one sensor at a time at each sensor's own address and read back (never to
// 250: the line holds several sensors) → polling again, every window started afresh → all
// re-settled and judged at one round under the decision rule, with the uncertainty of each
// value. A sensor that does not take a write at its own address is set aside as one that must
// be calibrated alone, and the others go on. A write that left is never called back: a cancel
// then waits for its outcome and read-back. After every step recordChanged() carries the
// record as it stands, so that it can be kept as it happens; ended() carries the last. No
// widgets.
class BatchCalibration : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Armed, Writing, Settling };
    // While the load settles again, a sensor is set aside as no longer answering only after
    // this many rounds in a row without an answer: on a busy line or a loaded PC a reply or two
    // may come late, and its written offsets would then go unjudged.
    static constexpr int kSilentRoundsBeforeSetAside = 5;

    BatchCalibration(ExchangeLine* line, ChamberWatch* watch, QObject* parent = nullptr);

    // Begins at the first round that finds every sensor of the load stable in each quantity
    // asked (at once when they are already).
    std::optional<BatchRefusal> arm(const BatchRequest& request);
    // Begins at once.
    std::optional<BatchRefusal> begin(const BatchRequest& request);
    // Armed: let go. Writing: the write on the line is seen through (outcome and read-back),
    // then the run ends cancelled. Settling: ends cancelled.
    void cancel();

    // Whether every answering sensor of the load is stable in every quantity the request asks;
    // msLeft: the longest wait among them.
    bool allStable(const BatchRequest& request, qint64* msLeft = nullptr) const;

    State state() const { return m_state; }
    bool cancelRequested() const { return m_cancelRequested; }
    const BatchRecord& record() const { return m_record; }

signals:
    void armed();
    void disarmed();
    // An armed run found the load stable but would not begin; nothing went on the line.
    void refused(const BatchRefusal& refusal);
    // As-found taken for every sensor from the same round; the offsets to write are in the
    // record.
    void began(const BatchRecord& record);
    void writing(std::uint8_t address, Quantity quantity, int hundredths);
    // The write request is on the line: from here on it stands.
    void writeSent(std::uint8_t address, Quantity quantity);
    // Cancel came while a write was on the line: its outcome is awaited.
    void waitingForWrite(std::uint8_t address, Quantity quantity);
    void written(std::uint8_t address, const OffsetWriteResult& result);
    // The sensor was set aside (must be calibrated alone, or stopped answering), with the
    // line's words for why.
    void setAside(std::uint8_t address, BatchSensorState state, const QString& detail);
    // Every write done; polling again, waiting until the written sensors settle.
    void settling();
    // The record after each of the steps above.
    void recordChanged(const BatchRecord& record);
    // The run is over, judged or not; the record says how and why. recordChanged() has just
    // carried the same record.
    void ended(const BatchRecord& record);

private:
    struct Pending {
        std::uint8_t address = 0;
        Quantity quantity = Quantity::Temperature;
        int hundredths = 0;
    };

    std::optional<BatchRefusal> prepare(const BatchRequest& request);
    QList<Quantity> asked() const;
    BatchSensor* sensorAt(std::uint8_t address);
    void writeNext();
    void onWritten(const OffsetWriteResult& result);
    void setSensorAside(BatchSensor& sensor, BatchSensorState state, const QString& detail);
    void startSettling();
    void onRound();
    void onWatchLost();
    void judge();
    void takeTrace(BatchSensor& sensor, bool asLeft);
    bool anyWritten() const;
    void changed();
    void end(RunOutcome outcome, RunStop stop);

    ExchangeLine* m_line;
    ChamberWatch* m_watch;
    OffsetWrite m_write;
    State m_state = State::Idle;
    BatchRequest m_request;
    BatchRecord m_record;
    QQueue<Pending> m_pending;
    QHash<std::uint8_t, int> m_silentRounds; // while settling, by address
    bool m_cancelRequested = false;
    bool m_lost = false;
    qint64 m_originMs = 0; // the first reading of the load watched, the traces' zero
    int m_run = 0;         // counts the runs ended, so that a step queued by one is not done in
                           // the next
};
