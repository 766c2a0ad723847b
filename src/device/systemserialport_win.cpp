#include "device/systemserialport.h"

#include "device/linesettings.h"
#include "device/portsurvey.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSerialPort>

#include <cerrno>

#include <qt_windows.h>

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
}

} // namespace

// The port's state; QSerialPort does the work.
struct SystemSerialPort::Private
{
    explicit Private(DeviceLookup map) : portMap(std::move(map)) {}

    Error failure(int code, const QString &what) const;
    Error apply(const LineSettings &line, int mode);
    Error applyNativeFlow(int mode);
    Error open();
    void close();
    void onError(QSerialPort::SerialPortError error);

    DeviceLookup portMap;
    QSerialPort port;
    qint16 number = 1;
    LineSettings line;
    int mode = 0;
    Error lineError;
    // Errors QSerialPort raises inside one of our own calls are that call's result,
    // not a sign that the line went away.
    int callDepth = 0;
    int lastErrno = 0;  // errno when QSerialPort last raised an error inside our call
};

SystemSerialPort::SystemSerialPort(DeviceLookup portMap, QObject *parent)
    : SerialPort(parent), d(std::make_unique<Private>(std::move(portMap)))
{
    connect(&d->port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { d->onError(error); });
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
    return d->port.isOpen();
}

Error SystemSerialPort::lineError() const
{
    return d->lineError;
}

QString SystemSerialPort::deviceName() const
{
    return d->portMap(d->number).device;
}

// Our own words for what went wrong, never QSerialPort's English text.
Error SystemSerialPort::Private::failure(int code, const QString &what) const
{
    QString text = what;
    const QString reason = PortSurvey::categoryText(port.error());
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    return Error::make(code, text);
}

Error SystemSerialPort::setCommPort(qint16 number)
{
    if (number < 1)
        return Error::make(Error::BadPortNumber,
                           QCoreApplication::translate("Device", "Numero di porta non valido: %1").arg(number));
    if (d->port.isOpen())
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
    if (d->port.isOpen()) {
        if (Error e = d->apply(parsed.settings, d->mode)) {
            [[maybe_unused]] Error restored = d->apply(d->line, d->mode);
            return e;
        }
    } else if (Error e = d->apply(parsed.settings, d->mode)) {
        return e;  // a value this platform cannot do at all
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
    if (d->port.isOpen()) {
        if (Error e = d->apply(d->line, mode)) {
            [[maybe_unused]] Error restored = d->apply(d->line, d->mode);
            return e;
        }
    }
    d->mode = mode;
    return {};
}

// Hands the configuration to QSerialPort. While closed QSerialPort only stores it; while
// open it reaches the line at once. The DCB takes 4 data bits and 1.5 stop bits, and the
// driver decides.
Error SystemSerialPort::Private::apply(const LineSettings &settings, int flowMode)
{
    const QSerialPort::StopBits stop = settings.stopBits == LineSettings::StopBits::Two ? QSerialPort::TwoStop
                                     : settings.stopBits == LineSettings::StopBits::OneAndHalf
                                         ? QSerialPort::OneAndHalfStop
                                         : QSerialPort::OneStop;
    CallScope scope(callDepth);
    const QSerialPort::FlowControl flow = flowMode == 1 ? QSerialPort::SoftwareControl
                                        : flowMode >= 2 ? QSerialPort::HardwareControl
                                                        : QSerialPort::NoFlowControl;
    const bool ok = port.setBaudRate(settings.baudRate)
                 && port.setDataBits(QSerialPort::DataBits(settings.dataBits))
                 && port.setParity(toQt(settings.parity))
                 && port.setStopBits(stop)
                 && port.setFlowControl(flow);
    if (!ok) {
        // SetCommState's refusal is the driver's: its own text says no more than that.
        port.clearError();
        return Error::make(Error::Unsupported,
                           QCoreApplication::translate("Device", "Il driver della porta rifiuta le impostazioni %1")
                               .arg(settings.toString()));
    }
    if (port.isOpen())
        return applyNativeFlow(flowMode);
    return {};
}

// QSerialPort has no mode with both RTS/CTS and XON/XOFF; add the missing half natively.
// Called after every change on an open port, since QSerialPort rewrites the whole line
// state from its own copy each time.
Error SystemSerialPort::Private::applyNativeFlow(int flowMode)
{
    if (flowMode != 3)
        return {};
    HANDLE h = port.handle();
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
    return Error::make(Error::Unsupported,
                       QCoreApplication::translate("Device", "La linea non accetta RTS/CTS insieme a XON/XOFF"));
}

Error SystemSerialPort::setPortOpen(bool open)
{
    if (open == d->port.isOpen())
        return {};
    if (!open) {
        d->close();
        return {};
    }
    return d->open();
}

Error SystemSerialPort::Private::open()
{
    CallScope scope(callDepth);
    const PortTarget target = portMap(number);
    if (target.device.isEmpty())
        return Error::make(Error::DeviceMissing, target.reason);
    port.setPortName(target.device);
    if (Error e = apply(line, mode))
        return e;
    lastErrno = 0;
    if (!port.open(QIODevice::ReadWrite)) {
        // 4 data bits and 1.5 stop bits go to the driver as asked; one that cannot do them
        // refuses the whole line state when the port opens (Windows' drivers with an
        // invalid parameter, Wine's with "not supported").
        const bool unusual = line.dataBits < 5 || line.stopBits == LineSettings::StopBits::OneAndHalf;
        if (unusual && lastErrno != EBUSY && (port.error() == QSerialPort::UnsupportedOperationError
                        || port.error() == QSerialPort::UnknownError)) {
            port.clearError();
            return Error::make(Error::Unsupported,
                               QCoreApplication::translate("Device", "Il driver della porta Com%1 rifiuta le impostazioni %2")
                                   .arg(number)
                                   .arg(line.toString()));
        }
        // The port is looked at again to say why in plain words: missing, held by
        // another program, or else.
        const int hint = PortSurvey::errnoFor(port.error(), lastErrno);
        Error e = port.error() == QSerialPort::OpenError
                      ? Error::make(Error::PortAlreadyOpen, QCoreApplication::translate("Device", "La porta Com%1 è già aperta").arg(number))
                      : PortSurvey::diagnoseOpenFailure(number, target.device, hint);
        port.clearError();
        return e;
    }
    port.setReadBufferSize(receiveBufferSize);
    if (Error e = applyNativeFlow(mode)) {
        close();
        return e;
    }
    // The board's serial module expects DTR raised.
    port.setDataTerminalReady(true);
    port.clearError();
    // A late answer to the previous command must never be read as the next one.
    port.clear(QSerialPort::Input);
    port.clearError();
    lineError = {};
    return {};
}

void SystemSerialPort::Private::close()
{
    if (!port.isOpen())
        return;
    CallScope scope(callDepth);
    // QSerialPort drops what it has not handed to the system yet, so push it out first;
    // bounded, so that a line held up by flow control cannot hang the panel.
    const QDeadlineTimer deadline(drainMs);
    while (port.bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!port.waitForBytesWritten(int(deadline.remainingTime())))
            break;
    }
    port.close();
    port.clearError();
}

Error SystemSerialPort::output(const QByteArray &bytes)
{
    if (!d->port.isOpen())
        return Error::make(Error::WriteFailed, QCoreApplication::translate("Device", "La porta non è aperta"));
    CallScope scope(d->callDepth);
    if (d->port.write(bytes) != bytes.size()) {
        Error e = d->failure(Error::WriteFailed, QCoreApplication::translate("Device", "Invio alla porta non riuscito"));
        d->port.clearError();
        return e;
    }
    // Hand the bytes to the system now rather than at the next event-loop pass.
    d->port.flush();
    if (d->port.error() != QSerialPort::NoError) {
        Error e = d->failure(Error::WriteFailed, QCoreApplication::translate("Device", "Invio alla porta non riuscito"));
        d->port.clearError();
        return e;
    }
    return {};
}

int SystemSerialPort::inBufferCount() const
{
    return int(d->port.bytesAvailable());
}

QByteArray SystemSerialPort::input()
{
    return d->port.isOpen() ? d->port.readAll() : QByteArray();
}

void SystemSerialPort::Private::onError(QSerialPort::SerialPortError error)
{
    // Raised straight from the failing system call, so the last error still tells what
    // it was.
    if (error != QSerialPort::NoError && callDepth > 0)
        lastErrno = lastSystemError();
    if (error == QSerialPort::NoError || callDepth > 0 || !port.isOpen())
        return;
    // The first error on an open port is taken as the line going away, said in plain
    // words rather than in the system's.
    const bool hangUp = error == QSerialPort::ReadError || error == QSerialPort::WriteError
                     || error == QSerialPort::ResourceError;
    const QString reason = hangUp ? QCoreApplication::translate("Device", "adattatore scollegato, collegamento Bluetooth perso "
                                                   "o l'altro capo ha chiuso la linea")
                                  : PortSurvey::categoryText(error);
    lineError = Error::make(Error::LineLost,
                            QCoreApplication::translate("Device", "La linea della porta Com%1 (%2) si è interrotta: %3")
                                .arg(number)
                                .arg(Error::excerptPath(port.portName()), reason));
    {
        CallScope scope(callDepth);
        port.close();
        port.clearError();
    }
}
