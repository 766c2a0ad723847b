#include "startup.h"

#include "appinfo.h"
#include "device/messageboxes.h"
#include "device/serialport.h"
#include "settingsstore.h"

#include <limits>

QString restoreSavedPort(SerialPort &port, const SettingsStore &store, MessageBoxes &boxes)
{
    const QString settings = store.get(AppInfo::title, AppInfo::propertiesSection,
                                       AppInfo::settingsKey, QString());
    if (!settings.isEmpty()) {
        if (PortError e = port.setSettings(settings)) {
            boxes.warning(AppInfo::title, e.description);
            return {};
        }
    }

    const QString number = store.get(AppInfo::title, AppInfo::propertiesSection,
                                     AppInfo::commPortKey, QString());
    if (!number.isEmpty()) {
        bool whole = false;
        const int n = number.trimmed().toInt(&whole);
        if (!whole || n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max()) {
            boxes.warning(AppInfo::title,
                          QStringLiteral("Numero di porta salvato non valido: \"%1\"")
                              .arg(PortError::excerpt(number)));
        } else if (PortError e = port.setCommPort(qint16(n))) {
            boxes.warning(AppInfo::title, e.description);
        }
    }

    return QStringLiteral("Vandelo %1.%2").arg(AppInfo::versionMajor()).arg(AppInfo::versionMinor());
}
