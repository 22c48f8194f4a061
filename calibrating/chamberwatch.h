#pragma once

#include "calibration/quantity.h"
#include "calibration/sample.h"
#include "calibration/stability.h"
#include "sensorlink/reading.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

// What a chamber-load's calibration needs of the watch on all its sensors: each sensor's
// stability over the same window (so that as-found values come from the same minutes), its
// readings, whether it still answers, polling paused while the run holds the line, and the
// windows started afresh once offsets may have changed. The real one polls the line round by
// round; tests use a fake fed by hand.
class ChamberWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The sensors of the load, by bus address, in the order they are polled.
    virtual QList<std::uint8_t> addresses() const = 0;
    virtual Stability stability(std::uint8_t address, Quantity quantity) const = 0;
    // The good readings since the window last started afresh, for the settling picture.
    virtual QList<Sample> samples(std::uint8_t address, Quantity quantity) const = 0;
    virtual std::optional<SensorReading> lastReading(std::uint8_t address) const = 0;
    // False once the sensor missed its poll in the latest rounds (it is marked, the others
    // keep their pace).
    virtual bool answering(std::uint8_t address) const = 0;
    virtual bool polling() const = 0;
    // Stops polling at once (a poll under way is ended); the line stays open for the run.
    virtual void pausePolling() = 0;
    // Polls the load again; false when its port cannot be used.
    virtual bool resumePolling() = 0;
    // Every sensor's stability is judged only over readings from now on.
    virtual void restartStability() = 0;

signals:
    // Every sensor of the load was asked once.
    void roundDone();
    // Polling stopped because the port vanished; the message is in the window's language.
    void lost(const QString& message);
};
