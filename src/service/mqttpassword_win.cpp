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
    QByteArray text = file.read(passwordLimit + 1);
    const qsizetype got = text.size();
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    if (got > passwordLimit)
        error = QCoreApplication::translate("Service", "il file della password MQTT supera %1 byte: %2").arg(passwordLimit).arg(shown);
    else if (text.isEmpty())
        error = QCoreApplication::translate("Service", "il file della password MQTT è vuoto: %1").arg(shown);
    else if (text.contains('\0') || text.contains('\n'))
        error = QCoreApplication::translate("Service", "il file della password MQTT ha più di una riga: %1").arg(shown);
    else
        return text;
    return std::nullopt;
}

} // namespace Service
