#include "settings/qtsettingsstore.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace {

QString location(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

// QSettings reads its files with a blocking open: a named pipe, or a link to a device, in
// place of one would hang the program (or fill its memory) before its window shows. Such
// a store is unusable: nothing is read from it and every save fails.
bool usable(const QString &app)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QLatin1Char('/') + app;
    // The application's own file, and the organisation's, which QSettings also reads.
    for (const QString &path : {base + QLatin1Char('/') + app + QStringLiteral(".conf"),
                                base + QStringLiteral(".conf")}) {
        const QFileInfo info(path);
        if (info.exists() && !info.isFile() && !info.isDir())
            return false;
    }
#else
    Q_UNUSED(app)
#endif
    return true;
}

} // namespace

QString QtSettingsStore::get(const QString &app, const QString &section, const QString &key,
                             const QString &defaultValue) const
{
    if (!usable(app))
        return defaultValue;
    const QSettings settings(app, app);
    const QVariant value = settings.value(location(section, key));
    if (!value.isValid())
        return defaultValue;
    // A hand-edited INI line such as Settings=9600,n,8,1 comes back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

Error QtSettingsStore::save(const QString &app, const QString &section, const QString &key,
                            const QString &value)
{
    return change(app, section, key, value);
}

Error QtSettingsStore::remove(const QString &app, const QString &section, const QString &key)
{
    return change(app, section, key, std::nullopt);
}

Error QtSettingsStore::change(const QString &app, const QString &section, const QString &key,
                              const std::optional<QString> &value)
{
    if (!usable(app))
        return Error::make(Error::StoreFailed,
                           QStringLiteral("Impossibile salvare %1: le impostazioni non sono in un file "
                                          "ordinario")
                               .arg(key));
    QSettings settings(app, app);
    const QString where = location(section, key);
    const QVariant earlier = settings.value(where);
    if (value)
        settings.setValue(where, *value);
    else
        settings.remove(where);
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return {};
    // QSettings keeps a change it could not write and answers it to every later reader in
    // this process, and writes it out with the next save that gets through. Putting the
    // earlier value back keeps the store as the file is.
    if (settings.status() == QSettings::AccessError) {
        if (earlier.isValid())
            settings.setValue(where, earlier);
        else
            settings.remove(where);
    }
    return Error::make(Error::StoreFailed,
                       QStringLiteral("Impossibile salvare %1 in %2").arg(key, settings.fileName()));
}
