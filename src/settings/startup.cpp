/*
 * Replays the saved settings string and then the saved port number into the port, showing a
 * warning for each problem; an absent or empty value leaves the port as it was.
 */
#include "settings/startup.h"

#include "base/appinfo.h"
#include "device/messageboxes.h"
#include "device/serialport.h"
#include "base/settingsstore.h"

#include <limits>

#include <QCoreApplication>

Restored restoreSavedPort(SerialPort &port, const SettingsStore &store, MessageBoxes &boxes)
{
    // A store left unread as a whole restores nothing, and says so once.
    if (Error e = store.unreadable(AppInfo::title)) {
        boxes.warning(AppInfo::title, e.description);
        // The result's settings flag stays true: the port has refused nothing.
        return {};
    }

    const QString settings = store.get(AppInfo::title, AppInfo::propertiesSection,
                                       AppInfo::settingsKey, QString());
    if (!settings.isEmpty()) {
        if (Error e = port.setSettings(settings)) {
            boxes.warning(AppInfo::title, e.description);
            return {false};
        }
    }

    const QString number = store.get(AppInfo::title, AppInfo::propertiesSection,
                                     AppInfo::commPortKey, QString());
    if (!number.isEmpty()) {
        bool whole = false;
        const int n = number.trimmed().toInt(&whole);
        // The range is checked before the cast to qint16, which would turn 65537 into 1; text such
        // as "COM3" leaves whole false.
        if (!whole || n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max()) {
            boxes.warning(AppInfo::title,
                          QCoreApplication::translate("Startup", "Numero di porta salvato non valido: \"%1\"")
                              .arg(Error::excerpt(number)));
        } else if (Error e = port.setCommPort(qint16(n))) {
            boxes.warning(AppInfo::title, e.description);
        }
    }

    // A bad or refused port number is only warned about, so the result still reports success.
    return {};
}
