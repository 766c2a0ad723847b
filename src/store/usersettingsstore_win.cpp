#include "store/usersettingsstore.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStringList>

// The registry: no file to guard, and QSettings' own form of the values.

// The registry keeps its own: nothing is kept here.
std::shared_ptr<UserSettingsStore::Cache> UserSettingsStore::makeCache()
{
    return nullptr;
}

// No folder: the values are under the registry key that location() names.
QString UserSettingsStore::userFolder()
{
    return {};
}

QString UserSettingsStore::location(const QString &app) const
{
    return QStringLiteral("HKEY_CURRENT_USER\\Software\\%1\\%1").arg(app);
}

QString UserSettingsStore::get(const QString &app, const QString &section, const QString &key,
                               const QString &defaultValue) const
{
    const QSettings settings(app, app);
    const QVariant value = settings.value(section + QLatin1Char('/') + key);
    if (!value.isValid())
        return defaultValue;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

Error UserSettingsStore::unreadable(const QString &app) const
{
    Q_UNUSED(app)
    return {};
}

Error UserSettingsStore::change(const QString &app, const QString &section, const QString &key,
                                const std::optional<QString> &value)
{
    QSettings settings(app, app);
    const QString where = section + QLatin1Char('/') + key;
    const QVariant earlier = settings.value(where);
    if (value)
        settings.setValue(where, *value);
    else
        settings.remove(where);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return {};
    // QSettings keeps a change it could not write and would answer it to later readers.
    if (earlier.isValid())
        settings.setValue(where, earlier);
    else
        settings.remove(where);
    return Error::make(Error::StoreFailed,
                       QCoreApplication::translate("Store", "Impossibile salvare %1 nel registro (%2)").arg(key, location(app)));
}
