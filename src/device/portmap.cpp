#include "device/portmap.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"

PortTarget portTarget(const SettingsStore &store, qint16 number)
{
    const QString mapped = store.get(AppInfo::title, AppInfo::portsSection,
                                     QStringLiteral("COM%1").arg(number), QString()).trimmed();
    if (!mapped.isEmpty())
        return {mapped, QString()};
#ifdef Q_OS_WIN
    return {QStringLiteral("COM%1").arg(number), QString()};
#else
    return {QStringLiteral("/dev/ttyS%1").arg(number - 1), QString()};
#endif
}

QString deviceForPort(const SettingsStore &store, qint16 number)
{
    return portTarget(store, number).device;
}
