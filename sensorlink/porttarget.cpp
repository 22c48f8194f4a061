#include "sensorlink/porttarget.h"

#include "serial/portnames.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <algorithm>

namespace {

constexpr int kMapSize = 25; // the tool's port list: COM1..COM25

// Whether the device is there now: on Windows every COMn names a device, present or not.
bool DeviceExists(const QString& device) {
#ifdef Q_OS_WIN
    const auto ports = QSerialPortInfo::availablePorts();
    return std::any_of(ports.begin(), ports.end(), [&](const QSerialPortInfo& info) {
        return info.portName().compare(device, Qt::CaseInsensitive) == 0;
    });
#else
    return QFileInfo::exists(device);
#endif
}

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

QList<PortTarget> MappedPorts() {
    QList<PortTarget> ports;
    for (int n = 1; n <= kMapSize; ++n) {
        const QString device = DevicePathForPort(n);
        if (!device.isEmpty() && DeviceExists(device))
            ports.append({QStringLiteral("COM%1").arg(n), device});
    }
    return ports;
}
