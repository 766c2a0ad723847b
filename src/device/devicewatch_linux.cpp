#include "device/devicewatch.h"

#include "device/linelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstddef>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// What a device's coming, going or change of owner or mode does to a folder. Opens,
// reads and writes are left out: every process opens /dev/null and every terminal writes
// to its /dev/pts node, and this program's own reading of the devices would wake it.
constexpr uint32_t folderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB
    | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// A parent of a missing folder only tells when the folder may have come.
constexpr uint32_t parentEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR
    | IN_MASK_ADD;

QString parentOf(const QString &folder)
{
    const int slash = int(folder.lastIndexOf(QLatin1Char('/')));
    return slash > 0 ? folder.left(slash) : QStringLiteral("/");
}

} // namespace

struct SystemDeviceWatch::Impl
{
    int fd = -1;
    QStringList folders;                  // every folder asked for, in order
    QSet<QString> whole;                  // those where every entry counts
    QHash<QString, QSet<QString>> named;  // the others: the entries that count there
    QStringList lockFolders;
    QSet<QString> unawaited;  // missing, they are not waited for (the older lock folders)
    QSocketNotifier *notifier = nullptr;
    QHash<int, QStringList> watched;  // descriptor -> the folders asked for there (links share one)
    QHash<int, QString> parents;  // descriptor -> a parent that waits for missing folders
    QSet<QString> armed;          // the folders asked for that are watched now

    ~Impl()
    {
        if (fd >= 0)
            ::close(fd);
    }

    // Watches every folder asked for that exists now, and the nearest parent of each that
    // does not. True when a folder asked for is newly watched.
    bool arm()
    {
        bool more = false;
        for (const QString &folder : std::as_const(folders)) {
            if (armed.contains(folder))
                continue;
            const QByteArray path = QFile::encodeName(folder);
            const int wd = inotify_add_watch(fd, path.constData(), folderEvents);
            if (wd >= 0) {
                watched[wd] << folder;
                parents.remove(wd);
                armed.insert(folder);
                more = true;
                continue;
            }
            if (unawaited.contains(folder))
                continue;
            for (QString parent = parentOf(folder); ; parent = parentOf(parent)) {
                const QByteArray up = QFile::encodeName(parent);
                const int pwd = inotify_add_watch(fd, up.constData(), parentEvents);
                if (pwd >= 0) {
                    if (!watched.contains(pwd))
                        parents.insert(pwd, parent);
                    break;
                }
                if (parent == QLatin1String("/"))
                    break;
            }
        }
        return more;
    }

    // A watch the system ended (its folder removed or moved away): waited for again.
    void lost(int wd)
    {
        for (const QString &folder : watched.take(wd))
            armed.remove(folder);
        parents.remove(wd);
    }

    // Makes path's entry count in its folder; true when the folder is new.
    bool count(const QString &path)
    {
        const QString clean = QDir::cleanPath(path);
        const QString folder = parentOf(clean);
        const QString name = clean.mid(folder.size() + (folder.endsWith(QLatin1Char('/')) ? 0 : 1));
        if (name.isEmpty())
            return false;
        named[folder].insert(name);
        if (folders.contains(folder))
            return false;
        folders << folder;
        return true;
    }

    // An entry of a folder asked for that counts: any in a whole folder, only those
    // followed in another (a busy /dev/pts has terminals come and go all the time).
    bool counts(const struct inotify_event *e) const
    {
        const QString name = e->len ? QFile::decodeName(e->name) : QString();
        for (const QString &folder : watched.value(e->wd)) {
            if (whole.contains(folder) || (!name.isEmpty() && named.value(folder).contains(name)))
                return true;
        }
        return false;
    }

    // Reads every report waiting; true when one concerns a folder asked for.
    bool drain()
    {
        alignas(struct inotify_event) char buffer[16 * (sizeof(struct inotify_event) + NAME_MAX + 1)];
        bool noticed = false;
        bool rearm = false;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const struct inotify_event *>(buffer + at);
                at += ssize_t(sizeof(struct inotify_event) + e->len);
                if (e->mask & IN_Q_OVERFLOW) {
                    noticed = rearm = true;
                    continue;
                }
                if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
                    noticed = noticed || watched.contains(e->wd);
                    if (e->mask & IN_IGNORED)
                        lost(e->wd);
                    rearm = true;
                    continue;
                }
                if (counts(e))
                    noticed = true;
                // A folder made or moved in may be one asked for, or lead to one.
                if (e->mask & IN_ISDIR || parents.contains(e->wd))
                    rearm = true;
            }
        }
        if (rearm && arm())
            noticed = true;
        return noticed;
    }
};

SystemDeviceWatch::Places SystemDeviceWatch::systemPlaces()
{
    // /dev/serial/by-id comes with the first USB adapter and goes with the last; a lock
    // file made or removed is a device taken or let go. /dev/pts counts only for a port
    // bound to a terminal.
    Places places;
    places.folders = {QStringLiteral("/dev"), QStringLiteral("/dev/serial"), QStringLiteral("/dev/serial/by-id")};
    places.lockFolders = LineLock::directories();
    return places;
}

SystemDeviceWatch::SystemDeviceWatch(const Places &places, QObject *parent)
    : DeviceWatch(parent), d(std::make_unique<Impl>())
{
    for (const QString &folder : places.folders) {
        const QString clean = QDir::cleanPath(folder);
        if (clean.isEmpty())
            continue;
        if (!d->folders.contains(clean))
            d->folders << clean;
        d->whole.insert(clean);
    }
    for (const QString &folder : places.lockFolders) {
        const QString clean = QDir::cleanPath(folder);
        if (!clean.isEmpty() && !d->lockFolders.contains(clean))
            d->lockFolders << clean;
        // A lock folder comes with a package, not with a device: one missing is not
        // waited for from its parent (/etc, /var/spool), which change for other reasons.
        d->unawaited.insert(clean);
    }
    for (const QString &file : places.files) {
        if (file.startsWith(QLatin1Char('/')))
            d->count(file);
    }
    d->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (d->fd < 0)
        return;
    d->arm();
    d->notifier = new QSocketNotifier(qintptr(d->fd), QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] {
        if (d->drain())
            noticed();
    });
}

void SystemDeviceWatch::follow(const QStringList &paths)
{
    if (d->fd < 0)
        return;
    bool more = false;
    for (const QString &path : paths) {
        if (!path.startsWith(QLatin1Char('/')))
            continue;
        more = d->count(path) || more;
        // A link's device too, where it is now: it goes away before the link does, or
        // without it.
        const QString target = QFileInfo(path).canonicalFilePath();
        if (!target.isEmpty() && target != QDir::cleanPath(path))
            more = d->count(target) || more;
        // The lock files the lock rule would find for it, in each of its folders.
        const QStringList lockNames = LineLock::names(path);
        for (const QString &folder : std::as_const(d->lockFolders)) {
            for (const QString &name : lockNames)
                more = d->count(folder + QLatin1Char('/') + name) || more;
        }
    }
    if (more)
        d->arm();
}

SystemDeviceWatch::~SystemDeviceWatch()
{
    // The notifier goes before the descriptor it watches.
    delete d->notifier;
}

bool SystemDeviceWatch::watching() const
{
    return d->fd >= 0 && !d->armed.isEmpty();
}
