#include "store/usersettingsstore.h"

#include "store/inidocument.h"
#include "store/settingsfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// The INI file, through our own reader and writer: see the header for why not QSettings.

namespace {

// An environment variable that names an absolute path, or empty.
QString absolutePathIn(const char *variable)
{
    const QString value = QFile::decodeName(qgetenv(variable));
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

} // namespace

QString UserSettingsStore::userFolder()
{
    const QString config = absolutePathIn("XDG_CONFIG_HOME");
    if (!config.isEmpty())
        return QDir::cleanPath(config);
    const QString home = absolutePathIn("HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home + QStringLiteral("/.config"));
    return {};
}

QString UserSettingsStore::location(const QString &app) const
{
    // Without a home there is no folder for the values: nothing is read from, or written
    // to, a path made up from nothing.
    if (m_folder.isEmpty() || app.isEmpty())
        return {};
    return m_folder + QLatin1Char('/') + app + QLatin1Char('/') + app + QStringLiteral(".conf");
}

QString UserSettingsStore::get(const QString &app, const QString &section, const QString &key,
                               const QString &defaultValue) const
{
    const QString file = location(app);
    if (file.isEmpty())
        return defaultValue;
    const SettingsFile::Contents contents = SettingsFile::read(file);
    if (contents.kind != SettingsFile::Contents::Read)
        return defaultValue;
    return IniDocument(contents.bytes).value(section, key).value_or(defaultValue);
}

Error UserSettingsStore::unreadable(const QString &app) const
{
    const QString file = location(app);
    if (file.isEmpty())
        return {};
    SettingsFile::Contents contents = SettingsFile::read(file);
    return contents.kind == SettingsFile::Contents::TooLarge ? contents.error : Error();
}

Error UserSettingsStore::change(const QString &app, const QString &section, const QString &key,
                                const std::optional<QString> &value)
{
    const QString file = location(app);
    const auto failed = [&key](const QString &why) {
        return Error::make(Error::StoreFailed, QStringLiteral("Impossibile salvare %1 in %2").arg(key, why));
    };
    if (file.isEmpty()) {
        // Said here, where a save was asked for; start-up without saved settings is normal.
        return Error::make(Error::StoreFailed,
                           QStringLiteral("Impossibile salvare %1: non c'è una cartella dell'utente in cui tenere "
                                          "le impostazioni (HOME non è impostata o non è un percorso assoluto)")
                               .arg(key));
    }
    const QString folder = QFileInfo(file).path();
    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("%1: la cartella non si può creare").arg(Error::excerptPath(folder)));

    const SettingsFile::FolderLock lock(folder);
    if (Error e = lock.error())
        return failed(e.description);
    SettingsFile::Contents contents = SettingsFile::read(file);
    IniDocument document;
    switch (contents.kind) {
    case SettingsFile::Contents::Missing:
        if (!value)
            return {};  // nothing there to take away
        break;
    case SettingsFile::Contents::Read:
        document = IniDocument(contents.bytes);
        break;
    case SettingsFile::Contents::TooLarge:
        // The user's own save replaces a file that could not be read; nothing else does.
        if (!value)
            return failed(contents.error.description);
        break;
    case SettingsFile::Contents::Unusable:
        return failed(contents.error.description);
    }

    const QByteArray before = document.text();
    if (value)
        document.setValue(section, key, *value);
    else
        document.remove(section, key);
    if (contents.kind == SettingsFile::Contents::Read && document.text() == before)
        return {};
    // Never a file that the next read would leave alone.
    if (document.text().size() > SettingsFile::sizeLimit)
        return failed(QStringLiteral("%1: il file supererebbe 1 MB").arg(Error::excerptPath(file)));
    if (Error e = SettingsFile::replace(file, document.text()))
        return failed(e.description);
    return {};
}
