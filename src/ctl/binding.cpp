#include "ctl/binding.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"
#include "ctl/console.h"
#include "device/portmap.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

namespace Ctl {

namespace {

QString key(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

// Why the path cannot be a port's device, or empty when it can: it must name a character
// device, directly or through links.
QString refusal(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        switch (errno) {
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("%1 non esiste").arg(Error::excerpt(path));
        case EACCES:
            return QStringLiteral("%1 non si può raggiungere: una cartella del percorso non è "
                                  "permessa a questo utente")
                .arg(Error::excerpt(path));
        default:
            return QStringLiteral("%1 non si può esaminare").arg(Error::excerpt(path));
        }
    }
    if (!S_ISCHR(info.st_mode))
        return QStringLiteral("%1 non è un dispositivo a caratteri, come una porta seriale")
            .arg(Error::excerpt(path));
    return QString();
}

} // namespace

int runMap(const Args &args, SettingsStore &store)
{
    if (const QString why = refusal(args.device); !why.isEmpty()) {
        Console::error(QStringLiteral("Com%1 non associata: %2").arg(args.number).arg(why));
        return UsageError;
    }
    if (const Error e = store.save(AppInfo::title, AppInfo::portsSection, key(args.number), args.device)) {
        Console::error(e.description);
        return SaveFailed;
    }
    Console::out(QStringLiteral("Com%1: %2\n").arg(args.number).arg(args.device));
    return Answered;
}

int runUnmap(const Args &args, SettingsStore &store)
{
    if (const Error e = store.remove(AppInfo::title, AppInfo::portsSection, key(args.number))) {
        Console::error(e.description);
        return SaveFailed;
    }
    Console::out(QStringLiteral("Com%1: %2 (predefinito)\n")
                     .arg(args.number)
                     .arg(deviceForPort(store, qint16(args.number))));
    return Answered;
}

} // namespace Ctl
