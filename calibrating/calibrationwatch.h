#pragma once

#include "calibration/quantity.h"
#include "calibration/stability.h"
#include "sensorlink/poller.h"
#include "sensorlink/reading.h"
#include "sensorlink/sensortarget.h"

#include <QObject>
#include <optional>

// What a calibration run needs of the watch on its sensor: the stability of each quantity over
// the window, the last reading, polling paused while the run holds the line, and the window
// started afresh once an offset may have changed. WatchSession is the real one; tests use a
// fake that they feed readings by hand.
class CalibrationWatch : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual SensorTarget target() const = 0;
    virtual Stability stability(Quantity quantity) const = 0;
    virtual std::optional<SensorReading> lastReading() const = 0;
    virtual bool polling() const = 0;
    // Stops polling; the line stays open for the run's exchanges.
    virtual void pausePolling() = 0;
    // Polls the same sensor again; false when its port cannot be used.
    virtual bool resumePolling() = 0;
    // Stability is judged only over readings from now on.
    virtual void restartStability() = 0;

signals:
    void polled(const PolledReading& reading);
    // Polling stopped because the port vanished; the message is in the window's language.
    void lost(const QString& message);
};
