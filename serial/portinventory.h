#pragma once

#include <QList>
#include <QString>

// One serial port that the system has now.
struct SerialPortEntry {
    QString device;       // what opens it: /dev/ttyUSB0 (COM3 on Windows)
    QString description;  // the adapter's product name, where the system knows it
    QString serialNumber; // likewise
    // A UART that the driver reserves a name for but whose type it does not know: no
    // hardware answers there (most PCs carry several such ttyS entries).
    bool placeholder = false;
};

// Whether the current user may open a device for reading and writing.
enum class DeviceAccess { Missing, Denied, Granted };

// Where the port list and every open learn which ports exist. Asked afresh each time, so an
// adapter plugged in while the tool runs is found at the next open.
class PortInventory {
public:
    virtual ~PortInventory() = default;
    virtual QList<SerialPortEntry> ports() const = 0;
    virtual DeviceAccess access(const QString& device) const = 0;
};

// The system's ports, or the inventory a test has put in place.
const PortInventory& CurrentPortInventory();
// Puts another inventory in place (the caller keeps it alive); nullptr puts the system's back.
void SetPortInventory(const PortInventory* inventory);

// Marks the UARTs of a listing whose type the driver does not know, and adds the UARTs of
// known type that the listing left out. ttyClassDir is /sys/class/tty, devDir /dev.
QList<SerialPortEntry> WithUartFacts(QList<SerialPortEntry> listed, const QString& ttyClassDir,
                                     const QString& devDir);
