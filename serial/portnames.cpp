#include "serial/portnames.h"

#include <QFileInfo>
#include <QtGlobal>

QString DevicePathForPort(int n) {
    if (n < 1)
        return {};
#ifdef Q_OS_WIN
    // QSerialPort adds the \\.\ prefix itself, so COM10 and above open as they are.
    return QStringLiteral("COM%1").arg(n);
#else
    const QByteArray variable = "KV4627S_COM" + QByteArray::number(n);
    const QString mapped = qEnvironmentVariable(variable.constData());
    if (!mapped.isEmpty())
        return mapped;
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}

QString PortTooltip(int n) {
    const QString path = DevicePathForPort(n);
    if (path.isEmpty())
        return {};
#ifdef Q_OS_WIN
    return path;
#else
    // The window speaks Chinese: "device present" / "device not present".
    const QString presence =
        QFileInfo::exists(path) ? QStringLiteral("（设备存在）") : QStringLiteral("（设备不存在）");
    return QStringLiteral("COM%1 \u2192 %2%3").arg(n).arg(path, presence);
#endif
}
