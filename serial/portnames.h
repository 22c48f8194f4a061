#pragma once

#include <QString>

// Where port number n of the port list leads. On Windows "COMn" is the device name itself.
// Elsewhere the environment variable KV4627S_COM<n> names the device (for example
// KV4627S_COM1=/dev/ttyUSB0, the usual USB/RS-485 adapter), else /dev/ttyS<n-1>.
// Empty for n below 1.
QString DevicePathForPort(int n);

// A one-line description of port n for a tooltip: "COM1 → /dev/ttyUSB0 (present)" or
// "… (not present)"; on Windows just "COMn".
QString PortTooltip(int n);
