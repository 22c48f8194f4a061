#pragma once

#include "serial/portinventory.h"

#include <QList>
#include <QString>

// The ports that COM1, COM2, … lead to, in that order: USB adapters first (ttyUSB, then
// ttyACM), then the other ports (ttyS, then the rest by name), each kind in numeric order;
// placeholder UARTs are left out.
QList<SerialPortEntry> NumberedPorts(QList<SerialPortEntry> ports);

// The device of COMn: the device that KV4627S_COM<n> names (variable, empty when unset),
// else the n-th of NumberedPorts(ports); empty when there is none.
QString DeviceForPort(int n, const QList<SerialPortEntry>& ports, const QString& variable);

// The value of KV4627S_COM<n>; empty when unset. Not used on Windows.
QString PortVariable(int n);

// Where port number n of the port list leads now. On Windows "COMn" is the device name
// itself. Elsewhere DeviceForPort over the current inventory and the environment. Empty for
// n below 1 and for a COMn with no port behind it.
QString DevicePathForPort(int n);
