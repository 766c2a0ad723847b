/*
 * Opens the password file once and works on that descriptor: fstat checks its kind and mode, then
 * the text is read and handed to passwordFromFileText, which accepts or refuses it. The file
 * checked is thus the file read, even if the path is replaced in between.
 */
#include "service/mqttconfig.h"

#include "base/error.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Service {

std::optional<QByteArray> readMqttPasswordFile(const QString &path, QString &error)
{
    // Made before the open, so that nothing disturbs errno between the failure and the look at it.
    const QString shown = Error::excerptPath(path);
    // Non-blocking, so a FIFO at the path cannot hold the start; it is refused below.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = errno == ENOENT ? QCoreApplication::translate("Service", "il file della password MQTT non esiste: %1").arg(shown)
                                : QCoreApplication::translate("Service", "il file della password MQTT non si apre: %1").arg(shown);
        return std::nullopt;
    }
    struct stat st {};
    std::optional<QByteArray> result;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = QCoreApplication::translate("Service", "il file della password MQTT non è un file normale: %1").arg(shown);
    } else if (st.st_mode & (S_IRGRP | S_IROTH)) {
        error = QCoreApplication::translate("Service", "il file della password MQTT è leggibile da altri utenti: %1 (chmod 600)").arg(shown);
    } else {
        // One byte over the limit, 1025, so a file that is too long shows without being read
        // whole.
        QByteArray text(passwordLimit + 1, Qt::Uninitialized);
        qsizetype got = 0;
        while (got < text.size()) {
            // A read may give fewer bytes than asked or be interrupted by a signal; neither ends
            // the loop.
            const ssize_t n = ::read(fd, text.data() + got, size_t(text.size() - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        text.truncate(got);
        result = passwordFromFileText(text, shown, error);
    }
    ::close(fd);
    return result;
}

} // namespace Service
