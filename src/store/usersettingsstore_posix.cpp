#include "store/usersettingsstore.h"

#include "store/inidocument.h"
#include "store/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

// The INI file, through our own reader and writer: see the header for why not QSettings.

namespace {

// An environment variable that names an absolute path, or empty.
QString absolutePathIn(const char *variable)
{
    const QString value = QFile::decodeName(qgetenv(variable));
    return value.startsWith(QLatin1Char('/')) ? value : QString();
}

} // namespace

// Each file as last read: start-up, the port map and morvane-ctl ask for many keys, and a
// read and parse of the whole file for each made their cost the keys times the file's size.
// An entry is used again while the file's stamp stays the same, so that a change made by
// another program is seen at the next call.
struct UserSettingsStore::Cache
{
    struct File
    {
        SettingsFile::Stamp stamp;
        bool settled = false;
        SettingsFile::Contents::Kind kind = SettingsFile::Contents::Missing;
        IniDocument document;
        Error error;
    };

    // The file as it stands, read again unless the kept one is known to be the same.
    // Called with mutex held.
    const File &current(const QString &path)
    {
        const auto kept = files.constFind(path);
        if (kept != files.constEnd() && kept->settled) {
            const std::optional<SettingsFile::Stamp> now = SettingsFile::stampOf(path);
            if (now && *now == kept->stamp)
                return *kept;
        }
        SettingsFile::Contents contents = SettingsFile::read(path);
        File file;
        file.kind = contents.kind;
        file.error = contents.error;
        file.settled = contents.settled;
        if (contents.kind == SettingsFile::Contents::Read)
            file.document = IniDocument(contents.bytes);
        if (contents.stamp)
            file.stamp = *contents.stamp;
        else
            file.settled = false;  // nothing to tell a later state by: read again each time
        return *files.insert(path, file);
    }

    QMutex mutex;  // the store is const for readers, and may be shared between threads
    QHash<QString, File> files;
};

std::shared_ptr<UserSettingsStore::Cache> UserSettingsStore::makeCache()
{
    return std::make_shared<Cache>();
}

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
    const QMutexLocker locker(&m_cache->mutex);
    const Cache::File &contents = m_cache->current(file);
    if (contents.kind != SettingsFile::Contents::Read)
        return defaultValue;
    return contents.document.value(section, key).value_or(defaultValue);
}

Error UserSettingsStore::unreadable(const QString &app) const
{
    const QString file = location(app);
    if (file.isEmpty())
        return {};
    const QMutexLocker locker(&m_cache->mutex);
    const Cache::File &contents = m_cache->current(file);
    return contents.kind == SettingsFile::Contents::TooLarge ? contents.error : Error();
}

Error UserSettingsStore::change(const QString &app, const QString &section, const QString &key,
                                const std::optional<QString> &value)
{
    const QString file = location(app);
    const auto failed = [&key](const QString &why) {
        return Error::make(Error::StoreFailed, QCoreApplication::translate("Store", "Impossibile salvare %1 in %2").arg(key, why));
    };
    if (file.isEmpty()) {
        // Said here, where a save was asked for; start-up without saved settings is normal.
        return Error::make(Error::StoreFailed,
                           QCoreApplication::translate("Store", "Impossibile salvare %1: non c'è una cartella dell'utente in cui tenere "
                                          "le impostazioni (HOME non è impostata o non è un percorso assoluto)")
                               .arg(key));
    }
    const QString folder = QFileInfo(file).path();
    if (!QDir().mkpath(folder))
        return failed(QCoreApplication::translate("Store", "%1: la cartella non si può creare").arg(Error::excerptPath(folder)));

    const SettingsFile::FolderLock lock(folder);
    if (Error e = lock.error())
        return failed(e.description);
    const QMutexLocker locker(&m_cache->mutex);
    // Under the lock, so that what is changed is the file as it stands. Not copied: the
    // kept entry is replaced only at the end.
    const Cache::File &contents = m_cache->current(file);
    IniDocument document;
    switch (contents.kind) {
    case SettingsFile::Contents::Missing:
        if (!value)
            return {};  // nothing there to take away
        break;
    case SettingsFile::Contents::Read:
        document = contents.document;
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
        return failed(QCoreApplication::translate("Store", "%1: il file supererebbe 1 MB").arg(Error::excerptPath(file)));
    std::optional<SettingsFile::Stamp> written;
    if (Error e = SettingsFile::replace(file, document.text(), &written))
        return failed(e.description);
    // What was saved is what the next read gets, without reading it back; the folder's
    // lock kept every other save of ours out meanwhile.
    if (written) {
        Cache::File saved;
        saved.stamp = *written;
        saved.settled = true;
        saved.kind = SettingsFile::Contents::Read;
        saved.document = document;
        m_cache->files.insert(file, saved);
    } else {
        m_cache->files.remove(file);
    }
    return {};
}
