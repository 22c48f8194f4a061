/*
 * Counts sensors per device, reducing the device's name to the same key when adding and when
 * looking up.
 */
#include "calibrating/linecensus.h"

#include <QFileInfo>

QString LineCensus::deviceKey(const QString& device) {
    if (device.isEmpty())
        return {};
#ifdef Q_OS_WIN
    // COM3, com3 and \\.\COM3 all open the same port.
    QString name = device;
    if (name.startsWith(QLatin1String("\\\\.\\")))
        name = name.mid(4);
    if (name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return name.toUpper();
#endif
    // canonicalFilePath() is empty when nothing exists at the path, so an absent device is keyed
    // by its absolute path instead.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(device).absoluteFilePath() : canonical;
}

void LineCensus::add(const QString& device) {
    const QString key = deviceKey(device);
    if (!key.isEmpty())
        ++m_sensors[key];
}

int LineCensus::sensorsOn(const QString& device) const {
    return m_sensors.value(deviceKey(device), 0);
}
