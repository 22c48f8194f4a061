#pragma once

#include "serial/portinventory.h"

#include <QHash>
#include <QList>
#include <QString>

// The ports a test says the system has, and who may open which, put in place of the system's
// for as long as it lives. Devices not named in `access` count as missing.
class FakePortInventory : public PortInventory {
public:
    FakePortInventory() { SetPortInventory(this); }
    ~FakePortInventory() override { SetPortInventory(nullptr); }
    FakePortInventory(const FakePortInventory&) = delete;
    FakePortInventory& operator=(const FakePortInventory&) = delete;

    QList<SerialPortEntry> entries;
    QHash<QString, DeviceAccess> accessOf;

    QList<SerialPortEntry> ports() const override { return entries; }
    DeviceAccess access(const QString& device) const override {
        return accessOf.value(device, DeviceAccess::Missing);
    }
};
