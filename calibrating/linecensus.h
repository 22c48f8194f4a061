#pragma once

#include <QHash>
#include <QString>

// The one rule of a write to 250: every sensor on the line takes it, so it may go out only
// for a device on which Find did not see several sensors. Devices are told apart by the
// device itself, not by how the port was named: "COM3" that leads to /dev/ttyUSB0, the path
// typed by hand and a link to it are one line. (The write itself asks the line once more
// with the address query before it leaves.)
class LineCensus {
public:
    // The same device as a key: a path as the file system resolves it (links followed), a
    // Windows COM name in capitals without its \\.\ prefix; empty for an empty device.
    static QString deviceKey(const QString& device);

    void clear() { m_sensors.clear(); }
    // A sensor Find saw on device (the resolved device, not the port's name).
    void add(const QString& device);
    int sensorsOn(const QString& device) const;
    // Whether a write to 250 may go out on device.
    bool mayWrite(const QString& device) const { return sensorsOn(device) <= 1; }

private:
    QHash<QString, int> m_sensors; // device key → sensors seen
};
