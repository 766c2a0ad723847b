#include "device/defaultport.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace DefaultPort {

namespace {

const QString systemRoot = QStringLiteral("/sys");

// console/active lists a handful of names and type holds a number: anything longer is
// not the kernel's and is not read at all.
constexpr qsizetype attributeBound = 256;

// A small file of the kernel's, or nothing when it is not a regular file (a link, a pipe
// or a device is never opened: a pipe may never answer, a terminal may reset a board) or
// longer than the bound.
std::optional<QByteArray> readAttribute(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat seen {};
    if (::lstat(name.constData(), &seen) != 0 || !S_ISREG(seen.st_mode))
        return std::nullopt;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> text;
    struct stat opened {};
    // Still the file looked at, not one put in its place since.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == seen.st_dev
        && opened.st_ino == seen.st_ino) {
        char buffer[attributeBound + 1];
        qsizetype got = 0;
        bool failed = false;
        // One read gives a kernel attribute whole; a few more cover a file that comes in pieces.
        for (int reads = 0; reads < 8 && got <= attributeBound; ++reads) {
            const ssize_t n = ::read(fd, buffer + got, size_t(attributeBound + 1 - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                failed = true;
            if (n <= 0)
                break;
            got += n;
        }
        if (!failed && got <= attributeBound)
            text = QByteArray(buffer, got);
    }
    ::close(fd);
    return text;
}

// The names console/active lists ("tty0 ttyS0"), or nothing when it cannot be read.
std::optional<QByteArrayList> consoles(const QString &sysRoot)
{
    const std::optional<QByteArray> active = readAttribute(sysRoot + QStringLiteral("/class/tty/console/active"));
    if (!active)
        return std::nullopt;
    const QByteArray names = active->simplified();
    return names.isEmpty() ? QByteArrayList() : names.split(' ');
}

// The kernel reports a UART behind the name: its type is a number other than 0
// (PORT_UNKNOWN, what it gives a ttyS name with no port behind it).
bool isUart(const QString &sysRoot, const QString &name)
{
    const std::optional<QByteArray> type =
        readAttribute(sysRoot + QStringLiteral("/class/tty/") + name + QStringLiteral("/type"));
    if (!type)
        return false;
    bool number = false;
    const int value = type->trimmed().toInt(&number);
    return number && value != 0;
}

QString howToBind(qint16 number)
{
    return QCoreApplication::translate("Device", "la porta Com%1 non apre nulla finché non è assegnata a un dispositivo "
                          "(morvane-ctl map %1 DISPOSITIVO, o la finestra \"Porte seriali\" del pannello)")
        .arg(number);
}

} // namespace

PortTarget target(qint16 number)
{
    return target(number, systemRoot);
}

PortTarget target(qint16 number, const QString &sysRoot)
{
    const QString name = QStringLiteral("ttyS%1").arg(number - 1);
    const QString device = QStringLiteral("/dev/") + name;
    const std::optional<QByteArrayList> listed = consoles(sysRoot);
    if (listed && listed->contains(QFile::encodeName(name)))
        return {QString(),
                QCoreApplication::translate("Device", "%1 è la console del sistema: %2").arg(device, howToBind(number)),
                QCoreApplication::translate("Device", "non assegnata: console del sistema")};
    if (!isUart(sysRoot, name))
        return {QString(),
                QCoreApplication::translate("Device", "Dietro %1 non c'è una porta seriale: %2").arg(device, howToBind(number)),
                QCoreApplication::translate("Device", "non assegnata: nessuna porta seriale")};
    // A real port, but whether it is the console cannot be told: it is left alone too.
    if (!listed)
        return {QString(),
                QCoreApplication::translate("Device", "Non si sa se %1 sia la console del sistema: %2").arg(device, howToBind(number)),
                QCoreApplication::translate("Device", "non assegnata: forse la console")};
    return {device, QString(), QString()};
}

bool isConsole(const QString &device)
{
    return isConsole(device, systemRoot);
}

bool isConsole(const QString &device, const QString &sysRoot)
{
    // Links are read, never opened.
    const QString real = QFileInfo(device).canonicalFilePath();
    const QString path = real.isEmpty() ? device : real;
    if (path == QLatin1String("/dev/console"))
        return true;
    if (!path.startsWith(QLatin1String("/dev/")))
        return false;
    const std::optional<QByteArrayList> listed = consoles(sysRoot);
    return listed && listed->contains(QFile::encodeName(path.mid(5)));
}

} // namespace DefaultPort
