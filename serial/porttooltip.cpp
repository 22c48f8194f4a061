/*
 * Builds the tooltip of a port number in two steps: PortTooltip gathers the facts from the
 * inventory and the environment, then PortTooltipText turns them into lines without asking the
 * system anything. Outside Windows, one listing serves both to choose the device and to look up
 * its details, so the two cannot disagree.
 */
#include "serial/porttooltip.h"

#include "serial/portnames.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// The port list's tooltip texts, in the window's language; the window's messages are elsewhere.
const QString kLeadsTo = u"COM%1 \u2192 %2"_s;
const QString kNamedByVariable = u"（由 KV4627S_COM%1 指定）"_s;
const QString kMissing = u"（设备不存在）"_s;
const QString kSerialNumber = u"序列号 %1"_s;
const QString kDetailSeparator = u"，"_s;
const QString kGranted = u"当前用户可以读写此设备"_s;
const QString kDenied = u"当前用户无权读写此设备"_s;
const QString kRemedy =
    u"把当前用户加入 dialout 组：sudo usermod -aG dialout $USER，然后重新登录"_s;
const QString kNoPort = u"COM%1：没有对应的串口"_s;
const QString kNoPortHint = u"可用环境变量指定设备，例如 KV4627S_COM%1=/dev/ttyUSB0"_s;

} // namespace

QString PortTooltipText(const PortFacts& facts) {
    if (facts.device.isEmpty())
        return kNoPort.arg(facts.port) + u'\n' + kNoPortHint.arg(facts.port);
    // On Windows COMn is its own device: its name alone says it.
    const QString name = u"COM%1"_s.arg(facts.port);
    // The number fills %1 before the device fills %2, so a path that itself contains "%1" is not
    // substituted again.
    QString first = facts.device == name ? name : kLeadsTo.arg(facts.port).arg(facts.device);
    if (facts.fromVariable)
        first += kNamedByVariable.arg(facts.port);
    if (facts.access == DeviceAccess::Missing)
        first += kMissing;
    QStringList lines{first};

    QStringList details;
    if (!facts.description.isEmpty())
        details << facts.description;
    if (!facts.serialNumber.isEmpty())
        details << kSerialNumber.arg(facts.serialNumber);
    if (!details.isEmpty())
        lines << details.join(kDetailSeparator);

    // An unset access equals neither value, so it adds no line here; Missing adds none either, as
    // the first line already tells it.
    if (facts.access == DeviceAccess::Granted)
        lines << kGranted;
    if (facts.access == DeviceAccess::Denied)
        lines << kDenied << kRemedy;
    return lines.join(u'\n');
}

QString PortTooltip(int n) {
    if (n < 1)
        return {};
    const PortInventory& inventory = CurrentPortInventory();
    const QList<SerialPortEntry> ports = inventory.ports();
    PortFacts facts;
    facts.port = n;
#ifdef Q_OS_WIN
    facts.device = DevicePathForPort(n);
#else
    const QString variable = PortVariable(n);
    facts.device = DeviceForPort(n, ports, variable);
    facts.fromVariable = !variable.isEmpty();
    if (!facts.device.isEmpty())
        facts.access = inventory.access(facts.device);
#endif
    // Paths are compared as text: a device named by the variable through another path, such as a
    // symlink, matches no entry and keeps both details empty.
    for (const SerialPortEntry& entry : ports) {
        if (entry.device == facts.device) {
            facts.description = entry.description;
            facts.serialNumber = entry.serialNumber;
        }
    }
    return PortTooltipText(facts);
}
