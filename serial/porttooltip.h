#pragma once

#include "serial/portinventory.h"

#include <QString>
#include <optional>

// What the port list's tooltip tells about COMn.
struct PortFacts {
    int port = 0;
    QString device;            // empty: no port behind COMn
    bool fromVariable = false; // KV4627S_COM<n> named the device
    QString description;
    QString serialNumber;
    std::optional<DeviceAccess> access; // unknown on Windows
};

// The tooltip text, in the window's language, one fact a line.
QString PortTooltipText(const PortFacts& facts);

// The tooltip of port number n of the port list, from the current inventory; empty for n
// below 1.
QString PortTooltip(int n);
