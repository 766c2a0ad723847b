/*
 * Takes a port's device from the settings store when an entry is there, and from DefaultPort
 * otherwise; deviceForPort goes through the same choice and drops the reasons.
 */
#include "device/portmap.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"
#include "device/defaultport.h"

namespace {

QString mappedDevice(const SettingsStore &store, qint16 number)
{
    // Trimming makes an entry of blanks count as no entry, so the platform's default applies.
    return store.get(AppInfo::title, AppInfo::portsSection, QStringLiteral("COM%1").arg(number), QString())
        .trimmed();
}

} // namespace

PortTarget portTarget(const SettingsStore &store, qint16 number)
{
    const QString mapped = mappedDevice(store, number);
    return mapped.isEmpty() ? DefaultPort::target(number) : PortTarget{mapped, QString(), QString()};
}

PortTarget portTarget(const SettingsStore &store, qint16 number, const QString &sysRoot)
{
    const QString mapped = mappedDevice(store, number);
    return mapped.isEmpty() ? DefaultPort::target(number, sysRoot) : PortTarget{mapped, QString(), QString()};
}

QString deviceForPort(const SettingsStore &store, qint16 number)
{
    return portTarget(store, number).device;
}
