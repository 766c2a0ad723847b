// Prints the panel's figures, each beside a bare program doing the same, run by run in turn:
//  (a) the board's answer written on the pty -> the lamp painted, as the X server sees the
//      window's pixels change (DAMAGE), beside a bare Qt window that reads the pty and
//      paints a widget on read; and the answer -> the reply read, inside each program
//  (b) CPU used during a wait that gets no answer, as a share of the wait
//  (c) start to the window first drawn on the screen, and resident memory then, beside a
//      bare Qt main window with a menu bar and a status bar, linked with Qt Serial Port
//  (d) one `morvane-ctl 1 on`, process start to exit, and peak memory, beside a bare C
//      program and a bare QCoreApplication with QSerialPort doing the same exchange
// Run as: morvane-bench [exchanges [answer delay ms]]   (the child mode --child panel
// DEVICE is its own)
// (a) and (c) need an X server with DAMAGE: scripts/run-bench.sh starts Xvfb when there
// is no display.

#include "bench/screenwatch.h"

#include "app/application.h"
#include "app/lamp.h"
#include "app/mainwindow.h"
#include "device/portmap.h"
#include "device/systemserialport.h"
#include "support/testapp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The simulator as a child: its device path, and the times it reports for its answers.
class Board
{
public:
    explicit Board(const QStringList &args)
    {
        m_process.start(QStringLiteral(MORVANE_BOARD_SIM),
                        QStringList{QStringLiteral("--timestamps"), QStringLiteral("--stdin-control")} + args);
        QString first = line(10000);
        if (!first.startsWith(u'/'))
            qFatal("board simulator did not start: %s", qPrintable(first));
        device = first;
    }
    ~Board()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    // Drops what the simulator reported, so that its output pipe never fills while nobody
    // reads the times.
    void discard() { m_process.readAll(); }
    // The next "tx" time, in monotonic nanoseconds.
    qint64 nextAnswer()
    {
        for (;;) {
            const QString l = line(5000);
            if (l.isEmpty())
                qFatal("board simulator reported no answer");
            if (l.startsWith(QLatin1String("tx ")))
                return l.mid(3).toLongLong();
        }
    }
    QString device;

private:
    QString line(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine() && t.elapsed() < timeoutMs)
            m_process.waitForReadyRead(50);
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    QProcess m_process;
};

// The port as the panel uses it, noting when each reply was read: the lamps are set
// from it in the same call.
class TimedPort final : public SerialPort
{
public:
    explicit TimedPort(const SettingsStore &store)
        : m_port([&store](qint16 number) { return portTarget(store, number); })
    {
    }
    qint64 lastInput = 0;

    qint16 commPort() const override { return m_port.commPort(); }
    Error setCommPort(qint16 n) override { return m_port.setCommPort(n); }
    QString settings() const override { return m_port.settings(); }
    Error setSettings(const QString &s) override { return m_port.setSettings(s); }
    int handshaking() const override { return m_port.handshaking(); }
    Error setHandshaking(int m) override { return m_port.setHandshaking(m); }
    bool portOpen() const override { return m_port.portOpen(); }
    Error setPortOpen(bool o) override { return m_port.setPortOpen(o); }
    Error output(const QByteArray &b) override { return m_port.output(b); }
    int inBufferCount() const override { return m_port.inBufferCount(); }
    QByteArray input() override
    {
        QByteArray reply = m_port.input();
        lastInput = monotonicNs();
        return reply;
    }
    Error lineError() const override { return m_port.lineError(); }

private:
    SystemSerialPort m_port;
};

struct Percentiles
{
    double median;
    double p90;
    double p99;
};

Percentiles percentiles(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const auto at = [&v](double share) { return v[std::min(v.size() - 1, size_t(double(v.size()) * share))]; };
    return {v[v.size() / 2], at(0.90), at(0.99)};
}

// The program over the real line, its port timed.
struct PanelRig : LineApp
{
    explicit PanelRig(const QString &device)
        : LineApp(-1, [](const SettingsStore &store) -> SerialPort * { return new TimedPort(store); })
    {
        mapDevice(device);
        build();
        window()->show();
    }
    TimedPort *port() const { return static_cast<TimedPort *>(window()->seriale()); }
    void click(int channel, bool on) const
    {
        button(QStringLiteral("Command%1_%2").arg(on ? 1 : 2).arg(channel))->click();
    }
};

// A program started on pipes: lines to its stdin, lines from its stdout; stderr is ours.
class Child
{
public:
    Child(const QByteArray &program, const QList<QByteArray> &args)
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            qFatal("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char *> argv{const_cast<char *>(program.constData())};
        for (const QByteArray &arg : args)
            argv.push_back(const_cast<char *>(arg.constData()));
        argv.push_back(nullptr);
        started = monotonicNs();
        if (::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ) != 0)
            qFatal("could not start %s", program.constData());
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~Child()
    {
        ::close(m_in);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        ::close(m_out);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    void send(const char *line) const
    {
        if (::write(m_in, line, strlen(line)) < 0)
            qFatal("child %d gone", int(pid));
    }
    // The next line, without its end; fatal after timeoutMs.
    QByteArray line(int timeoutMs)
    {
        const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1000000;
        for (qsizetype end; (end = m_buffer.indexOf('\n')) < 0;) {
            pollfd p{m_out, POLLIN, 0};
            const qint64 left = (deadline - monotonicNs()) / 1000000;
            char chunk[256];
            ssize_t n = 0;
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0 || (n = ::read(m_out, chunk, sizeof chunk)) <= 0)
                qFatal("child %d said nothing", int(pid));
            m_buffer.append(chunk, n);
        }
        const qsizetype end = m_buffer.indexOf('\n');
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        return line;
    }
    // VmRSS and VmHWM of the process now, in MB.
    std::pair<double, double> residentMb() const
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        double rss = 0;
        double hwm = 0;
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &l : status.readAll().split('\n')) {
                if (l.startsWith("VmRSS:"))
                    rss = l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
                if (l.startsWith("VmHWM:"))
                    hwm = l.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
            }
        }
        return {rss, hwm};
    }

    pid_t pid = -1;
    qint64 started = 0;  // monotonic ns just before the spawn

private:
    int m_in = -1;
    int m_out = -1;
    QByteArray m_buffer;
};

// A pseudo-terminal that the benchmark plays the board on. Its own descriptor on the
// terminal's side keeps the line up while the panel has the port closed between
// exchanges, so that the master never reads a hang-up.
class Pty
{
public:
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            qFatal("no pseudo-terminal");
        device = QByteArray(::ptsname(master));
        m_held = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios raw{};
        ::tcgetattr(m_held, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_held, TCSANOW, &raw);
    }
    ~Pty()
    {
        ::close(m_held);
        ::close(master);
    }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    // The command sent, three bytes; fatal after timeoutMs.
    QByteArray command(int timeoutMs) const
    {
        const qint64 deadline = monotonicNs() + qint64(timeoutMs) * 1000000;
        QByteArray got;
        while (got.size() < 3) {
            pollfd p{master, POLLIN, 0};
            const qint64 left = (deadline - monotonicNs()) / 1000000;
            char chunk[16];
            ssize_t n = 0;
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0 || (n = ::read(master, chunk, sizeof chunk)) <= 0)
                qFatal("no command on %s", device.constData());
            got.append(chunk, n);
        }
        return got;
    }

    int master = -1;
    QByteArray device;

private:
    int m_held = -1;
};

// One program's window with a lamp on a pty of its own.
struct PaintRig
{
    PaintRig(const QByteArray &program, const QList<QByteArray> &args, const char *name)
        : child(program, args + QList<QByteArray>{pty.device}), name(name)
    {
        const QList<QByteArray> f = child.line(20000).split(' ');
        if (f.size() != 8 || f[0] != "ready")
            qFatal("%s did not start", name);
        window = f[1].toUInt();
        x = f[2].toInt();
        y = f[3].toInt();
        frame = QRect(QPoint(f[4].toInt(), f[5].toInt()), QPoint(f[6].toInt(), f[7].toInt()));
    }
    Pty pty;
    Child child;
    const char *name;
    quint32 window = 0;
    int x = 0;
    int y = 0;
    QRect frame;
    bool on = false;
    std::vector<double> painted;  // ms from the answer written to the lamp's new pixels
    std::vector<double> read;     // ms from the answer written to the program's read
};

constexpr quint32 onRgb = 0xFF0000;
constexpr quint32 offRgb = 0x800000;

void sleepMs(int ms)
{
    const timespec t{0, long(ms) * 1000000};
    ::nanosleep(&t, nullptr);
}

// How long after the command the board's answer is written: 5 ms by default, what three
// bytes out and two back take at 9600 bit/s, about a millisecond a byte.
int answerDelayMs = 5;

// One click and its answer: the command read from the pty, the answer written a little
// later (as a real line takes a few milliseconds to carry both), and the lamp watched on
// the screen until it shows the answer's colour.
void paintOnce(PaintRig &rig, ScreenWatch &screen)
{
    rig.on = !rig.on;
    const quint32 before = rig.on ? offRgb : onRgb;
    const quint32 after = rig.on ? onRgb : offRgb;
    screen.drain();
    rig.child.send("c\n");
    const QByteArray cmd = rig.pty.command(3000);
    if (cmd != (rig.on ? "L11" : "L10"))
        qFatal("%s sent %s", rig.name, cmd.constData());
    sleepMs(answerDelayMs);
    screen.drain();
    if (screen.pixel(rig.window, rig.x, rig.y) != before)
        qFatal("%s's lamp shows %06x before the answer", rig.name, screen.pixel(rig.window, rig.x, rig.y));
    const char *answer = rig.on ? "1\r\n" : "0\r\n";
    const qint64 written = monotonicNs();
    if (::write(rig.pty.master, answer, 3) != 3)
        qFatal("answer not written");
    const qint64 painted = screen.waitForPixel(rig.window, rig.x, rig.y, after, 3000);
    if (painted == 0)
        qFatal("%s's lamp never showed %06x", rig.name, after);
    const QList<QByteArray> done = rig.child.line(3000).split(' ');
    if (done.size() != 2 || done[0] != "done")
        qFatal("%s did not finish its exchange", rig.name);
    rig.painted.push_back((painted - written) / 1e6);
    rig.read.push_back((done[1].toLongLong() - written) / 1e6);
    // The window's own work after the exchange (buttons, status texts) settles.
    sleepMs(5);
}

struct PaintFigures
{
    Percentiles panelPainted, barePainted, panelRead, bareRead;
};

PaintFigures paintLatency(ScreenWatch &screen, int exchanges)
{
    PaintRig panel(QCoreApplication::applicationFilePath().toLocal8Bit(), {"--child", "panel"}, "panel");
    PaintRig bare(QByteArrayLiteral(MORVANE_BENCH_BARE_PANEL), {"paint"}, "bare window");
    if (panel.frame.intersects(bare.frame))
        qFatal("the two windows overlap: the screen is too small");
    screen.watch(panel.window);
    screen.watch(bare.window);
    // Each program run by run in turn, alternating which goes first.
    for (int i = 0; i < exchanges; ++i) {
        PaintRig &first = i % 2 ? bare : panel;
        PaintRig &second = i % 2 ? panel : bare;
        paintOnce(first, screen);
        paintOnce(second, screen);
    }
    return {percentiles(panel.painted), percentiles(bare.painted), percentiles(panel.read), percentiles(bare.read)};
}

double silentWaitCpuShare(int waits)
{
    Board board({QStringLiteral("--silent")});
    PanelRig rig(board.device);
    double cpu = 0;
    double wall = 0;
    for (int i = 0; i < waits; ++i) {
        const double c0 = cpuSeconds();
        QElapsedTimer t;
        t.start();
        rig.click(0, true);
        wall += t.nsecsElapsed() / 1e9;
        cpu += cpuSeconds() - c0;
    }
    if (rig.boxes.shown.size() != waits)
        qFatal("expected a no-answer warning per wait");
    return cpu / wall;
}

struct Startup
{
    double ms;
    double peakMb;
};

struct StartFigures
{
    Percentiles panelMs, bareMs, panelRss, bareRss, panelHwm, bareHwm;
};

// From the spawn to the program's first window drawn on the screen, and its resident
// memory at that moment, of the panel and the bare main window run by run in turn.
StartFigures startupLatency(ScreenWatch &screen, int runs)
{
    std::vector<double> ms[2], rss[2], hwm[2];
    const QByteArray programs[2] = {QByteArrayLiteral(MORVANE_PROGRAM), QByteArrayLiteral(MORVANE_BENCH_BARE_PANEL)};
    const QList<QByteArray> args[2] = {{}, {"start"}};
    screen.watchNewWindows();
    for (int i = 0; i < runs; ++i) {
        for (int k : {i % 2, 1 - i % 2}) {
            Child child(programs[k], args[k]);
            const qint64 drawn = screen.waitForFirstDrawing(child.pid, 20000);
            if (drawn == 0)
                qFatal("%s drew no window", programs[k].constData());
            ms[k].push_back((drawn - child.started) / 1e6);
            const auto [r, h] = child.residentMb();
            rss[k].push_back(r);
            hwm[k].push_back(h);
        }
        screen.forgetNewWindows();
    }
    return {percentiles(ms[0]), percentiles(ms[1]), percentiles(rss[0]), percentiles(rss[1]),
            percentiles(hwm[0]), percentiles(hwm[1])};
}

// One program run from start to exit, through the bare helper's "spawn" so that the peak
// memory is the program's own; the median of runs.
Startup spawnedOf(const QStringList &program, int runs, Board &board)
{
    std::vector<double> times;
    std::vector<double> peaks;
    for (int i = 0; i < runs; ++i) {
        QProcess spawner;
        spawner.start(QStringLiteral(MORVANE_BENCH_BARE), QStringList(QStringLiteral("spawn")) + program);
        if (!spawner.waitForFinished(20000))
            qFatal("%s did not finish", qPrintable(program.join(u' ')));
        const QList<QByteArray> fields = spawner.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 3 || fields[2] != "0")
            qFatal("%s failed: %s", qPrintable(program.join(u' ')), spawner.readAllStandardError().constData());
        times.push_back(fields[0].toDouble() / 1e6);
        peaks.push_back(fields[1].toDouble() / 1024.0);
        board.discard();
    }
    return {percentiles(times).median, percentiles(peaks).median};
}

struct CtlFigures
{
    Startup ctl;
    Startup bareQt;
    Startup bareC;
};

CtlFigures ctlSwitching(int runs)
{
    Board board({});
    // The command as a user types it: Com1 through the port map to the simulator.
    {
        QSettings settings(QStringLiteral("Morvane"), QStringLiteral("Morvane"));
        settings.setValue(QStringLiteral("Ports/COM1"), board.device);
    }
    CtlFigures f;
    f.ctl = spawnedOf({QStringLiteral(MORVANE_CTL), QStringLiteral("1"), QStringLiteral("on")}, runs, board);
    f.bareQt = spawnedOf({QStringLiteral(MORVANE_BENCH_BARE_QT), board.device}, runs, board);
    f.bareC = spawnedOf({QStringLiteral(MORVANE_BENCH_BARE), QStringLiteral("switch"), board.device}, runs, board);
    return f;
}

// Child mode: the program over the pty given, its window shown; each line on stdin
// clicks ON, then OFF, of LED 1, and "done <read ns>" follows each exchange. Says
// "ready <window> <x> <y> <left> <top> <right> <bottom>" (the lamp's centre in the
// window, the frame on the screen) once the window is on the screen.
int panelChild(int argc, char **argv, const char *device)
{
    QApplication qtApp(argc, argv);
    PanelRig rig(QString::fromLocal8Bit(device));
    QWidget *window = rig.window();
    const Lamp *lamp = rig.find<Lamp>(QStringLiteral("Shape1_0"));
    QTimer ready;
    QObject::connect(&ready, &QTimer::timeout, &qtApp, [&] {
        if (!window->windowHandle() || !window->windowHandle()->isExposed())
            return;
        ready.stop();
        const QPoint centre = lamp->mapTo(window, lamp->rect().center());
        const QRect frame = window->frameGeometry();
        std::printf("ready %llu %d %d %d %d %d %d\n", static_cast<unsigned long long>(window->winId()),
                    centre.x(), centre.y(), frame.left(), frame.top(), frame.right(), frame.bottom());
        std::fflush(stdout);
    });
    ready.start(10);
    bool on = false;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &qtApp, [&] {
        char line[64];
        if (::read(STDIN_FILENO, line, sizeof line) <= 0) {
            QCoreApplication::quit();
            return;
        }
        // The click outside the notifier's own call, as a click comes from the window.
        QTimer::singleShot(0, &qtApp, [&] {
            on = !on;
            rig.click(0, on);
            std::printf("done %lld\n", static_cast<long long>(rig.port()->lastInput));
            std::fflush(stdout);
        });
    });
    return QApplication::exec();
}

} // namespace

void printRow(const char *measure, double panel, double bare, const char *unit)
{
    std::printf("  %-40s %9.3f %s %9.3f %s %7.2fx\n", measure, panel, unit, bare, unit, panel / bare);
}

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--child") == 0 && qstrcmp(argv[2], "panel") == 0)
        return panelChild(argc, argv, argv[3]);

    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The board's record too, so that a run neither reads nor leaves the user's (a folder
    // of QTemporaryDir's is private, as the record wants).
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(200, atoi(argv[1])) : 400;
    if (argc > 2)
        answerDelayMs = std::max(0, atoi(argv[2]));
    constexpr int startRuns = 21;

    ScreenWatch screen;
    const bool onScreen = screen.ok() && QGuiApplication::platformName() == QLatin1String("xcb");
    // Start-up first, while the settings are still empty as on a first run.
    const StartFigures start = onScreen ? startupLatency(screen, startRuns) : StartFigures{};
    const PaintFigures paint = onScreen ? paintLatency(screen, exchanges) : PaintFigures{};
    const double cpu = silentWaitCpuShare(5);
    constexpr int ctlRuns = 51;
    const CtlFigures ctl = ctlSwitching(ctlRuns);

    std::printf("Morvane benchmark (%s)\n\n", qPrintable(QGuiApplication::platformName()));
    if (!onScreen) {
        std::printf("(a) and (c) not measured: they watch the screen, and need an X server with DAMAGE\n"
                    "    (scripts/run-bench.sh starts Xvfb when there is no display)\n\n");
    } else {
        std::printf("(a) the board's answer written on the pty -> the lamp's new colour on the screen,\n"
                    "    %d exchanges each, the panel and a bare Qt window in turn, the answer %d ms after\n"
                    "    the command\n\n", exchanges, answerDelayMs);
        std::printf("  %-40s %12s %12s %8s\n", "measure", "panel", "bare Qt", "ratio");
        printRow("answer -> lamp painted, median", paint.panelPainted.median, paint.barePainted.median, "ms");
        printRow("answer -> lamp painted, 90th percentile", paint.panelPainted.p90, paint.barePainted.p90, "ms");
        printRow("answer -> lamp painted, 99th percentile", paint.panelPainted.p99, paint.barePainted.p99, "ms");
        printRow("answer -> reply read, median", paint.panelRead.median, paint.bareRead.median, "ms");
        printRow("answer -> reply read, 99th percentile", paint.panelRead.p99, paint.bareRead.p99, "ms");
        std::printf("  goal, the lamp painted within 1 ms of the answer at the 99th percentile: %s\n\n",
                    paint.panelPainted.p99 <= 1.0 ? "met" : "MISSED");
        std::printf("(c) start to the window first drawn on the screen, and resident memory then,\n"
                    "    %d runs each, the panel and a bare Qt main window in turn\n\n", startRuns);
        std::printf("  %-40s %12s %12s %8s\n", "measure", "panel", "bare Qt", "ratio");
        printRow("start -> window drawn, median", start.panelMs.median, start.bareMs.median, "ms");
        printRow("start -> window drawn, 90th percentile", start.panelMs.p90, start.bareMs.p90, "ms");
        printRow("resident memory (VmRSS), median", start.panelRss.median, start.bareRss.median, "MB");
        printRow("resident memory (VmRSS), 90th percentile", start.panelRss.p90, start.bareRss.p90, "MB");
        printRow("peak resident (VmHWM), median", start.panelHwm.median, start.bareHwm.median, "MB");
        std::printf("  goal, within 1.3x of the bare window: time %s, memory %s\n\n",
                    start.panelMs.median <= 1.3 * start.bareMs.median ? "met" : "MISSED",
                    start.panelRss.median <= 1.3 * start.bareRss.median ? "met" : "MISSED");
        std::printf("The lamp is seen as the X server draws it: a DAMAGE event on the window over the lamp's\n"
                    "centre, whose pixel then reads the new colour. The bare window reads its pty on a notifier\n"
                    "and paints a round widget through update(); the bare main window has a menu bar and a\n"
                    "status bar and makes a QSerialPort. Both references start from the same spawn as the panel.\n");
    }
    std::printf("\n  %-40s %9.2f %%   under 5%% of one core: %s\n", "(b) CPU during a wait with no answer",
                cpu * 100, cpu < 0.05 ? "met" : "MISSED");
    std::printf("\n(d) one `morvane-ctl 1 on`, immediate answer, process start to exit (median of %d runs)\n\n",
                ctlRuns);
    std::printf("%-46s %12s %12s %12s\n", "measure", "morvane-ctl", "bare Qt", "bare C");
    std::printf("%-46s %9.1f ms %9.1f ms %9.1f ms\n", "(d) start to exit", ctl.ctl.ms, ctl.bareQt.ms, ctl.bareC.ms);
    std::printf("%-46s %9.1f MB %9.1f MB %9.1f MB\n", "(d) peak resident memory", ctl.ctl.peakMb,
                ctl.bareQt.peakMb, ctl.bareC.peakMb);
    std::printf("%-46s %s (%.2fx)\n", "(d) time within 1.2x of the bare Qt program:",
                ctl.ctl.ms <= 1.2 * ctl.bareQt.ms ? "met" : "MISSED", ctl.ctl.ms / ctl.bareQt.ms);
    std::printf("%-46s %s (%.2fx)\n", "(d) memory within 1.2x of the bare Qt program:",
                ctl.ctl.peakMb <= 1.2 * ctl.bareQt.peakMb ? "met" : "MISSED", ctl.ctl.peakMb / ctl.bareQt.peakMb);
    if (onScreen)
        std::printf("%-46s %s (%.1f ms against %.1f ms)\n", "(d) a fifth of the panel's start to window:",
                    ctl.ctl.ms <= start.panelMs.median / 5 ? "met" : "MISSED", ctl.ctl.ms, start.panelMs.median);
    std::printf("\nEach of the three is started by the bare helper, which times it from fork to reaped and reads its\n"
                "peak from wait4(); the bare programs open, set up, write, wait, read and close the same pty.\n");
    return 0;
}
