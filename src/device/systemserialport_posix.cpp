#include "device/systemserialport.h"

#include "device/linelock.h"
#include "device/linesettings.h"
#include "device/linespeed_posix.h"
#include "device/portsurvey.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr qsizetype receiveBufferSize = 1024;
// Bounds on how long closing may wait for the last command to leave the line.
constexpr int drainMs = 250;

QString hangUpReason()
{
    return QCoreApplication::translate("Device", "adattatore scollegato, collegamento Bluetooth perso "
                                                 "o l'altro capo ha chiuso la linea");
}

tcflag_t sizeFlag(int bits)
{
    switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

// What the line can never do here, whether open or not: termios has no size below 5
// bits, and no 1.5 stop bits except as what a UART sends for 2 with 5 data bits.
Error unsupported(const LineSettings &line)
{
    if (line.dataBits < 5)
        return Error::make(Error::Unsupported,
                           QCoreApplication::translate("Device", "La linea non gestisce %1 bit di dati su questa piattaforma")
                               .arg(line.dataBits));
    if (line.stopBits == LineSettings::StopBits::OneAndHalf && line.dataBits != 5)
        return Error::make(Error::Unsupported,
                           QCoreApplication::translate("Device", "La linea non gestisce 1,5 bit di stop con %1 bit di dati "
                                          "su questa piattaforma (solo con 5)")
                               .arg(line.dataBits));
    return {};
}

bool setStandardSpeed(termios &tio, int baud)
{
    static constexpr struct { int rate; speed_t code; } speeds[] = {
        {50, B50}, {75, B75}, {110, B110}, {134, B134}, {150, B150}, {200, B200}, {300, B300},
        {600, B600}, {1200, B1200}, {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600},
        {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400},
        {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
        {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    };
    for (const auto &s : speeds) {
        if (s.rate == baud) {
            ::cfsetispeed(&tio, s.code);
            ::cfsetospeed(&tio, s.code);
            return true;
        }
    }
    return false;
}

// A raw line: no echo, no line editing, no translation of bytes, no signals; reads
// return at once with what is there.
bool configure(int fd, const LineSettings &line, int mode)
{
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return false;
    tio.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF
                             | IXANY | INPCK | IGNPAR);
    tio.c_oflag &= ~tcflag_t(OPOST);
    tio.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
    tio.c_cflag |= CREAD | CLOCAL | sizeFlag(line.dataBits);
    switch (line.parity) {
    case 'e': tio.c_cflag |= PARENB; break;
    case 'o': tio.c_cflag |= PARENB | PARODD; break;
    case 'm': tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 's': tio.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    if (line.parity != 'n')
        tio.c_iflag |= INPCK;
    if (line.stopBits != LineSettings::StopBits::One)
        tio.c_cflag |= CSTOPB;
    if (mode == 1 || mode == 3)
        tio.c_iflag |= IXON | IXOFF;
    if (mode >= 2)
        tio.c_cflag |= CRTSCTS;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const bool standard = setStandardSpeed(tio, line.baudRate);
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return false;
    return standard || LineSpeed::setCustom(fd, line.baudRate);
}

} // namespace

struct SystemSerialPort::Private
{
    Private(SystemSerialPort *owner, DeviceLookup map) : q(owner), portMap(std::move(map)) {}

    Error open();
    void close();
    void pull();
    void onReadable();
    void onWritable();
    void lose(const QString &reason);
    void shut();
    Error diagnose(const QString &device, int error) const;

    SystemSerialPort *q;
    DeviceLookup portMap;
    qint16 number = 1;
    LineSettings line;
    int mode = 0;
    Error lineError;

    int fd = -1;
    bool exclusive = false;  // TIOCEXCL is ours to clear
    QString opened;  // the path opened, for messages
    QByteArray in;
    QByteArray out;  // what the system did not take at once
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
    LineLock::Lock lock;
};

SystemSerialPort::SystemSerialPort(DeviceLookup portMap, QObject *parent)
    : SerialPort(parent), d(std::make_unique<Private>(this, std::move(portMap)))
{
}

SystemSerialPort::~SystemSerialPort()
{
    d->close();
}

qint16 SystemSerialPort::commPort() const
{
    return d->number;
}

QString SystemSerialPort::settings() const
{
    return d->line.toString();
}

int SystemSerialPort::handshaking() const
{
    return d->mode;
}

bool SystemSerialPort::portOpen() const
{
    return d->fd >= 0;
}

Error SystemSerialPort::lineError() const
{
    return d->lineError;
}

QString SystemSerialPort::deviceName() const
{
    return d->portMap(d->number).device;
}

Error SystemSerialPort::setCommPort(qint16 number)
{
    if (number < 1)
        return Error::make(Error::BadPortNumber,
                           QCoreApplication::translate("Device", "Numero di porta non valido: %1").arg(number));
    if (portOpen())
        return Error::make(Error::PortAlreadyOpen,
                           QCoreApplication::translate("Device", "La porta è aperta: il numero si cambia solo a porta chiusa"));
    d->number = number;
    return {};
}

Error SystemSerialPort::setSettings(const QString &settings)
{
    const auto parsed = LineSettings::parse(settings);
    if (parsed.error)
        return parsed.error;
    if (Error e = unsupported(parsed.settings))
        return e;
    if (portOpen() && !configure(d->fd, parsed.settings, d->mode)) {
        (void)configure(d->fd, d->line, d->mode);
        return Error::make(Error::Unsupported,
                           QCoreApplication::translate("Device", "La linea rifiuta le impostazioni %1").arg(parsed.settings.toString()));
    }
    d->line = parsed.settings;
    return {};
}

Error SystemSerialPort::setHandshaking(int mode)
{
    if (mode < 0 || mode > 3)
        return Error::make(Error::BadHandshaking,
                           QCoreApplication::translate("Device", "Controllo di flusso non valido: %1 (ammessi da 0 a 3)")
                               .arg(mode));
    if (portOpen() && !configure(d->fd, d->line, mode)) {
        (void)configure(d->fd, d->line, d->mode);
        return Error::make(Error::Unsupported,
                           QCoreApplication::translate("Device", "La linea non accetta il controllo di flusso %1").arg(mode));
    }
    d->mode = mode;
    return {};
}

Error SystemSerialPort::setPortOpen(bool open)
{
    if (open == portOpen())
        return {};
    if (!open) {
        d->close();
        return {};
    }
    return d->open();
}

Error SystemSerialPort::Private::diagnose(const QString &device, int error) const
{
    return PortSurvey::diagnoseOpenFailure(number, device, error);
}

Error SystemSerialPort::Private::open()
{
    const PortTarget target = portMap(number);
    if (target.device.isEmpty())
        return Error::make(Error::DeviceMissing, target.reason);
    const QString device = target.device;
    const QByteArray name = QFile::encodeName(device);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return diagnose(device, errno);
    if (!S_ISCHR(st.st_mode))
        return Error::make(Error::BadDevice,
                           QCoreApplication::translate("Device", "La porta Com%1 (%2) non è un dispositivo a caratteri, come una porta seriale")
                               .arg(number)
                               .arg(Error::excerptPath(device)));

    // Different names of one device (a link, /dev/serial/by-id) meet on one lock.
    QString real = QFileInfo(device).canonicalFilePath();
    if (real.isEmpty())
        real = device;

    // The lock comes before the open: opening raises DTR, which resets some boards,
    // and another program's exchange must not see it.
    const LineLock::Holder holder = lock.take(real);
    if (holder.held())
        return PortSurvey::busyFailure(number, device, holder);

    fd = ::open(QFile::encodeName(real).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        lock.release();
        return diagnose(device, error);
    }
    const auto fail = [this](const Error &e) {
        shut();
        lock.release();
        return e;
    };
    // Checked again on what was opened: the path may have changed since it was looked at.
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return fail(Error::make(Error::BadDevice,
                                QCoreApplication::translate("Device", "La porta Com%1 (%2) non è un dispositivo a caratteri, come una porta seriale")
                                    .arg(number)
                                    .arg(Error::excerptPath(device))));
    // Programs that keep no lock file take the device itself.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        // Named when the kernel's table tells who (our own lock file gone first, or it
        // would name us); busy all the same when it does not.
        lock.release();
        return fail(PortSurvey::busyFailure(number, device, LineLock::holder(real)));
    }
    // Everyone else but root is kept out until we close.
    exclusive = ::ioctl(fd, TIOCEXCL) == 0;
    if (!configure(fd, line, mode)) {
        const int error = errno;
        return fail(error == ENOTTY
                        ? Error::make(Error::BadDevice,
                                      QCoreApplication::translate("Device", "La porta Com%1 (%2) non è una porta seriale")
                                          .arg(number)
                                          .arg(Error::excerptPath(device)))
                        : Error::make(Error::Unsupported,
                                      QCoreApplication::translate("Device", "La linea della porta Com%1 rifiuta le impostazioni %2")
                                          .arg(number)
                                          .arg(line.toString())));
    }
    // The board's serial module expects DTR raised; a line without modem signals (a
    // pseudo-terminal) refuses it, which is harmless.
    const int dtr = TIOCM_DTR;
    (void)::ioctl(fd, TIOCMBIS, &dtr);
    // A late answer to the previous command must never be read as the next one.
    ::tcflush(fd, TCIFLUSH);
    opened = device;
    in.clear();
    out.clear();
    reader = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(reader.get(), &QSocketNotifier::activated, q, [this] { onReadable(); });
    writer = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    writer->setEnabled(false);
    QObject::connect(writer.get(), &QSocketNotifier::activated, q, [this] { onWritable(); });
    lineError = {};
    return {};
}

void SystemSerialPort::Private::close()
{
    if (fd < 0)
        return;
    // What the system has not taken yet is pushed out first, and what it holds is given
    // time to leave; bounded, so that a line held up by flow control cannot hang us.
    const QDeadlineTimer deadline(drainMs);
    while (!out.isEmpty() && !deadline.hasExpired()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0 || !(p.revents & POLLOUT))
            break;
        onWritable();
    }
    int pending = 0;
    while (::ioctl(fd, TIOCOUTQ, &pending) == 0 && pending > 0 && !deadline.hasExpired())
        QThread::msleep(2);
    // What is still queued now would make the system's close wait for it; let it go.
    if (pending > 0 || !out.isEmpty())
        ::tcflush(fd, TCOFLUSH);
    reader.reset();
    writer.reset();
    shut();
    lock.release();
    in.clear();
    out.clear();
}

// TIOCEXCL belongs to the terminal, not to our descriptor: left set, it would outlive the
// close while anything else keeps the terminal (a pseudo-terminal's master, another
// program), and refuse every later open but root's, our own next one included.
void SystemSerialPort::Private::shut()
{
    if (exclusive)
        (void)::ioctl(fd, TIOCNXCL);
    exclusive = false;
    ::close(fd);
    fd = -1;
}

// Takes what the system holds for us, up to the buffer's size; the rest waits there.
void SystemSerialPort::Private::pull()
{
    while (fd >= 0 && in.size() < receiveBufferSize) {
        char buffer[receiveBufferSize];
        const ssize_t n = ::read(fd, buffer, size_t(receiveBufferSize - in.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        in.append(buffer, n);
    }
}

void SystemSerialPort::Private::onReadable()
{
    if (fd < 0)
        return;
    char buffer[receiveBufferSize];
    ssize_t n = 0;
    do {
        n = ::read(fd, buffer, size_t(receiveBufferSize - in.size()));
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        in.append(buffer, n);
        pull();
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        lose(hangUpReason());
        return;
    } else {
        // A raw line reads nothing when nothing is waiting, which is also what another
        // reader having taken the bytes looks like; only a hang-up is a loss.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            lose(hangUpReason());
            return;
        }
    }
    // A full buffer is read no further until the exchange takes it; the system keeps
    // the rest.
    if (in.size() >= receiveBufferSize && reader)
        reader->setEnabled(false);
}

void SystemSerialPort::Private::onWritable()
{
    while (fd >= 0 && !out.isEmpty()) {
        const ssize_t n = ::write(fd, out.constData(), size_t(out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            lose(hangUpReason());
            return;
        }
        out.remove(0, n);
    }
    if (writer)
        writer->setEnabled(fd >= 0 && !out.isEmpty());
}

// The line went away behind our back: closed, and lineError says why in plain words.
void SystemSerialPort::Private::lose(const QString &reason)
{
    lineError = Error::make(Error::LineLost,
                            QCoreApplication::translate("Device", "La linea della porta Com%1 (%2) si è interrotta: %3")
                                .arg(number)
                                .arg(Error::excerptPath(opened), reason));
    reader.reset();
    writer.reset();
    ::tcflush(fd, TCIOFLUSH);
    shut();
    lock.release();
    in.clear();
    out.clear();
}

Error SystemSerialPort::output(const QByteArray &bytes)
{
    if (!portOpen())
        return Error::make(Error::WriteFailed, QCoreApplication::translate("Device", "La porta non è aperta"));
    // Queued behind what is still waiting, so that the order on the line stays.
    d->out.append(bytes);
    while (!d->out.isEmpty()) {
        const ssize_t n = ::write(d->fd, d->out.constData(), size_t(d->out.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            d->out.clear();
            return Error::make(Error::WriteFailed,
                               QCoreApplication::translate("Device", "Invio alla porta non riuscito: %1")
                                   .arg(PortSurvey::categoryText(QSerialPort::WriteError)));
        }
        d->out.remove(0, n);
    }
    d->writer->setEnabled(!d->out.isEmpty());
    return {};
}

int SystemSerialPort::inBufferCount() const
{
    // What has arrived counts even before the event loop has run the notifier.
    d->pull();
    return int(d->in.size());
}

QByteArray SystemSerialPort::input()
{
    if (!portOpen())
        return QByteArray();
    d->pull();
    QByteArray bytes;
    bytes.swap(d->in);
    if (d->reader)
        d->reader->setEnabled(true);
    return bytes;
}
