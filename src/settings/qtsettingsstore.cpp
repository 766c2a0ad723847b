#include "qtsettingsstore.h"

#include <QSettings>
#include <QStringList>

namespace {

QString location(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

QString QtSettingsStore::get(const QString &app, const QString &section, const QString &key,
                             const QString &defaultValue) const
{
    const QSettings settings(app, app);
    const QVariant value = settings.value(location(section, key));
    if (!value.isValid())
        return defaultValue;
    // A hand-edited INI line such as Settings=9600,n,8,1 comes back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

PortError QtSettingsStore::save(const QString &app, const QString &section, const QString &key,
                                const QString &value)
{
    QSettings settings(app, app);
    settings.setValue(location(section, key), value);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return PortError::make(PortError::StoreFailed,
                               QStringLiteral("Impossibile salvare %1 in %2").arg(key, settings.fileName()));
    return {};
}
