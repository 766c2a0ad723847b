#include "store/settingsfile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsFile {

namespace {

// The system's reason in our own words.
QString reason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QCoreApplication::translate("Store", "spazio esaurito sul disco");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate("Store", "permesso negato");
    case EROFS:
        return QCoreApplication::translate("Store", "il disco è di sola lettura");
    case ENOENT:
    case ENOTDIR:
        return QCoreApplication::translate("Store", "la cartella non esiste");
    case ELOOP:
        return QCoreApplication::translate("Store", "troppi collegamenti simbolici");
    case ENAMETOOLONG:
        return QCoreApplication::translate("Store", "percorso troppo lungo");
    case EIO:
        return QCoreApplication::translate("Store", "errore di lettura o scrittura del disco");
    default:
        return QCoreApplication::translate("Store", "errore di sistema n. %1").arg(error);
    }
}

Error failed(const QString &path, const QString &why)
{
    return Error::make(Error::StoreFailed, QStringLiteral("%1: %2").arg(Error::excerptPath(path), why));
}

Contents unusable(const QString &path, const QString &why)
{
    return {Contents::Unusable, {}, failed(path, why), std::nullopt, false};
}

Contents tooLarge(const QString &path)
{
    return {Contents::TooLarge, {},
            Error::make(Error::StoreTooLarge,
                        QCoreApplication::translate("Store", "Il file delle impostazioni %1 è troppo grande (più di 1 MB) e non è stato "
                                       "letto: è rimasto com'è. Il programma parte senza le impostazioni salvate.")
                            .arg(Error::excerptPath(path))),
            std::nullopt, false};
}

// A user's or a group's name for a message, or its number when the system has none.
QString userName(uid_t uid)
{
    passwd entry{};
    passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return Error::excerpt(QString::fromLocal8Bit(found->pw_name));
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    group entry{};
    group *found = nullptr;
    char buffer[4096];
    if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return Error::excerpt(QString::fromLocal8Bit(found->gr_name));
    return QString::number(gid);
}

// Why the file at target, as info shows it, may not be replaced: the user's protection
// of it. The file is replaced by renaming a new one over it, which needs only the folder's
// permission; the old store, like any editor, wrote only a file this user may write.
// Refused when this user may not write it, and when its owner may not: root may write
// anything, so for root only the file's own mode says that it was made read-only
// (chmod a-w), and the same mode is the owner's word to anyone else allowed to write it.
Error writeProtection(const QString &path, const QByteArray &target, const struct stat &info)
{
    const QString readOnly = QCoreApplication::translate("Store", "il file è di sola lettura (protetto dalla scrittura)");
    if (::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) != 0) {
        const int why = errno;
        if (why == EACCES && info.st_uid != ::geteuid())
            return failed(path, QCoreApplication::translate("Store", "il file è dell'utente %1 e questo utente non può scriverlo")
                                    .arg(userName(info.st_uid)));
        // EPERM: immutable, which binds root too.
        if (why == EACCES || why == EPERM)
            return failed(path, readOnly);
        return failed(path, reason(why));
    }
    if ((info.st_mode & S_IWUSR) == 0)
        return failed(path, readOnly);
    return {};
}

std::atomic<int> reads{0};

Stamp stampFrom(const struct stat &info)
{
    Stamp stamp;
    stamp.exists = true;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    stamp.modifiedSec = qint64(info.st_mtim.tv_sec);
    stamp.modifiedNsec = qint64(info.st_mtim.tv_nsec);
    stamp.changedSec = qint64(info.st_ctim.tv_sec);
    stamp.changedNsec = qint64(info.st_ctim.tv_nsec);
    return stamp;
}

// The clock that file times are taken from, at its own coarse tick.
timespec fileClock()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// Whether a change after the moment began would give the file other times. A file system
// that keeps whole seconds (no nanoseconds in either time) needs the next second begun.
bool settledBefore(const Stamp &stamp, const timespec &began)
{
    const bool wholeSeconds = stamp.modifiedNsec == 0 && stamp.changedNsec == 0;
    const auto before = [&](qint64 sec, qint64 nsec) {
        if (wholeSeconds)
            return sec < qint64(began.tv_sec);
        return sec < qint64(began.tv_sec) || (sec == qint64(began.tv_sec) && nsec < qint64(began.tv_nsec));
    };
    return before(stamp.modifiedSec, stamp.modifiedNsec) && before(stamp.changedSec, stamp.changedNsec);
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

bool Stamp::operator==(const Stamp &other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
        && modifiedSec == other.modifiedSec && modifiedNsec == other.modifiedNsec && changedSec == other.changedSec
        && changedNsec == other.changedNsec;
}

std::optional<Stamp> stampOf(const QString &path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return errno == ENOENT ? std::optional<Stamp>(Stamp{}) : std::nullopt;
    return stampFrom(info);
}

int readCount()
{
    return reads.load();
}

Contents read(const QString &path)
{
    ++reads;
    const timespec began = fileClock();
    const QByteArray name = QFile::encodeName(path);
    // Looked at before it is opened: opening a named pipe waits for a writer, and opening
    // a device may do anything.
    struct stat info{};
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT) {
            Contents missing;
            missing.stamp = Stamp{};
            missing.settled = true;
            return missing;
        }
        return unusable(path, QCoreApplication::translate("Store", "non si può leggere (%1)").arg(reason(errno)));
    }
    if (!S_ISREG(info.st_mode))
        return unusable(path, QCoreApplication::translate("Store", "non è un file ordinario"));
    if (info.st_size > sizeLimit) {
        Contents large = tooLarge(path);
        large.stamp = stampFrom(info);
        large.settled = settledBefore(*large.stamp, began);
        return large;
    }

    // Non-blocking all the same, in case something else has taken its place meanwhile.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            Contents missing;
            missing.stamp = Stamp{};
            missing.settled = true;
            return missing;
        }
        return unusable(path, QCoreApplication::translate("Store", "non si può leggere (%1)").arg(reason(errno)));
    }
    Contents contents;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        contents = unusable(path, QCoreApplication::translate("Store", "non è un file ordinario"));
    } else {
        // One byte past the limit tells a file that grew past it since it was looked at.
        QByteArray bytes(qsizetype(sizeLimit + 1), Qt::Uninitialized);
        qsizetype total = 0;
        bool failedRead = false;
        while (total < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failedRead = true;
                contents = unusable(path, QCoreApplication::translate("Store", "non si può leggere (%1)").arg(reason(errno)));
                break;
            }
            if (n == 0)
                break;
            total += n;
        }
        if (!failedRead) {
            if (total > sizeLimit) {
                contents = tooLarge(path);
            } else {
                bytes.truncate(total);
                bytes.squeeze();
                contents = {Contents::Read, bytes, {}, std::nullopt, false};
            }
            if (contents.kind != Contents::Unusable) {
                // Taken before the bytes were read: a change while they were read shows as
                // other times at the next look.
                contents.stamp = stampFrom(info);
                contents.settled = settledBefore(*contents.stamp, began);
            }
        }
    }
    ::close(fd);
    return contents;
}

Error replace(const QString &path, const QByteArray &bytes, std::optional<Stamp> *written)
{
    if (written)
        written->reset();
    QString target = path;
    struct stat info{};
    bool exists = false;
    if (::lstat(QFile::encodeName(target).constData(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            // A settings file kept elsewhere and linked here stays where it is.
            target = QFileInfo(path).canonicalFilePath();
            if (target.isEmpty())
                return failed(path, QCoreApplication::translate("Store", "è un collegamento simbolico a un file che non c'è"));
            if (::lstat(QFile::encodeName(target).constData(), &info) != 0)
                return failed(path, reason(errno));
        }
        if (!S_ISREG(info.st_mode))
            return failed(path, QCoreApplication::translate("Store", "non è un file ordinario"));
        exists = true;
    } else if (errno != ENOENT) {
        return failed(path, reason(errno));
    }

    const QByteArray finalName = QFile::encodeName(target);
    if (exists) {
        if (Error e = writeProtection(path, finalName, info))
            return e;
    }

    // A new file of our own beside the old one, never one that is there already.
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = finalName + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failed(path, reason(errno));
    }
    if (fd < 0)
        return failed(path, reason(EEXIST));
    if (exists) {
        // The new file is this user's, in this user's group (or the folder's, when the
        // folder has the set-group-ID bit): it takes the old one's owner and group, or the
        // save is refused, since the rename would hand the file over to this user. Only
        // root gives a file away, and a user may give one only to a group of theirs. Done
        // before the mode, which a change of owner would clear of its set-ID bits.
        struct stat made{};
        const bool known = ::fstat(fd, &made) == 0;
        const uid_t owner = known && made.st_uid == info.st_uid ? uid_t(-1) : info.st_uid;
        const gid_t group = known && made.st_gid == info.st_gid ? gid_t(-1) : info.st_gid;
        if ((owner != uid_t(-1) || group != gid_t(-1)) && ::fchown(fd, owner, group) != 0) {
            const int why = errno;
            ::close(fd);
            ::unlink(temporary.constData());
            if (why != EPERM)
                return failed(path, reason(why));
            if (owner != uid_t(-1))
                return failed(path, QCoreApplication::translate("Store", "il file è dell'utente %1 e un salvataggio di questo utente ne "
                                                   "cambierebbe il proprietario")
                                        .arg(userName(info.st_uid)));
            return failed(path, QCoreApplication::translate("Store", "il file è del gruppo %1 e un salvataggio di questo utente ne "
                                               "cambierebbe il gruppo")
                                    .arg(groupName(info.st_gid)));
        }
        (void)::fchmod(fd, info.st_mode & 07777);  // else the new file keeps the usual mode
    }

    int error = 0;
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        error = errno;
    // A second descriptor on the new file, closed after the rename, which changes its
    // times: its stamp is then taken from the file itself, whatever stands at the path.
    const int kept = written && error == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), finalName.constData()) != 0)
        error = errno;
    if (kept >= 0) {
        struct stat made{};
        if (error == 0 && ::fstat(kept, &made) == 0)
            *written = stampFrom(made);
        ::close(kept);
    }
    if (error != 0) {
        ::unlink(temporary.constData());
        return failed(path, reason(error));
    }
    // The rename itself reaches the disk with the folder.
    const int folder = ::open(QFile::encodeName(QFileInfo(target).path()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

FolderLock::FolderLock(const QString &folder, int waitMs)
{
    m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        return;  // the save that follows fails on its own
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return;
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            // A file system without locks: the save goes ahead, whole or not at all.
            return;
        }
        if (deadline.hasExpired()) {
            m_error = Error::make(Error::StoreFailed,
                                  QCoreApplication::translate("Store", "%1: le impostazioni sono in uso da un altro programma")
                                      .arg(Error::excerptPath(folder)));
            return;
        }
        QThread::msleep(5);
    }
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace SettingsFile
