#include "sensorlink/porttarget.h"

#include "serial/portnames.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>

namespace {

constexpr int kMapSize = 25; // the tool's port list: COM1..COM25

} // namespace

PortTarget ResolvePort(const QString& text) {
    static const QRegularExpression kComName(QStringLiteral("^COM([1-9][0-9]*)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = kComName.match(text);
    if (!m.hasMatch())
        return {text, text};
    const int n = m.captured(1).toInt();
    const QString name = QStringLiteral("COM%1").arg(n);
    return {name, DevicePathForPort(n)};
}

// One look at the system's ports for the whole map: each look walks every tty in sysfs (on
// Windows, every device the system knows), and the sensor bar and Find ask for the map as
// the window opens.
QList<PortTarget> MappedPorts() {
    QList<PortTarget> ports;
#ifdef Q_OS_WIN
    // Every COMn names a device, present or not: the map holds those that are there now.
    const auto present = QSerialPortInfo::availablePorts();
    for (int n = 1; n <= kMapSize; ++n) {
        const QString name = QStringLiteral("COM%1").arg(n);
        if (std::any_of(present.begin(), present.end(), [&](const QSerialPortInfo& info) {
                return info.portName().compare(name, Qt::CaseInsensitive) == 0;
            }))
            ports.append({name, name});
    }
#else
    const QList<SerialPortEntry> inventory = CurrentPortInventory().ports();
    for (int n = 1; n <= kMapSize; ++n) {
        const QString device = DeviceForPort(n, inventory, PortVariable(n));
        if (!device.isEmpty() && QFileInfo::exists(device))
            ports.append({QStringLiteral("COM%1").arg(n), device});
    }
#endif
    return ports;
}
