#include "device/linelock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace LineLock {

namespace {

// Every form is a line or a few; anything longer is not a lock.
constexpr qsizetype contentLimit = 1024;
// A file another program has just made and not written yet is left alone this long.
constexpr qint64 freshMs = 2000;
// /proc/locks holds a line per lock on the system; a bound all the same.
constexpr qsizetype flockTableLimit = 1024 * 1024;
constexpr int takeAttempts = 4;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Reads a small file that nobody else may swap for something that blocks: never follows
// a link, never waits on a FIFO or a device, never reads more than limit + 1 bytes.
bool readBounded(const QByteArray &path, qsizetype limit, QByteArray &bytes, struct stat *info = nullptr)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(limit + 1);
        qsizetype total = 0;
        while (total < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0)
                break;
            total += n;
        }
        bytes.truncate(total);
    }
    ::close(fd);
    if (info)
        *info = st;
    return ok;
}

// /proc files are the kernel's own and never block; read them with a bound all the same.
QByteArray procFile(const QString &path, qsizetype limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return QByteArray();
    return file.read(limit);
}

bool processAlive(qint64 pid)
{
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// The program's own name: the last part of its argv[0], which is not cut to 15
// characters as the kernel's "comm" is.
QString processName(qint64 pid)
{
    const QByteArray first = procFile(QStringLiteral("/proc/%1/cmdline").arg(pid), 4096).split('\0').value(0);
    const QString name = QFileInfo(QString::fromLocal8Bit(first)).fileName().trimmed();
    if (!name.isEmpty())
        return printable(name.toUtf8());
    return printable(procFile(QStringLiteral("/proc/%1/comm").arg(pid), 256));
}

QString thisHost()
{
    return QSysInfo::machineHostName();
}

// What stands at one lock path.
struct Look
{
    enum Verdict {
        Absent,
        Held,      // a live process here, or another host
        Stale,     // its process is dead: to be removed
        NotALock,  // not a plain file, or no form of lock: to be removed
        Fresh,     // no form yet, but just made: being written
    };
    Verdict verdict = Absent;
    Content content;
    struct stat st {};
};

Look look(const QByteArray &path)
{
    Look l;
    if (::lstat(path.constData(), &l.st) != 0) {
        l.verdict = errno == ENOENT || errno == ENOTDIR ? Look::Absent : Look::NotALock;
        return l;
    }
    if (!S_ISREG(l.st.st_mode)) {
        l.verdict = Look::NotALock;
        return l;
    }
    QByteArray bytes;
    struct stat opened {};
    if (!readBounded(path, contentLimit, bytes, &opened)) {
        l.verdict = Look::NotALock;
        return l;
    }
    l.st = opened;
    l.content = bytes.size() > contentLimit ? Content() : parse(bytes);
    if (!l.content.valid) {
        const qint64 age = qAbs(QDateTime::currentMSecsSinceEpoch() - qint64(opened.st_mtime) * 1000);
        l.verdict = age < freshMs ? Look::Fresh : Look::NotALock;
        return l;
    }
    if (!l.content.host.isEmpty() && l.content.host != thisHost()) {
        l.verdict = Look::Held;
        return l;
    }
    l.verdict = processAlive(l.content.pid) ? Look::Held : Look::Stale;
    return l;
}

bool emptyDirectory(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool empty = true;
    while (const dirent *entry = ::readdir(dir)) {
        if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

// Whether this user could take the entry away: the folder's write right, and in a sticky
// folder (the lock folder is one) the entry or the folder must be this user's.
bool removable(const QByteArray &folder, const QByteArray &path, const struct stat &st)
{
    if (S_ISDIR(st.st_mode) && !emptyDirectory(path))
        return false;
    if (::geteuid() == 0)
        return true;
    struct stat dir {};
    if (::stat(folder.constData(), &dir) != 0 || ::access(folder.constData(), W_OK | X_OK) != 0)
        return false;
    if (!(dir.st_mode & S_ISVTX))
        return true;
    return st.st_uid == ::geteuid() || dir.st_uid == ::geteuid();
}

// Removes the entry judged, unless it changed since: another program may have removed a
// stale lock and made its own in the meantime.
bool removeJudged(const QByteArray &path, const struct stat &judged)
{
    struct stat now {};
    if (::lstat(path.constData(), &now) != 0)
        return errno == ENOENT;
    if (now.st_dev != judged.st_dev || now.st_ino != judged.st_ino || now.st_size != judged.st_size
        || now.st_mtime != judged.st_mtime)
        return false;
    return (S_ISDIR(now.st_mode) ? ::rmdir(path.constData()) : ::unlink(path.constData())) == 0;
}

Holder heldBy(const Look &l, const QString &path)
{
    Holder h;
    if (l.verdict == Look::Held) {
        h.kind = !l.content.host.isEmpty() && l.content.host != thisHost() ? Holder::OtherHost : Holder::Process;
        h.pid = l.content.pid;
        h.host = h.kind == Holder::OtherHost ? l.content.host : QString();
        h.program = h.kind == Holder::Process ? processName(h.pid) : QString();
        if (h.program.isEmpty())
            h.program = l.content.program;
    } else {
        h.kind = l.verdict == Look::Fresh ? Holder::Writing : Holder::Unusable;
    }
    h.lockPath = path;
    return h;
}

// The folders as they really are, each once: /var/lock is /run/lock on most systems.
QStringList realFolders(const QStringList &folders)
{
    QStringList real;
    QSet<QString> seen;
    for (const QString &dir : folders) {
        const QString canonical = QFileInfo(dir).canonicalFilePath();
        if (canonical.isEmpty() || !QFileInfo(canonical).isDir() || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        real << canonical;
    }
    return real;
}

// The first holder found among the lock files, judging them as the open would: what the
// open would remove is no holder.
Holder fileHolder(const QString &device, const QStringList &folders)
{
    const QStringList lockNames = names(device);
    for (const QString &folder : realFolders(folders)) {
        for (const QString &name : lockNames) {
            const QString path = folder + u'/' + name;
            const Look l = look(encoded(path));
            switch (l.verdict) {
            case Look::Absent:
            case Look::Stale:
                break;
            case Look::NotALock:
                if (!removable(encoded(folder), encoded(path), l.st))
                    return heldBy(l, path);
                break;
            case Look::Held:
            case Look::Fresh:
                return heldBy(l, path);
            }
        }
    }
    return {};
}

// Who holds an exclusive flock(2) on the device node, from the kernel's table of locks:
// "1: FLOCK  ADVISORY  WRITE 1234 00:05:1037 0 EOF".
Holder flockHolder(const QString &device, const QByteArray &table)
{
    struct stat st {};
    if (table.isEmpty() || ::stat(encoded(device).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return {};
    char node[64];
    std::snprintf(node, sizeof node, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    for (const QByteArray &line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A blocked waiter's line starts with "->" and shifts the fields by one.
        if (fields.size() < 6 || fields.at(1) != "FLOCK" || fields.at(5) != node)
            continue;
        bool ok = false;
        const qint64 pid = fields.at(4).toLongLong(&ok);
        if (!ok || pid <= 0 || pid == qint64(::getpid()))
            continue;
        Holder h;
        h.kind = Holder::Process;
        h.pid = pid;
        h.program = processName(pid);
        return h;
    }
    return {};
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

enum class Made { Yes, Exists, Failed };

// Our lock appears whole or not at all: written under a name of our own, then linked to
// the lock's name, which fails if anyone has one there.
Made make(const QByteArray &folder, const QByteArray &path, const QByteArray &content)
{
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = folder + "/LTMP." + QByteArray::number(qint64(::getpid())) + '.'
                  + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            return Made::Failed;
    }
    if (fd < 0)
        return Made::Failed;
    // Readable by everyone whatever the umask, so that other users' programs can judge it.
    (void)::fchmod(fd, 0644);
    const bool written = writeAll(fd, content);
    ::close(fd);
    if (!written) {
        ::unlink(temporary.constData());
        return Made::Failed;
    }
    Made made = Made::Yes;
    if (::link(temporary.constData(), path.constData()) != 0) {
        if (errno == EEXIST) {
            made = Made::Exists;
        } else {
            // A file system without hard links: the exclusive create is as good.
            const int direct = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (direct < 0) {
                made = errno == EEXIST ? Made::Exists : Made::Failed;
            } else {
                (void)::fchmod(direct, 0644);
                if (!writeAll(direct, content)) {
                    ::unlink(path.constData());
                    made = Made::Failed;
                }
                ::close(direct);
            }
        }
    }
    ::unlink(temporary.constData());
    return made;
}

} // namespace

QByteArray ownContent()
{
    // The same lines as QLockFile writes: its readers take a lock whose program is not
    // the one now running under that pid for a stale one.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString program = !exe.isEmpty() ? QFileInfo(exe).fileName()
                                           : QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QByteArray::number(qint64(::getpid())) + '\n' + program.toUtf8() + '\n' + thisHost().toUtf8()
         + '\n' + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

QStringList names(const QString &device)
{
    QStringList paths{device};
    const QString real = QFileInfo(device).canonicalFilePath();
    if (!real.isEmpty() && real != device)
        paths.prepend(real);
    QStringList result;
    for (const QString &p : paths) {
        QString name = p.startsWith(QStringLiteral("/dev/")) ? p.mid(5) : p;
        name.replace(u'/', u'_');
        result << QStringLiteral("LCK..") + name;
        result << QStringLiteral("LCK..") + QFileInfo(p).fileName();
    }
    result.removeDuplicates();
    return result;
}

QStringList directories()
{
    // The system's lock folders, which the serial tools use. Not /tmp: anyone may put
    // anything there, and no tool of the field keeps its device locks there by choice.
    return {QStringLiteral("/run/lock"), QStringLiteral("/var/lock"), QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/var/spool/locks"), QStringLiteral("/var/spool/uucp"), QStringLiteral("/etc/locks")};
}

Holder holder(const QString &device, const QStringList &folders, const QByteArray &flockTable)
{
    const Holder byFile = fileHolder(device, folders);
    if (byFile.held())
        return byFile;
    const QString real = QFileInfo(device).canonicalFilePath();
    return flockHolder(real.isEmpty() ? device : real, flockTable);
}

Holder holder(const QString &device)
{
    return holder(device, directories(), procFile(QStringLiteral("/proc/locks"), flockTableLimit));
}

Holder Lock::take(const QString &device, const QStringList &folders)
{
    release();
    const QStringList real = realFolders(folders.isEmpty() ? directories() : folders);
    const QStringList lockNames = names(device);

    // Every lock of the device, in every folder: a live one keeps us out, a stale one goes.
    for (const QString &folder : real) {
        for (const QString &name : lockNames) {
            const QString path = folder + u'/' + name;
            const Look l = look(encoded(path));
            switch (l.verdict) {
            case Look::Absent:
                break;
            case Look::Held:
            case Look::Fresh:
                return heldBy(l, path);
            case Look::Stale:
                removeJudged(encoded(path), l.st);
                break;
            case Look::NotALock:
                if (!removeJudged(encoded(path), l.st))
                    return heldBy(l, path);
                break;
            }
        }
    }

    // Ours, in the first folder this user may write to, under the name the others use.
    QString folder;
    for (const QString &f : real) {
        if (::access(encoded(f).constData(), W_OK | X_OK) == 0) {
            folder = f;
            break;
        }
    }
    if (folder.isEmpty())
        return {};
    const QString path = folder + u'/' + lockNames.value(0);
    const QByteArray content = ownContent();
    for (int attempt = 0; attempt < takeAttempts; ++attempt) {
        switch (make(encoded(folder), encoded(path), content)) {
        case Made::Yes:
            m_path = path;
            m_content = content;
            return {};
        case Made::Failed:
            return {};  // flock(2) and the exclusive open still guard the line
        case Made::Exists:
            break;
        }
        // Someone got there first, or left a stale lock we may not remove.
        const Look l = look(encoded(path));
        if (l.verdict == Look::Held || l.verdict == Look::Fresh)
            return heldBy(l, path);
        if (l.verdict != Look::Absent && !removeJudged(encoded(path), l.st)) {
            if (l.verdict == Look::Stale)
                return {};  // a dead holder is no holder; the other guards remain
            return heldBy(l, path);
        }
    }
    return {};
}

void Lock::release()
{
    if (m_path.isEmpty())
        return;
    // Only while it is still ours: a lock someone else wrote after removing ours as stale
    // (a pid that wrapped) is theirs.
    QByteArray bytes;
    const QByteArray path = encoded(m_path);
    if (readBounded(path, contentLimit, bytes) && bytes == m_content)
        ::unlink(path.constData());
    m_path.clear();
    m_content.clear();
}

} // namespace LineLock
