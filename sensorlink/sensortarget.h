#pragma once

#include <QString>

// The sensor the steps work on: where it is and how it talks. Find fills it in; the
// technician may also type it.
struct SensorTarget {
    QString port;   // as the technician names it: COM3, or a device path
    QString device; // what opens it now; empty when COMn leads nowhere
    int baud = 9600;
    int address = 1;

    // The same sensor: the same device, rate and address, however the port was named.
    bool sameSensor(const SensorTarget& other) const {
        return device == other.device && baud == other.baud && address == other.address;
    }
};
