/*
 * Turns a port number into the device to open. The listing loses its placeholders and is sorted,
 * and number n picks the n-th entry, unless an environment variable names the device outright.
 * Nothing is cached here, so a number can lead elsewhere once adapters come or go.
 */
#include "serial/portnames.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QtGlobal>
#include <algorithm>
#include <tuple>

namespace {

// Orders "ttyUSB2" before "ttyUSB10": the kind of port first, then its number.
auto SortKey(const SerialPortEntry& entry) {
    // The lazy first group leaves all trailing digits to the second: "ttyUSB10" splits into
    // "ttyUSB" and 10, while a name without digits gets number 0.
    static const QRegularExpression kName(QStringLiteral("^(.*?)(\\d*)$"));
    const QString name = QFileInfo(entry.device).fileName();
    const QRegularExpressionMatch m = kName.match(name);
    const QString kind = m.captured(1);
    const int rank = kind == QLatin1String("ttyUSB")   ? 0
                     : kind == QLatin1String("ttyACM") ? 1
                     : kind == QLatin1String("ttyS")   ? 2
                                                       : 3;
    // The full name comes last to separate equal numbers, such as ttyS1 and ttyS01.
    return std::tuple(rank, kind, m.captured(2).toLongLong(), name);
}

} // namespace

QList<SerialPortEntry> NumberedPorts(QList<SerialPortEntry> ports) {
    ports.removeIf([](const SerialPortEntry& entry) { return entry.placeholder; });
    std::stable_sort(
        ports.begin(), ports.end(),
        [](const SerialPortEntry& a, const SerialPortEntry& b) { return SortKey(a) < SortKey(b); });
    return ports;
}

QString DeviceForPort(int n, const QList<SerialPortEntry>& ports, const QString& variable) {
    if (n < 1)
        return {};
    // Taken unchecked: the device need not be in ports, and n may exceed their count.
    if (!variable.isEmpty())
        return variable;
    const QList<SerialPortEntry> numbered = NumberedPorts(ports);
    return n <= numbered.size() ? numbered[n - 1].device : QString();
}

QString PortVariable(int n) {
    const QByteArray name = "KV4627S_COM" + QByteArray::number(n);
    return qEnvironmentVariable(name.constData());
}

QString DevicePathForPort(int n) {
    if (n < 1)
        return {};
#ifdef Q_OS_WIN
    // QSerialPort adds the \\.\ prefix itself, so COM10 and above open as they are.
    return QStringLiteral("COM%1").arg(n);
#else
    // The variable wins without a look at the system's ports.
    const QString variable = PortVariable(n);
    if (!variable.isEmpty())
        return variable;
    return DeviceForPort(n, CurrentPortInventory().ports(), QString());
#endif
}
