#pragma once

#include "sensorlink/linkrequest.h"

#include <QObject>

// What a calibration needs of the line: one exchange at a time, each ending in finished().
// SensorLink is the real one; tests put a scripted fake behind it.
class ExchangeLine : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts one exchange; false, with nothing written, when the port is closed or busy.
    virtual bool start(const LinkRequest& request) = 0;
    // Ends the exchange under way at once, reported through finished() as Cancelled.
    virtual void cancel() = 0;
    virtual bool busy() const = 0;
    virtual bool isOpen() const = 0;

signals:
    void finished(const ExchangeResult& result);
};
