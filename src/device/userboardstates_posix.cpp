#include "device/userboardstates_platform.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace BoardRecord {

namespace {

// Closes a descriptor when it goes out of scope.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool ownPrivateFolder(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The folder opened without following a link, and only when it is private.
int openFolder(const QString &folder)
{
    Fd fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0)
        return -1;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !ownPrivateFolder(st))
        return -1;
    return fd.release();
}

bool privatePath(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && ownPrivateFolder(st);
}

// "morvane" in base, made if needed, when base itself is a private folder of the user's.
QString inBase(const QString &base)
{
    if (!base.startsWith(QLatin1Char('/')) || !privatePath(QFile::encodeName(base)))
        return QString();
    const QString folder = base + QStringLiteral("/morvane");
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) == 0)
        ::chmod(path.constData(), 0700);  // whatever the umask left
    return privatePath(path) ? folder : QString();
}

} // namespace

QString userFolder()
{
    if (const QString folder = inBase(qEnvironmentVariable("XDG_RUNTIME_DIR")); !folder.isEmpty())
        return folder;
    const QString uid = QString::number(::geteuid());
    if (const QString folder = inBase(QStringLiteral("/run/user/") + uid); !folder.isEmpty())
        return folder;
    // Anyone may make this name first: it is taken only if it is then the user's own and
    // private, and otherwise nothing is recorded. /tmp is emptied at boot.
    const QString folder = QStringLiteral("/tmp/morvane-") + uid;
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) == 0)
        ::chmod(path.constData(), 0700);
    return privatePath(path) ? folder : QString();
}

bool privateFolder(const QString &folder)
{
    Fd fd(openFolder(folder));
    return fd.get() >= 0;
}

std::optional<QByteArray> read(const QString &folder, const QString &name, int limit)
{
    Fd dir(openFolder(folder));
    if (dir.get() < 0)
        return std::nullopt;
    // Non-blocking, so a FIFO put there cannot hold the read; it is no plain file anyway.
    Fd fd(::openat(dir.get(), QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0)
        return std::nullopt;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_size > limit)
        return std::nullopt;
    QByteArray bytes(limit + 1, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    if (got > limit)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

bool write(const QString &folder, const QString &name, const QByteArray &bytes)
{
    Fd dir(openFolder(folder));
    if (dir.get() < 0)
        return false;
    const QByteArray target = QFile::encodeName(name);
    const QByteArray temporary = '.' + target + '.' + QByteArray::number(::getpid()) + '.'
                               + QByteArray::number(QRandomGenerator::global()->generate(), 16);
    Fd fd(::openat(dir.get(), temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0)
        return false;
    qsizetype put = 0;
    while (put < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.constData() + put, size_t(bytes.size() - put));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        put += n;
    }
    // The folder goes with the session: no sync, a crash loses nothing worth keeping.
    const bool whole = put == bytes.size() && ::close(fd.release()) == 0;
    if (!whole || ::renameat(dir.get(), temporary.constData(), dir.get(), target.constData()) != 0) {
        ::unlinkat(dir.get(), temporary.constData(), 0);
        return false;
    }
    return true;
}

QStringList names(const QString &folder, int limit)
{
    QStringList found;
    const int fd = openFolder(folder);
    if (fd < 0)
        return found;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return found;
    }
    while (found.size() < limit) {
        const dirent *entry = ::readdir(dir);
        if (!entry)
            break;
        if (entry->d_name[0] != '.')
            found << QFile::decodeName(entry->d_name);
    }
    ::closedir(dir);
    return found;
}

QDateTime bootTime()
{
    struct timespec up;
    if (::clock_gettime(CLOCK_BOOTTIME, &up) != 0)
        return {};
    return QDateTime::currentDateTimeUtc().addMSecs(-(qint64(up.tv_sec) * 1000 + up.tv_nsec / 1000000));
}

} // namespace BoardRecord
