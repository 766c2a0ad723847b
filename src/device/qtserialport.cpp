#include "device/qtserialport.h"

#include "device/portsurvey.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QThread>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif
#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace {

constexpr qint64 receiveBufferSize = 1024;
// Bounds on how long closing may wait for the last command to leave the line.
constexpr int drainMs = 250;

class CallScope
{
public:
    explicit CallScope(int &depth) : m_depth(depth) { ++m_depth; }
    ~CallScope() { --m_depth; }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    int &m_depth;
};

QSerialPort::Parity toQt(char parity)
{
    switch (parity) {
    case 'e': return QSerialPort::EvenParity;
    case 'o': return QSerialPort::OddParity;
    case 'm': return QSerialPort::MarkParity;
    case 's': return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

// The failed system call's error in errno's terms, for the port survey's reasons.
int lastSystemError()
{
#ifdef Q_OS_WIN
    // A port another program has open: its driver answers "access denied", or, on some
    // (Wine's among them), "sharing violation", which Qt files under no category.
    switch (::GetLastError()) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EBUSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    default:
        return 0;
    }
#else
    return errno;
#endif
}

} // namespace

QtSerialPort::QtSerialPort(DeviceLookup portMap, QObject *parent)
    : SerialPort(parent), m_portMap(std::move(portMap))
{
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
}

QtSerialPort::~QtSerialPort()
{
    close();
}

QString QtSerialPort::deviceName() const
{
    return m_portMap(m_number);
}

// Our own words for what went wrong, never QSerialPort's English text.
Error QtSerialPort::failure(int code, const QString &what) const
{
    QString text = what;
    const QString reason = PortSurvey::categoryText(m_port.error());
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    return Error::make(code, text);
}

Error QtSerialPort::setCommPort(qint16 number)
{
    if (number < 1)
        return Error::make(Error::BadPortNumber,
                           QStringLiteral("Numero di porta non valido: %1").arg(number));
    if (m_port.isOpen())
        return Error::make(Error::PortAlreadyOpen,
                           QStringLiteral("La porta è aperta: il numero si cambia solo a porta chiusa"));
    m_number = number;
    return {};
}

Error QtSerialPort::setSettings(const QString &settings)
{
    const auto parsed = LineSettings::parse(settings);
    if (parsed.error)
        return parsed.error;
    if (m_port.isOpen()) {
        if (Error e = apply(parsed.settings, m_mode)) {
            [[maybe_unused]] Error restored = apply(m_line, m_mode);
            return e;
        }
    } else if (Error e = apply(parsed.settings, m_mode)) {
        return e;  // a value this platform cannot do at all
    }
    m_line = parsed.settings;
    return {};
}

Error QtSerialPort::setHandshaking(int mode)
{
    if (mode < 0 || mode > 3)
        return Error::make(Error::BadHandshaking,
                           QStringLiteral("Controllo di flusso non valido: %1 (ammessi da 0 a 3)")
                               .arg(mode));
    if (m_port.isOpen()) {
        if (Error e = apply(m_line, mode)) {
            [[maybe_unused]] Error restored = apply(m_line, m_mode);
            return e;
        }
    }
    m_mode = mode;
    return {};
}

// Hands the configuration to QSerialPort. While closed QSerialPort only stores it, so the
// checks here are what the platform can never do; while open it reaches the line at once.
Error QtSerialPort::apply(const LineSettings &line, int mode)
{
#ifndef Q_OS_WIN
    // termios has no size below 5 bits; on Windows the DCB takes 4 and the driver decides.
    if (line.dataBits < 5)
        return Error::make(Error::Unsupported,
                               QStringLiteral("La linea non gestisce %1 bit di dati su questa piattaforma")
                                   .arg(line.dataBits));
#endif
    QSerialPort::StopBits stop = line.stopBits == LineSettings::StopBits::Two
                                     ? QSerialPort::TwoStop
                                     : QSerialPort::OneStop;
    if (line.stopBits == LineSettings::StopBits::OneAndHalf) {
#ifdef Q_OS_WIN
        stop = QSerialPort::OneAndHalfStop;
#else
        // POSIX lines have no 1.5 stop bits (QSerialPort would quietly send 1); a UART
        // sends 1.5 when asked for 2 with 5 data bits, so that one case can be honoured.
        if (line.dataBits != 5)
            return Error::make(Error::Unsupported,
                               QStringLiteral("La linea non gestisce 1,5 bit di stop con %1 bit di dati "
                                                  "su questa piattaforma (solo con 5)")
                                       .arg(line.dataBits));
        stop = QSerialPort::TwoStop;
#endif
    }

    CallScope scope(m_callDepth);
    const QSerialPort::FlowControl flow = mode == 1 ? QSerialPort::SoftwareControl
                                        : mode >= 2 ? QSerialPort::HardwareControl
                                                    : QSerialPort::NoFlowControl;
    const bool ok = m_port.setBaudRate(line.baudRate)
                 && m_port.setDataBits(QSerialPort::DataBits(line.dataBits))
                 && m_port.setParity(toQt(line.parity))
                 && m_port.setStopBits(stop)
                 && m_port.setFlowControl(flow);
    if (!ok) {
#ifdef Q_OS_WIN
        // SetCommState's refusal is the driver's: its own text says no more than that.
        m_port.clearError();
        return Error::make(Error::Unsupported,
                               QStringLiteral("Il driver della porta rifiuta le impostazioni %1")
                                   .arg(line.toString()));
#else
        Error e = failure(Error::Unsupported,
                              QStringLiteral("La linea rifiuta le impostazioni %1").arg(line.toString()));
        m_port.clearError();
        return e;
#endif
    }
    if (m_port.isOpen())
        return applyNativeFlow(mode);
    return {};
}

// QSerialPort has no mode with both RTS/CTS and XON/XOFF; add the missing half natively.
// Called after every change on an open port, since QSerialPort rewrites the whole line
// state from its own copy each time.
Error QtSerialPort::applyNativeFlow(int mode)
{
    if (mode != 3)
        return {};
#if defined(Q_OS_UNIX)
    termios tio{};
    const int fd = int(m_port.handle());
    if (::tcgetattr(fd, &tio) == 0) {
        tio.c_cflag |= CRTSCTS;
        tio.c_iflag |= IXON | IXOFF;
        if (::tcsetattr(fd, TCSANOW, &tio) == 0)
            return {};
    }
#elif defined(Q_OS_WIN)
    HANDLE h = m_port.handle();
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    if (::GetCommState(h, &dcb)) {
        dcb.fOutxCtsFlow = TRUE;
        dcb.fRtsControl = RTS_CONTROL_HANDSHAKE;
        dcb.fOutX = TRUE;
        dcb.fInX = TRUE;
        if (::SetCommState(h, &dcb))
            return {};
    }
#endif
    return Error::make(Error::Unsupported,
                       QStringLiteral("La linea non accetta RTS/CTS insieme a XON/XOFF"));
}

Error QtSerialPort::setPortOpen(bool open)
{
    if (open == m_port.isOpen())
        return {};
    if (!open) {
        close();
        return {};
    }
    return this->open();
}

// QSerialPort names its lock file after the path it opens, so two programs reaching one
// device by different names (a link, /dev/serial/by-id) would each get a lock and write
// into each other's exchanges. The device's own path gives them one lock between them.
QString QtSerialPort::lockName(const QString &device)
{
#ifdef Q_OS_UNIX
    if (device.startsWith(QLatin1Char('/'))) {
        const QString real = QFileInfo(device).canonicalFilePath();
        if (!real.isEmpty())
            return real;
    }
#endif
    return device;
}

Error QtSerialPort::open()
{
    CallScope scope(m_callDepth);
    const QString device = deviceName();
    m_port.setPortName(lockName(device));
    if (Error e = apply(m_line, m_mode))
        return e;
    m_errno = 0;
    if (!m_port.open(QIODevice::ReadWrite)) {
#ifdef Q_OS_WIN
        // 4 data bits and 1.5 stop bits go to the driver as asked; one that cannot do them
        // refuses the whole line state when the port opens (Windows' drivers with an
        // invalid parameter, Wine's with "not supported").
        const bool unusual = m_line.dataBits < 5 || m_line.stopBits == LineSettings::StopBits::OneAndHalf;
        if (unusual && m_errno != EBUSY && (m_port.error() == QSerialPort::UnsupportedOperationError
                        || m_port.error() == QSerialPort::UnknownError)) {
            m_port.clearError();
            return Error::make(Error::Unsupported,
                               QStringLiteral("Il driver della porta Com%1 rifiuta le impostazioni %2")
                                   .arg(m_number)
                                   .arg(m_line.toString()));
        }
#endif
        // The device is looked at again to say why in plain words: missing, not
        // permitted (and what to do about it), held by another program, or else.
        const int hint = PortSurvey::errnoFor(m_port.error(), m_errno);
        Error e = m_port.error() == QSerialPort::OpenError
                      ? Error::make(Error::PortAlreadyOpen, QStringLiteral("La porta Com%1 è già aperta").arg(m_number))
                      : PortSurvey::diagnoseOpenFailure(m_number, device, hint);
        m_port.clearError();
        return e;
    }
    m_port.setReadBufferSize(receiveBufferSize);
    if (Error e = applyNativeFlow(m_mode)) {
        close();
        return e;
    }
    // The board's serial module expects DTR raised, as other platforms do on open; a line
    // without modem signals (a pseudo-terminal) refuses it, which is harmless.
    m_port.setDataTerminalReady(true);
    m_port.clearError();
    // A late answer to the previous command must never be read as the next one.
    m_port.clear(QSerialPort::Input);
    m_port.clearError();
    m_lineError = {};
    return {};
}

void QtSerialPort::close()
{
    if (!m_port.isOpen())
        return;
    CallScope scope(m_callDepth);
    // QSerialPort drops what it has not handed to the system yet, so push it out first;
    // bounded, so that a line held up by flow control cannot hang the panel.
    const QDeadlineTimer deadline(drainMs);
    while (m_port.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!m_port.waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
#ifdef Q_OS_UNIX
    const int fd = int(m_port.handle());
    int pending = 0;
    while (::ioctl(fd, TIOCOUTQ, &pending) == 0 && pending > 0 && !deadline.hasExpired())
        QThread::msleep(2);
    // What is still queued now would make the system's close wait for it; let it go.
    if (pending > 0)
        ::tcflush(fd, TCOFLUSH);
#endif
    m_port.close();
    m_port.clearError();
}

Error QtSerialPort::output(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return Error::make(Error::WriteFailed, QStringLiteral("La porta non è aperta"));
    CallScope scope(m_callDepth);
    if (m_port.write(bytes) != bytes.size()) {
        Error e = failure(Error::WriteFailed, QStringLiteral("Invio alla porta non riuscito"));
        m_port.clearError();
        return e;
    }
    // Hand the bytes to the system now rather than at the next event-loop pass.
    m_port.flush();
    if (m_port.error() != QSerialPort::NoError) {
        Error e = failure(Error::WriteFailed, QStringLiteral("Invio alla porta non riuscito"));
        m_port.clearError();
        return e;
    }
    return {};
}

int QtSerialPort::inBufferCount() const
{
    return int(m_port.bytesAvailable());
}

QByteArray QtSerialPort::input()
{
    return m_port.isOpen() ? m_port.readAll() : QByteArray();
}

void QtSerialPort::onError(QSerialPort::SerialPortError error)
{
    // Raised straight from the failing system call, so errno (Windows' last error) still
    // tells what it was.
    if (error != QSerialPort::NoError && m_callDepth > 0)
        m_errno = lastSystemError();
    if (error == QSerialPort::NoError || m_callDepth > 0 || !m_port.isOpen())
        return;
    // Qt 6.4 reports a hang-up as a flood of read errors on a port that stays open, so
    // the first error on an open port is taken as the line going away.
    // Qt's own text for a hang-up is whatever errno held at the time ("Inappropriate ioctl
    // for device" on a pty), so the usual causes are said in plain words instead.
    const bool hangUp = error == QSerialPort::ReadError || error == QSerialPort::WriteError
                     || error == QSerialPort::ResourceError;
    const QString reason = hangUp ? QStringLiteral("adattatore scollegato, collegamento Bluetooth perso "
                                                   "o l'altro capo ha chiuso la linea")
                                  : PortSurvey::categoryText(error);
    m_lineError = Error::make(Error::LineLost,
                              QStringLiteral("La linea della porta Com%1 (%2) si è interrotta: %3")
                                  .arg(m_number)
                                      .arg(Error::excerptPath(m_port.portName()), reason));
    {
        CallScope scope(m_callDepth);
        m_port.close();
        m_port.clearError();
    }
}
