#include "ctl/switching.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"
#include "ctl/console.h"
#include "device/channel.h"
#include "device/exchange.h"
#include "device/portmap.h"
#include "device/qtclock.h"
#include "device/qteventpump.h"
#include "device/qtserialport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <limits>
#include <memory>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>

#include <atomic>
#include <qt_windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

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

// Runs the event loop for ms milliseconds, or less once stopped() holds, which the wake
// notifier (null when none could be made) announces; false when it was cut short.
template <typename Notifier, typename Stopped>
bool sleepUnless(int ms, Notifier *wake, Stopped stopped)
{
    if (stopped())
        return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (wake)
        QObject::connect(wake, &Notifier::activated, &loop, &QEventLoop::quit);
    timer.start(ms);
    if (!stopped())
        loop.exec();
    return !stopped();
}

#ifdef Q_OS_WIN

// A pulse's stops on Windows, caught for its whole length: Ctrl+C, Ctrl+Break, and the
// console going away (its window closed, the user logging off, the machine shutting
// down). They end the wait early, and the output is still switched off before the program
// exits. Each is told by the number POSIX or the C runtime gives its like, so that the
// exit status is 128 + that number: Ctrl+C 130 (SIGINT), Ctrl+Break 149 (SIGBREAK), the
// console closed 129 (SIGHUP, a terminal's hang-up).
constexpr int consoleClosed = 1;
// Windows ends the process itself about 5 s after a close; the handler waits no longer
// than this for the output to be switched off.
constexpr DWORD closeWaitMs = 10000;

std::atomic<int> g_caught{0};
// Created once and never closed: the system's handler thread may still be waiting on them
// while the program ends.
HANDLE g_wake = nullptr;  // set by a stop: wakes the wait
HANDLE g_done = nullptr;  // set once the output is off: lets a closing console go

BOOL WINAPI onConsoleEvent(DWORD event)
{
    int caught = 0;
    switch (event) {
    case CTRL_C_EVENT:
        caught = SIGINT;
        break;
    case CTRL_BREAK_EVENT:
        caught = SIGBREAK;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        caught = consoleClosed;
        break;
    default:
        return FALSE;
    }
    int none = 0;
    g_caught.compare_exchange_strong(none, caught);
    ::SetEvent(g_wake);
    // The process ends as soon as this returns from a close: not before the output is off.
    if (caught == consoleClosed)
        ::WaitForSingleObject(g_done, closeWaitMs);
    return TRUE;
}

class StopSignals
{
public:
    StopSignals()
    {
        if (!g_wake)
            g_wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!g_done)
            g_done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    }
    ~StopSignals()
    {
        ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
        if (g_done)
            ::SetEvent(g_done);
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    int caught() const { return g_caught.load(); }

    // What stopped the pulse, for its message.
    static QString named(int caught)
    {
        switch (caught) {
        case SIGINT:
            return QStringLiteral("da Ctrl+C");
        case SIGBREAK:
            return QStringLiteral("da Ctrl+Interr");
        default:
            return QStringLiteral("dalla chiusura della console");
        }
    }

    // Sleeps ms milliseconds in the event loop, or less when a stop comes; false then.
    bool sleep(int ms)
    {
        std::unique_ptr<QWinEventNotifier> woken;
        if (g_wake)
            woken = std::make_unique<QWinEventNotifier>(g_wake);
        return sleepUnless(ms, woken.get(), [this] { return caught() != 0; });
    }
};

#else

// A pulse's stop signals, caught for its whole length: they end the wait early, and the
// output is still switched off before the program exits.
volatile std::sig_atomic_t g_caught = 0;
int g_wake[2] = {-1, -1};

extern "C" void onStopSignal(int signal)
{
    if (g_caught == 0)
        g_caught = signal;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
}

class StopSignals
{
public:
    static constexpr int caughtSignals[] = {SIGINT, SIGTERM, SIGHUP};

    StopSignals()
    {
        if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
            g_wake[0] = g_wake[1] = -1;
        struct sigaction action {};
        action.sa_handler = onStopSignal;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int i = 0; i < int(std::size(caughtSignals)); ++i)
            ::sigaction(caughtSignals[i], &action, &m_previous[i]);
    }
    ~StopSignals()
    {
        for (int i = 0; i < int(std::size(caughtSignals)); ++i)
            ::sigaction(caughtSignals[i], &m_previous[i], nullptr);
        for (int &fd : g_wake) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    int caught() const { return g_caught; }

    // What stopped the pulse, for its message.
    static QString named(int signal) { return QStringLiteral("dal segnale %1").arg(signal); }

    // Sleeps ms milliseconds in the event loop, or less when a stop signal comes; false then.
    bool sleep(int ms)
    {
        std::unique_ptr<QSocketNotifier> woken;
        if (g_wake[0] >= 0)
            woken = std::make_unique<QSocketNotifier>(g_wake[0], QSocketNotifier::Read);
        return sleepUnless(ms, woken.get(), [this] { return caught() != 0; });
    }

private:
    struct sigaction m_previous[std::size(caughtSignals)] {};
};

#endif // Q_OS_WIN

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
    // the middle of its own exchange) is waited for by the exchange; its lock keeps the two
    // programs' bytes apart on the line.
    ExchangeResult exchange(const QByteArray &cmd)
    {
        ConsoleView view;
        ConsoleBoxes boxes(name());
        const ExchangeResult result = Exchange(m_port, view, m_clock, m_pump, boxes).run(cmd);
        if (result.outcome == ExchangeResult::NotOpened) {
            Console::error(busy(result.error) ? QStringLiteral("%1 (riprovato per %2 s)")
                                                    .arg(view.detail(), QString::number(Exchange::busyLimit))
                                              : view.detail());
        }
        // A dropped answer is not printed: the note says why the state came late or not at
        // all.
        if (result.lateAnswers == 1) {
            Console::error(QStringLiteral("%1: scartata la risposta %2, arrivata in ritardo da un comando precedente")
                               .arg(name(), Console::quoted(result.lateAnswer)));
        } else if (result.lateAnswers > 1) {
            Console::error(QStringLiteral("%1: scartate %2 risposte arrivate in ritardo da comandi precedenti "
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
