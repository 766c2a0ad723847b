#include "device/portmap.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"

QString deviceForPort(const SettingsStore &store, qint16 number)
{
    const QString mapped = store.get(AppInfo::title, AppInfo::portsSection,
                                     QStringLiteral("COM%1").arg(number), QString()).trimmed();
    if (!mapped.isEmpty())
        return mapped;
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(number);
#else
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
#endif
}
