/*
 * Returns the token kept in the user's file, or makes the file when there is none and reads it
 * back, so the caller gets what the file holds rather than what this process generated. A file
 * that exists but fails a check is reported and left as it is; only a missing one leads to a new
 * token.
 */
#include "service/token.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Service {

namespace {

// Nothing when the file is missing; otherwise the token or why it was refused.
std::optional<TokenResult> readToken(const QByteArray &path)
{
    // O_NOFOLLOW makes the open fail when the name itself is a symbolic link, and O_NONBLOCK keeps
    // a FIFO under that name from blocking the start until a writer comes.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return TokenResult{{}, QCoreApplication::translate("Service", "il file del token %1 non si può leggere").arg(QString::fromLocal8Bit(path))};
    }
    struct stat st{};
    TokenResult result;
    // Asked of the open descriptor, not the path, so the answers hold for the very file read
    // below.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        result.error = QCoreApplication::translate("Service", "il file del token %1 non è un file di questo utente").arg(QString::fromLocal8Bit(path));
    } else if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        result.error = QCoreApplication::translate("Service", "il file del token %1 è accessibile ad altri utenti (serve il modo 0600)")
                           .arg(QString::fromLocal8Bit(path));
    } else {
        // Room for 64 digits, the newline and one byte more: a character right after the newline
        // is read too, and fails the form check.
        char buffer[2 * tokenBytes + 2];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        const QByteArray token = got > 0 ? QByteArray(buffer, got).trimmed() : QByteArray();
        if (wellFormedToken(token))
            result.token = token;
        else
            result.error = QCoreApplication::translate("Service", "il file del token %1 non contiene un token valido").arg(QString::fromLocal8Bit(path));
    }
    ::close(fd);
    return result;
}

} // namespace

TokenResult loadOrMakeToken(const QString &folder)
{
    const QByteArray path = QFile::encodeName(tokenPath(folder));
    if (auto existing = readToken(path))
        return *existing;

    const QString dir = folder + QStringLiteral("/Morvane");
    if (!QDir().mkpath(dir))
        return {{}, QCoreApplication::translate("Service", "la cartella %1 non si può creare").arg(dir)};
    const QByteArray token = newToken();
    // Written whole under a name of our own, then linked to its name: another start at
    // the same time finds either no file or the whole of one, and the first one stays.
    const QByteArray temporary = path + ".new-" + QByteArray::number(qint64(::getpid()));
    ::unlink(temporary.constData());
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return {{}, QCoreApplication::translate("Service", "il file del token %1 non si può scrivere").arg(QString::fromLocal8Bit(path))};
    const QByteArray line = token + '\n';
    // A short write counts as a failure, and the data is flushed before the file gets its final
    // name.
    const bool written = ::write(fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && ::link(temporary.constData(), path.constData()) == 0;
    // Saved at once, since the unlink below may change errno.
    const int linkError = errno;
    ::unlink(temporary.constData());
    // EEXIST after a full write means another start linked its file first; its token is then the
    // one read below.
    if (!linked && !(written && linkError == EEXIST))
        return {{}, QCoreApplication::translate("Service", "il file del token %1 non si può scrivere").arg(QString::fromLocal8Bit(path))};
    if (auto kept = readToken(path))
        return *kept;
    return {{}, QCoreApplication::translate("Service", "il file del token %1 non si può leggere").arg(QString::fromLocal8Bit(path))};
}

} // namespace Service
