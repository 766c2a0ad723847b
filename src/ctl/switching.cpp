#include "ctl/switching.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"
#include "ctl/console.h"
#include "ctl/report.h"
#include "ctl/stopsignals.h"
#include "device/boardstate.h"
#include "device/channel.h"
#include "device/safety.h"
#include "device/exchange.h"
#include "device/outputnames.h"
#include "device/portmap.h"
#include "device/serialport.h"

#include <limits>

#include <QCoreApplication>

namespace Ctl {

namespace {

// Switching off after a pulse is tried this often before giving up: the board takes the
// same command again without harm, and an output left on is what must not happen.
constexpr int offAttempts = 3;
constexpr int offPauseMs = 200;

// What a switching ends with: its exit status, and the board's last report where it gave
// one.
struct Outcome
{
    int status = NotOpened;
    std::optional<qint16> value;
};

// The port as the panel would have it: its saved number, settings and flow control, in
// the same store and through the same port map, unless the options say otherwise.
class Line
{
public:
    // The device is looked up once, when the number is known: every exchange of the run
    // opens the same one, and the store is not read again for each message.
    Line(const Program::Services &services, Console::Terminal &terminal)
        : m_services(services),
          m_terminal(terminal),
          m_port(services.makePort([this](qint16) { return m_target; }))
    {
    }

    // Exit status on failure, after its message; nothing when the port is set up.
    std::optional<int> setUp(const Args &args, const SettingsStore &store)
    {
        // A settings file left unread as a whole gives nothing, as at the panel's start-up;
        // the options still count.
        if (const Error e = store.unreadable(AppInfo::title))
            m_terminal.error(e.description);
        const auto saved = [&store](const QString &key) {
            return store.get(AppInfo::title, AppInfo::propertiesSection, key, QString());
        };
        const auto number = chosenPort(args, store, m_terminal);
        if (!number)
            return NotOpened;
        if (const Error e = m_port->setCommPort(*number)) {
            m_terminal.error(e.description);
            return NotOpened;
        }
        m_target = args.device.isNull() ? portTarget(store, m_port->commPort()) : PortTarget{args.device, {}, {}};
        m_named = true;

        const QString settings = args.settings ? *args.settings : saved(AppInfo::settingsKey);
        if (!settings.isEmpty()) {
            if (const Error e = m_port->setSettings(settings)) {
                m_terminal.error(e.description);
                return args.settings ? UsageError : NotOpened;
            }
        }

        if (const QString text = saved(AppInfo::handshakingKey); !text.isEmpty()) {
            bool whole = false;
            const int mode = text.trimmed().toInt(&whole);
            const Error e = whole ? m_port->setHandshaking(mode)
                                  : Error::make(Error::BadHandshaking,
                                                QCoreApplication::translate("Ctl", "Controllo di flusso salvato non valido: \"%1\"")
                                                    .arg(Error::excerpt(text)));
            if (e) {
                m_terminal.error(e.description);
                return NotOpened;
            }
        }
        return std::nullopt;
    }

    // Lets go of a line held through exchange().
    void close()
    {
        if (m_port->portOpen()) {
            [[maybe_unused]] const Error closed = m_port->setPortOpen(false);
        }
    }

    qint16 commPort() const { return m_port->commPort(); }
    QString device() const { return m_target.device; }
    // For --json: the port and its device, once the run got as far as choosing them.
    std::optional<QString> portName() const
    {
        return m_named ? std::optional(QStringLiteral("Com%1").arg(m_port->commPort())) : std::nullopt;
    }
    std::optional<QString> deviceName() const
    {
        return m_named ? std::optional(Error::excerptPath(m_target.device)) : std::nullopt;
    }
    QString name() const
    {
        return QStringLiteral("Com%1 (%2)").arg(m_port->commPort()).arg(Error::excerptPath(device()));
    }

    // One exchange, as a click makes it. A port that another program holds (the panel in
    // the middle of its own exchange) is waited for by the exchange; its lock keeps the two
    // programs' bytes apart on the line.
    // hold: the line stays open for the next exchange, until close().
    ExchangeResult exchange(const QByteArray &cmd, const Args &args, bool hold = false)
    {
        ConsoleView view;
        ConsoleBoxes boxes(m_terminal, name());
        Exchange exchange(*m_port, view, *m_services.clock, *m_services.pump, boxes);
        exchange.setBoardStates(m_services.states.get());
        exchange.setHoldLine(hold);
        exchange.setSafety(Safety::read(*m_services.store));
        if (args.timeoutMs)
            exchange.setTimeLimit(*args.timeoutMs / 1000.0);
        const ExchangeResult result = exchange.run(cmd);
        if (result.outcome == ExchangeResult::NotOpened) {
            m_terminal.error(busy(result.error) ? QCoreApplication::translate("Ctl", "%1 (riprovato per %2 s)")
                                                    .arg(view.detail(), QString::number(Exchange::busyLimit))
                                              : view.detail());
        }
        // A dropped answer is not printed: the note says why the state came late or not at
        // all.
        if (result.lateAnswers == 1) {
            m_terminal.error(QCoreApplication::translate("Ctl", "%1: scartata la risposta %2, arrivata in ritardo da un comando precedente")
                               .arg(name(), Console::quoted(result.lateAnswer)));
        } else if (result.lateAnswers > 1) {
            m_terminal.error(QCoreApplication::translate("Ctl", "%1: scartate %2 risposte arrivate in ritardo da comandi precedenti "
                                          "(l'ultima: %3)")
                               .arg(name(), QString::number(result.lateAnswers),
                                    Console::quoted(result.lateAnswer)));
        }
        return result;
    }

    // The exit status of an exchange's outcome; the message for it is printed here or
    // was printed by the exchange's warning.
    int statusOf(const ExchangeResult &result) const
    {
        // The interlock's switch-off answered but the line went before the command: the
        // refusal was printed as the exchange's warning.
        if (result.outcome == ExchangeResult::Answered && !result.interlockRefusal.isEmpty())
            return LineFailed;
        switch (result.outcome) {
        case ExchangeResult::Answered:
            return Answered;
        case ExchangeResult::NoAnswer:
            return NoAnswer;
        case ExchangeResult::NoStatusValue:
            m_terminal.error(QCoreApplication::translate("Ctl", "%1: la risposta %2 non contiene un valore di stato "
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

    const Program::Services &m_services;
    Console::Terminal &m_terminal;
    PortTarget m_target;
    bool m_named = false;  // the number and the device are known
    std::shared_ptr<SerialPort> m_port;
};

// Each step in the order given, on one open of the line; the first that fails ends the
// run, and the rest are not sent.
Outcome switchSteps(Line &line, const Args &args)
{
    const QList<Args::Step> steps = args.steps.isEmpty() ? QList<Args::Step>{{args.channel, args.on}} : args.steps;
    Outcome outcome;
    for (const Args::Step &step : steps) {
        const ExchangeResult result = line.exchange(Channel::command(step.channel - 1, step.on), args, true);
        outcome.status = line.statusOf(result);
        if (outcome.status != Answered) {
            // The states the board reported to the steps before stand for none of them now.
            outcome.value.reset();
            break;
        }
        outcome.value = result.value;
    }
    line.close();
    return outcome;
}

Outcome pulse(Line &line, const Args &args, const Program::Services &services, Console::Terminal &terminal)
{
    const std::unique_ptr<PulseStops> stops = services.makeStops();
    const ExchangeResult on = line.exchange(Channel::command(args.channel - 1, true), args);
    if (on.outcome == ExchangeResult::NotOpened || on.outcome == ExchangeResult::AlreadyOpen)
        return {line.statusOf(on), std::nullopt};  // nothing was sent
    const int onStatus = line.statusOf(on);
    // Without an answer the command may still have reached the board: switch off anyway.
    if (onStatus == Answered) {
        // No longer than the output's MaxOn, as morvaned would allow it.
        int ms = args.pulseMs;
        if (const auto max = Safety::read(*services.store).maxOnMs[size_t(args.channel - 1)]; max && *max < ms) {
            ms = *max;
            terminal.error(QCoreApplication::translate("Ctl", "impulso accorciato a %1: MaxOn%2").arg(Safety::secondsText(ms)).arg(args.channel));
        }
        stops->sleep(ms);
    }

    ExchangeResult off;
    int offStatus = NotOpened;
    for (int attempt = 0; attempt < offAttempts; ++attempt) {
        if (attempt > 0)
            services.pause(offPauseMs);
        off = line.exchange(Channel::command(args.channel - 1, false), args);
        offStatus = line.statusOf(off);
        if (offStatus == Answered)
            break;
    }
    if (offStatus != Answered) {
        terminal.error(QCoreApplication::translate("Ctl", "%1: l'uscita %2 potrebbe essere rimasta accesa")
                           .arg(line.name())
                           .arg(args.channel));
        return {offStatus, std::nullopt};
    }
    if (onStatus != Answered)
        return {onStatus, off.value};
    if (const int signal = stops->caught()) {
        terminal.error(QCoreApplication::translate("Ctl", "pulse interrotto %1: uscita %2 spenta")
                           .arg(StopSignals::named(signal))
                           .arg(args.channel));
        return {SignalBase + signal, off.value};
    }
    return {Answered, off.value};
}

// The states the board reported last, as the line or, with --json, the object; with --json
// a failure prints its own object instead, with the last message and the states if any.
void report(const Line &line, const Args &args, const Outcome &outcome, const SettingsStore &store,
            Console::Terminal &terminal)
{
    if (args.quiet)
        return;
    if (args.json && outcome.status != Answered) {
        terminal.out(Console::failureObject(outcome.status, terminal.lastError(), line.portName(),
                                            line.deviceName(),
                                            outcome.value ? stateFields(*outcome.value) : QString()));
    } else if (outcome.value) {
        const auto names = OutputNames::names(store, line.commPort());
        if (args.json) {
            terminal.out(QLatin1Char('{') + stateFields(*outcome.value) + nameField(names) + QStringLiteral("}\n"));
        } else {
            terminal.out(statesText(*outcome.value, false) + nameComments(names));
        }
    }
}

} // namespace

std::optional<qint16> chosenPort(const Args &args, const SettingsStore &store, Console::Terminal &terminal)
{
    if (args.port)
        return qint16(*args.port);
    const QString text = store.get(AppInfo::title, AppInfo::propertiesSection, AppInfo::commPortKey, QString());
    if (text.isEmpty())
        return qint16(1);
    bool whole = false;
    const int number = text.trimmed().toInt(&whole);
    if (!whole || number < std::numeric_limits<qint16>::min() || number > std::numeric_limits<qint16>::max()) {
        terminal.error(QCoreApplication::translate("Ctl", "Numero di porta salvato non valido: \"%1\"").arg(Error::excerpt(text)));
        return std::nullopt;
    }
    return qint16(number);
}

int runSwitching(const Args &args, const Program::Services &services, Console::Terminal &terminal)
{
    Line line(services, terminal);
    Outcome outcome;
    if (const auto failed = line.setUp(args, *services.store))
        outcome.status = *failed;
    else
        outcome = args.command == Args::Pulse ? pulse(line, args, services, terminal) : switchSteps(line, args);
    report(line, args, outcome, *services.store, terminal);
    return outcome.status;
}

} // namespace Ctl
