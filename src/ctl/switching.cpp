#include "ctl/switching.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"
#include "ctl/console.h"
#include "ctl/stopsignals.h"
#include "device/channel.h"
#include "device/exchange.h"
#include "device/portmap.h"
#include "device/qtclock.h"
#include "device/qteventpump.h"
#include "device/qtserialport.h"

#include <QElapsedTimer>
#include <QThread>

#include <limits>

namespace Ctl {

namespace {

// The panel holds the port for one exchange, at most about 1.5 s (a second and a half of
// waiting, then closing); a little more than that covers it.
constexpr int busyRetryMs = 2000;
constexpr int busyPauseMs = 25;
// Switching off after a pulse is tried this often before giving up: the board takes the
// same command again without harm, and an output left on is what must not happen.
constexpr int offAttempts = 3;
constexpr int offPauseMs = 200;

QString states(qint16 value, bool json)
{
    const auto lamps = Channel::lampStates(value);
    QString text = json ? QStringLiteral("{\"status\":%1").arg(value) : QString();
    for (int i = 0; i < Channel::count; ++i) {
        if (json)
            text += QStringLiteral(",\"LED%1\":%2").arg(i + 1).arg(lamps[i] ? 1 : 0);
        else
            text += QStringLiteral("%1LED%2=%3").arg(i ? QStringLiteral(" ") : QString()).arg(i + 1).arg(lamps[i] ? 1 : 0);
    }
    return text + (json ? QStringLiteral("}\n") : QStringLiteral("\n"));
}

// The port as the panel would have it: its saved number, settings and flow control, in
// the same store and through the same port map, unless the options say otherwise.
class Line
{
public:
    // The device is looked up once, when the number is known: every exchange of the run
    // opens the same one, and the store is not read again for each message.
    Line() : m_port([this](qint16) { return m_device; }) {}

    // Exit status on failure, after its message; nothing when the port is set up.
    std::optional<int> setUp(const Args &args, const SettingsStore &store)
    {
        // A settings file left unread as a whole gives nothing, as at the panel's start-up;
        // the options still count.
        if (const Error e = store.unreadable(AppInfo::title))
            Console::error(e.description);
        const auto saved = [&store](const QString &key) {
            return store.get(AppInfo::title, AppInfo::propertiesSection, key, QString());
        };
        int number = 1;
        if (args.port) {
            number = *args.port;
        } else if (const QString text = saved(AppInfo::commPortKey); !text.isEmpty()) {
            bool whole = false;
            number = text.trimmed().toInt(&whole);
            if (!whole || number < std::numeric_limits<qint16>::min()
                || number > std::numeric_limits<qint16>::max()) {
                Console::error(QStringLiteral("Numero di porta salvato non valido: \"%1\"")
                                   .arg(Error::excerpt(text)));
                return NotOpened;
            }
        }
        if (const Error e = m_port.setCommPort(qint16(number))) {
            Console::error(e.description);
            return NotOpened;
        }
        m_device = args.device.isNull() ? deviceForPort(store, m_port.commPort()) : args.device;

        const QString settings = args.settings ? *args.settings : saved(AppInfo::settingsKey);
        if (!settings.isEmpty()) {
            if (const Error e = m_port.setSettings(settings)) {
                Console::error(e.description);
                return args.settings ? UsageError : NotOpened;
            }
        }

        if (const QString text = saved(AppInfo::handshakingKey); !text.isEmpty()) {
            bool whole = false;
            const int mode = text.trimmed().toInt(&whole);
            const Error e = whole ? m_port.setHandshaking(mode)
                                  : Error::make(Error::BadHandshaking,
                                                QStringLiteral("Controllo di flusso salvato non valido: \"%1\"")
                                                    .arg(Error::excerpt(text)));
            if (e) {
                Console::error(e.description);
                return NotOpened;
            }
        }
        return std::nullopt;
    }

    QString device() const { return m_device; }
    QString name() const
    {
        return QStringLiteral("Com%1 (%2)").arg(m_port.commPort()).arg(Error::excerptPath(device()));
    }

    // One exchange, as a click makes it. A port that another program holds (the panel in
    // the middle of its own exchange) is tried again for a while; its lock keeps the two
    // programs' bytes apart on the line.
    ExchangeResult exchange(const QByteArray &cmd)
    {
        ConsoleView view;
        ConsoleBoxes boxes(name());
        QElapsedTimer since;
        since.start();
        for (;;) {
            const ExchangeResult result = Exchange(m_port, view, m_clock, m_pump, boxes).run(cmd);
            if (result.outcome != ExchangeResult::NotOpened)
                return result;
            const bool held = busy(result.error);
            if (!held || since.elapsed() >= busyRetryMs) {
                Console::error(held ? QStringLiteral("%1 (riprovato per %2 s)")
                                          .arg(view.detail())
                                          .arg(busyRetryMs / 1000)
                                    : view.detail());
                return result;
            }
            QThread::msleep(busyPauseMs);
        }
    }

    // The exit status of an exchange's outcome; the message for it is printed here or
    // was printed by the exchange's warning.
    int statusOf(const ExchangeResult &result) const
    {
        switch (result.outcome) {
        case ExchangeResult::Answered:
            return Answered;
        case ExchangeResult::NoAnswer:
            return NoAnswer;
        case ExchangeResult::NoStatusValue:
            Console::error(QStringLiteral("%1: la risposta %2 non contiene un valore di stato "
                                          "(da -32768 a 32767)")
                               .arg(name(), Console::quoted(result.reply)));
            return NoStatusValue;
        case ExchangeResult::LineFailed:
        case ExchangeResult::Abandoned:
            return LineFailed;
        case ExchangeResult::NotOpened:
        case ExchangeResult::AlreadyOpen:
            break;
        }
        return NotOpened;
    }

private:
    // Held by another program, as the port survey tells from the lock files and from a
    // refusal of a device this user may open.
    static bool busy(const Error &error) { return error.code == Error::DeviceBusy; }

    QString m_device;
    QtSerialPort m_port;
    QtClock m_clock;
    QtEventPump m_pump;
};

int switchOnce(Line &line, const Args &args)
{
    const ExchangeResult result = line.exchange(Channel::command(args.channel - 1, args.on));
    const int status = line.statusOf(result);
    if (status == Answered)
        Console::out(states(result.value, args.json));
    return status;
}

int pulse(Line &line, const Args &args)
{
    StopSignals stops;
    const ExchangeResult on = line.exchange(Channel::command(args.channel - 1, true));
    if (on.outcome == ExchangeResult::NotOpened || on.outcome == ExchangeResult::AlreadyOpen)
        return line.statusOf(on);  // nothing was sent
    const int onStatus = line.statusOf(on);
    // Without an answer the command may still have reached the board: switch off anyway.
    if (onStatus == Answered)
        stops.sleep(args.pulseMs);

    ExchangeResult off;
    int offStatus = NotOpened;
    for (int attempt = 0; attempt < offAttempts; ++attempt) {
        if (attempt > 0)
            QThread::msleep(offPauseMs);
        off = line.exchange(Channel::command(args.channel - 1, false));
        offStatus = line.statusOf(off);
        if (offStatus == Answered)
            break;
    }
    if (offStatus != Answered) {
        Console::error(QStringLiteral("%1: l'uscita %2 potrebbe essere rimasta accesa")
                           .arg(line.name())
                           .arg(args.channel));
        return offStatus;
    }
    Console::out(states(off.value, args.json));
    if (onStatus != Answered)
        return onStatus;
    if (const int signal = stops.caught()) {
        Console::error(QStringLiteral("pulse interrotto %1: uscita %2 spenta")
                           .arg(StopSignals::named(signal))
                           .arg(args.channel));
        return SignalBase + signal;
    }
    return Answered;
}

} // namespace

int runSwitching(const Args &args, const SettingsStore &store)
{
    Line line;
    if (const auto failed = line.setUp(args, store))
        return *failed;
    return args.command == Args::Pulse ? pulse(line, args) : switchOnce(line, args);
}

} // namespace Ctl
