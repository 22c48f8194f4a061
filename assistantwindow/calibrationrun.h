#pragma once

#include "calibration/calibrationrecord.h"
#include "sensorlink/offsetwrite.h"

#include <QObject>
#include <QString>
#include <optional>

class SensorLink;
class WatchSession;

// What the technician asks for: a reference for temperature and/or humidity, and how close
// the sensor must come to each.
struct CalibrationRequest {
    std::optional<double> temperatureReference;
    std::optional<double> humidityReference;
    double temperatureTolerance = 0.1;
    double humidityTolerance = 0.5;
};

// One calibration of the watched sensor: as-found from the watch's window, the new offsets
// written one after the other (each only after the address query came back clean from this
// very sensor, each read back), then the watch until stable again and the verdict. A write
// that fails is reported and never repeated. No widgets.
class CalibrationRun : public QObject {
    Q_OBJECT

public:
    enum class Phase { Idle, Writing, Settling };

    CalibrationRun(SensorLink* link, WatchSession* watch, QObject* parent = nullptr);

    // Starts at once. Returns the reason for refusing, in the technician's words, or an
    // empty string when the run has begun. severalOnPort: Find saw more than one sensor on
    // the target's port.
    QString begin(const CalibrationRequest& request, bool severalOnPort);
    // Stops waiting for the as-left reading; a write under way is left to finish on the line
    // but its result is not acted on.
    void cancel();
    Phase phase() const { return m_phase; }
    CalibrationRecord record() const { return m_record; }

signals:
    // A step of the run, for the technician to follow.
    void stepReached(const QString& text);
    // The as-left readings are in and judged.
    void finished(const CalibrationRecord& record);
    // Ended before a verdict; the message says why and what was written.
    void failed(const QString& message);

private:
    struct Pending {
        int k = 0; // 0 temperature, 1 humidity
        int hundredths = 0;
    };

    void writeNext();
    void onWritten(const OffsetWriteResult& result);
    void onPolled();
    void fail(const QString& message);
    std::optional<CalibratedQuantity>& quantity(int k);

    SensorLink* m_link;
    WatchSession* m_watch;
    OffsetWrite m_write;
    Phase m_phase = Phase::Idle;
    CalibrationRecord m_record;
    QList<Pending> m_pending;
};
