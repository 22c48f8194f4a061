#pragma once

#include "calibrating/linecensus.h"
#include "calibration/calibrationrecord.h"
#include "sensorlink/offsetwrite.h"
#include "sensorlink/sensortarget.h"

#include <QObject>
#include <QQueue>
#include <functional>
#include <optional>

class CalibrationWatch;
class ExchangeLine;

// What the technician asks for: a reference for temperature and/or humidity, and how close
// the sensor must come to each.
struct CalibrationRequest {
    std::optional<double> temperatureReference;
    std::optional<double> humidityReference;
    double temperatureTolerance = 0.1;
    double humidityTolerance = 0.5;
};

// Why a run would not begin; nothing went on the line.
struct RunRefusal {
    enum class Why {
        Busy,           // a run is under way
        NoReference,    // neither reference given
        SeveralSensors, // Find saw more than one sensor on this line
        NoReading,      // the watch has not read this sensor yet
        NoSamples,      // no reading of `quantity` in the stability window
        OutOfRange,     // the new offset of `quantity` lies beyond -10..10
        NotANumber,     // the offset of `quantity` cannot be worked out
    };
    Why why = Why::Busy;
    Quantity quantity = Quantity::Temperature;
    double offset = 0.0; // for OutOfRange
};

// Why an armed calibration was let go before it began.
enum class Disarm {
    OtherSensor, // the technician turned to another sensor (port, rate or address)
    Cancelled,
};

// One calibration of the watched sensor, as the technician's procedure: armed (waiting for
// stable) → as-found from the watch's window → each offset written (after the address query
// came back clean from this very sensor) and read back → settling → judged; or ended early,
// partial, cancelled or failed. Every run that put anything on the line ends in ended() with
// its record. A write that left is never called back: a cancel then waits for its outcome
// and the read-back. No widgets.
class CalibrationRun : public QObject {
    Q_OBJECT

public:
    enum class State { Idle, Armed, Writing, Settling };

    // census: what Find saw, asked each time a write is about to be decided.
    CalibrationRun(ExchangeLine* line, CalibrationWatch* watch,
                   std::function<LineCensus()> census = {}, QObject* parent = nullptr);

    // Begins at the first reading that finds the requested quantities stable, as long as the
    // watch stays on this sensor.
    std::optional<RunRefusal> arm(const CalibrationRequest& request);
    // Begins at once.
    std::optional<RunRefusal> begin(const CalibrationRequest& request);
    // The technician named a sensor (sensor bar, Find): an armed run for another one is let go.
    void retarget(const SensorTarget& target);
    // Armed: let go. Writing: before the write leaves, ends at once; once it left, the run
    // waits for its outcome, reads back and ends cancelled (see writeOnLine()). Settling: ends.
    void cancel();

    // Whether every quantity the request names is stable on the watch; msLeft: the longest
    // of their waits.
    bool stableFor(const CalibrationRequest& request, qint64* msLeft = nullptr) const;

    State state() const { return m_state; }
    bool writeOnLine() const { return m_state == State::Writing && m_write.writeOnLine(); }
    bool cancelRequested() const { return m_cancelRequested; }
    std::optional<SensorTarget> armedFor() const;
    CalibrationRecord record() const { return m_record; }

signals:
    void armed();
    void disarmed(Disarm why);
    // An armed run found the sensor stable but would not begin; nothing went on the line.
    void refused(const RunRefusal& refusal);
    // As-found taken from the window; the offsets to write are in record().
    void began();
    void writing(Quantity quantity, int hundredths);
    // The write request is on the line: from here on it stands.
    void writeSent(Quantity quantity);
    // Cancel came while the write was on the line: its outcome is awaited.
    void waitingForWrite(Quantity quantity);
    void written(const OffsetWriteResult& result);
    // Every write read back equal; waiting for the readings to settle under the new offsets.
    void settling();
    // The run is over, judged or not; the record says how and why.
    void ended(const CalibrationRecord& record);

private:
    struct Pending {
        Quantity quantity;
        int hundredths = 0;
    };

    std::optional<RunRefusal> prepare(const CalibrationRequest& request);
    void writeNext();
    void onWritten(const OffsetWriteResult& result);
    void onPolled();
    void onWatchLost();
    void judge();
    void end(RunOutcome outcome, RunStop stop, std::optional<Quantity> at = std::nullopt);

    ExchangeLine* m_line;
    CalibrationWatch* m_watch;
    std::function<LineCensus()> m_census;
    OffsetWrite m_write;
    State m_state = State::Idle;
    CalibrationRequest m_request;
    SensorTarget m_target; // armed for, or calibrating
    bool m_cancelRequested = false;
    CalibrationRecord m_record;
    QQueue<Pending> m_pending;
};
