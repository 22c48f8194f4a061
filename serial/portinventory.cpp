#include "serial/portinventory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QSet>
#include <optional>

namespace {

// The UART type that TIOCGSERIAL reports (0 is PORT_UNKNOWN), read from sysfs: opening the
// device to ask would raise DTR and RTS on a real line, fails while another program holds
// the port and needs the very permission whose absence the port list has to report.
std::optional<int> UartType(const QString& ttyClassDir, const QString& name) {
    QFile file(ttyClassDir + QLatin1Char('/') + name + QStringLiteral("/type"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const int type = file.readAll().trimmed().toInt(&ok);
    return ok ? std::optional<int>(type) : std::nullopt;
}

class SystemPortInventory : public PortInventory {
public:
    QList<SerialPortEntry> ports() const override {
        QList<SerialPortEntry> listed;
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
            listed.append({info.portName(), info.description(), info.serialNumber()});
#else
            listed.append({info.systemLocation(), info.description(), info.serialNumber()});
#endif
        }
#ifdef Q_OS_LINUX
        // Qt checks a UART's type only where the tty hangs off the serial8250 driver, which
        // kernels from 6.5 on no longer show (the parent is a serial-base "port"); where it
        // does check, it also drops the UARTs that it cannot open.
        return WithUartFacts(std::move(listed), QStringLiteral("/sys/class/tty"),
                             QStringLiteral("/dev"));
#else
        return listed;
#endif
    }

    DeviceAccess access(const QString& device) const override {
#ifdef Q_OS_WIN
        Q_UNUSED(device);
        return DeviceAccess::Granted;
#else
        const QFileInfo info(device);
        if (!info.exists())
            return DeviceAccess::Missing;
        // Both go through access(2): the process's own groups count, so a user added to
        // dialout is still denied until the next login.
        return info.isReadable() && info.isWritable() ? DeviceAccess::Granted
                                                      : DeviceAccess::Denied;
#endif
    }
};

const PortInventory* g_inventory = nullptr;

} // namespace

const PortInventory& CurrentPortInventory() {
    static const SystemPortInventory system;
    return g_inventory ? *g_inventory : system;
}

void SetPortInventory(const PortInventory* inventory) {
    g_inventory = inventory;
}

QList<SerialPortEntry> WithUartFacts(QList<SerialPortEntry> listed, const QString& ttyClassDir,
                                     const QString& devDir) {
    QSet<QString> names;
    for (SerialPortEntry& entry : listed) {
        const QString name = QFileInfo(entry.device).fileName();
        names.insert(name);
        entry.placeholder = UartType(ttyClassDir, name) == 0;
    }
    const QStringList ttys =
        QDir(ttyClassDir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : ttys) {
        if (names.contains(name))
            continue;
        const std::optional<int> type = UartType(ttyClassDir, name);
        const QString device = devDir + QLatin1Char('/') + name;
        if (type.value_or(0) != 0 && QFileInfo::exists(device))
            listed.append({device, QString(), QString()});
    }
    return listed;
}
