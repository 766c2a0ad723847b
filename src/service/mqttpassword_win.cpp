#include "service/mqttconfig.h"

#include "base/error.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace Service {

// A file in the user's profile is private by its inherited ACL, so there is no mode to
// check as on POSIX; a link, a folder or a device is refused all the same.
std::optional<QByteArray> readMqttPasswordFile(const QString &path, QString &error)
{
    const QString shown = Error::excerptPath(path);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        error = QCoreApplication::translate("Service", "il file della password MQTT non esiste: %1").arg(shown);
        return std::nullopt;
    }
    if (info.isSymLink() || !info.isFile()) {
        error = QCoreApplication::translate("Service", "il file della password MQTT non è un file normale: %1").arg(shown);
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QCoreApplication::translate("Service", "il file della password MQTT non si apre: %1").arg(shown);
        return std::nullopt;
    }
    return passwordFromFileText(file.read(passwordLimit + 1), shown, error);
}

} // namespace Service
