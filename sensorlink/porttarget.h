#pragma once

#include <QList>
#include <QString>

// A port as the technician names it and the device that opens it.
struct PortTarget {
    QString name;   // "COM3", or the path as given
    QString device; // what QSerialPort opens; empty when COMn has no port behind it now
};

// "COMn" (any case) through the tool's COMn map, anything else as a device path.
PortTarget ResolvePort(const QString& text);

// Every COM1..COM25 that leads to a device now, in order.
QList<PortTarget> MappedPorts();
