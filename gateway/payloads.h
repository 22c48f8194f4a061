#pragma once

#include "gateway/gatewayconfig.h"
#include "sensorlink/poller.h"

#include <QByteArray>
#include <QList>
#include <QString>

// One poll as the broker gets it:
// {"tag":"room-1","line":"/dev/ttyUSB0","address":1,"time":"2026-12-18T04:10:01.250+01:00",
//  "status":"ok","temperature":25.00,"humidity":60.00,"temperature_offset":0.00,
//  "humidity_offset":0.00}
// A poll that got no clean reading has its status ("no reply", "CRC error", "exception 2",
// "garbled", ...) and null values. Numbers carry the sensor's two decimals exactly.
QByteArray ReadingPayload(const QString& tag, const QString& port, const PolledReading& poll);

// {"waiting":12,"dropped":0,"limit":1000000}
QByteArray QueueStatePayload(qint64 waiting, qint64 dropped, qint64 limit);

struct RetainedMessage {
    QString topic;
    QByteArray payload;
};

// Home Assistant's MQTT discovery for one sensor: temperature and humidity as measurements,
// both offsets as diagnostic entities, one device per sensor, available while both the
// gateway and the sensor are online.
QList<RetainedMessage> DiscoveryMessages(const GatewayConfig& config, const LineConfig& line,
                                         const SensorConfig& sensor);
