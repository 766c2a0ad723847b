// morvane-port-holder: keeps a serial device open the way another program on the machine
// would, so that the fault tests can see what the panel does with a port that is taken.
//   morvane-port-holder qt PATH     through QSerialPort: its lock file, then TIOCEXCL
//   morvane-port-holder lock PATH   through QSerialPort, keeping its lock file alone
//   morvane-port-holder excl PATH   a bare open with TIOCEXCL and no lock file
//   morvane-port-holder qlockfile PATH
//                                   once, QLockFile's lock on PATH, as a Qt program guards
//                                   a file: prints "locked" (and lets it go) or "refused",
//                                   and exits
// TIOCEXCL belongs to the terminal, not to the descriptor: it outlives a holder that dies
// while another process (the simulator) keeps the terminal open, which a real device's
// last close would clear. "lock" is for a holder that is to die.
// The first three print "held" once they hold the device (or "failed: why" and exit 1),
// then hold it until stdin reaches its end, so that they go with the test that started them.

#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QSerialPort>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void waitForEndOfStdin()
{
    char buffer[64];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR))
            return;
    }
}

int say(const char *line, int status)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return say("failed: usage: morvane-port-holder qt|lock|excl|qlockfile PATH", 2);
    const QByteArray mode = argv[1];
    const QString path = QFile::decodeName(argv[2]);

    if (mode == "qt" || mode == "lock") {
        QSerialPort port(path);
        if (!port.open(QIODevice::ReadWrite))
            return say(qPrintable(QStringLiteral("failed: ") + port.errorString()), 1);
        if (mode == "lock" && ::ioctl(int(port.handle()), TIOCNXCL) != 0)
            return say((std::string("failed: ") + std::strerror(errno)).c_str(), 1);
        say("held", 0);
        waitForEndOfStdin();
        return 0;
    }
    if (mode == "excl") {
        const int fd = ::open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 || ::ioctl(fd, TIOCEXCL) != 0)
            return say((std::string("failed: ") + std::strerror(errno)).c_str(), 1);
        say("held", 0);
        waitForEndOfStdin();
        ::ioctl(fd, TIOCNXCL);  // as QSerialPort does on close
        ::close(fd);
        return 0;
    }
    if (mode == "qlockfile") {
        QLockFile lock(path);
        if (lock.tryLock(0)) {
            lock.unlock();
            return say("locked", 0);
        }
        return say(lock.error() == QLockFile::LockFailedError ? "refused" : "failed: cannot make the lock", 0);
    }
    return say("failed: unknown mode", 2);
}
