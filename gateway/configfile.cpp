/*
 * Reads the gateway's configuration file and returns the parsed configuration or an error that
 * begins with the path.
 */
#include "gateway/configfile.h"

#include <QFile>
#include <QFileInfo>

ConfigResult LoadGatewayConfig(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt,
                QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString())};
    // Checked before readAll, so a huge file named by mistake is not pulled into memory.
    if (file.size() > 4 * 1024 * 1024)
        return {std::nullopt,
                QStringLiteral("%1: larger than 4 MB, not a configuration").arg(path)};
    ConfigResult result = ParseGatewayConfig(file.readAll(), QFileInfo(path).absolutePath());
    if (!result.config) {
        result.error = path + QStringLiteral(": ") + result.error;
        return result;
    }
    // A password or a private key's path readable by every account on the box is a password
    // given away.
    if (result.config->holdsCredentials() && (file.permissions() & QFileDevice::ReadOther) != 0) {
        // Just the read bit for others is tested, so mode 640 passes. The new result carries no
        // configuration beside the error.
        return {std::nullopt,
                QStringLiteral("%1: holds broker credentials but every user may read it; "
                               "make it readable by the gateway's user only "
                               "(chmod 640 or 600)")
                    .arg(path)};
    }
    return result;
}
