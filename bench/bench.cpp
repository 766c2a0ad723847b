// Prints the panel's timings against the board simulator on a pseudo-terminal:
//  (a) board's answer written -> reply read and lamps set, beside the bare round trip
//  (b) CPU used during a wait that gets no answer, as a share of the wait
//  (c) start-up to the window shown, and peak memory, beside a bare Qt Widgets window
//  (d) one `morvane-ctl 1 on`, process start to exit, and peak memory, beside a bare C
//      program and a bare QCoreApplication with QSerialPort doing the same exchange
// Run as: morvane-bench [exchanges]   (the child modes --probe panel|bare are its own)

#include "app/application.h"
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
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

qint64 monotonicNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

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
    double p99;
};

Percentiles percentiles(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(v.size() * 0.99))]};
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

Percentiles panelLatency(int exchanges)
{
    Board board({});
    PanelRig rig(board.device);
    std::vector<double> ms;
    for (int i = 0; i < exchanges; ++i) {
        rig.click(i % 4, (i / 4) % 2 == 0);
        const qint64 answered = board.nextAnswer();
        ms.push_back((rig.port()->lastInput - answered) / 1e6);
    }
    return percentiles(ms);
}

Percentiles bareLatency(int exchanges)
{
    Board board({});
    const int fd = ::open(QFile::encodeName(board.device).constData(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(fd, TCSANOW, &raw);
    std::vector<double> ms;
    for (int i = 0; i < exchanges; ++i) {
        const char cmd[] = {'L', char('1' + i % 4), (i / 4) % 2 == 0 ? '1' : '0'};
        if (::write(fd, cmd, 3) != 3)
            qFatal("bare write failed");
        int got = 0;
        char buf[64];
        qint64 read = 0;
        while (got < 2) {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 2000);
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0)
                qFatal("bare read failed");
            got += int(n);
            read = monotonicNs();
        }
        ms.push_back((read - board.nextAnswer()) / 1e6);
        ::usleep(2000);  // let the line ending arrive before the next command
        ::tcflush(fd, TCIFLUSH);
    }
    ::close(fd);
    return percentiles(ms);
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

Startup startupOf(const QString &mode, int runs, const QString &config)
{
    std::vector<double> times;
    std::vector<double> peaks;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        child.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe"), mode});
        if (!child.waitForReadyRead(20000))
            qFatal("probe %s did not report", qPrintable(mode));
        times.push_back(t.nsecsElapsed() / 1e6);
        child.waitForFinished(20000);
        const QList<QByteArray> fields = child.readAll().trimmed().split(' ');
        peaks.push_back(fields.value(1).toDouble() / 1024.0);
    }
    return {percentiles(times).median, percentiles(peaks).median};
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

// Child mode: start as the program would, say when the window is up, report peak memory.
int probe(int argc, char **argv, const char *mode)
{
    QApplication qtApp(argc, argv);
    // The program itself, started as main() starts it.
    std::unique_ptr<Application> program;
    QPointer<QWidget> window;
    if (qstrcmp(mode, "panel") == 0) {
        program = std::make_unique<Application>();
        program->start();
    } else {
        window = new QWidget;
        window->setAttribute(Qt::WA_DeleteOnClose);
        new QPushButton(QStringLiteral("OK"), window);
        window->show();
    }
    QTimer::singleShot(0, &qtApp, [] {
        std::printf("shown ");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    const int result = QApplication::exec();
    program.reset();
    delete window;
    // VmHWM, not getrusage: ru_maxrss survives exec, so it would report the forking
    // benchmark's own size rather than this program's.
    QFile status(QStringLiteral("/proc/self/status"));
    long peakKb = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peakKb = line.mid(6).trimmed().split(' ').value(0).toLong();
        }
    }
    std::printf("%ld\n", peakKb);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--probe") == 0)
        return probe(argc, argv, argv[2]);

    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The board's record too, so that a run neither reads nor leaves the user's (a folder
    // of QTemporaryDir's is private, as the record wants).
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    QApplication app(argc, argv);
    const int exchanges = argc > 1 ? std::max(200, atoi(argv[1])) : 200;

    const Percentiles panel = panelLatency(exchanges);
    const Percentiles bare = bareLatency(exchanges);
    const double cpu = silentWaitCpuShare(5);
    const Startup panelStart = startupOf(QStringLiteral("panel"), 11, config.path());
    const Startup bareStart = startupOf(QStringLiteral("bare"), 11, config.path());
    constexpr int ctlRuns = 51;
    const CtlFigures ctl = ctlSwitching(ctlRuns);

    std::printf("Morvane benchmark, %d exchanges against the board simulator on a pty (%s)\n\n", exchanges,
                qPrintable(QGuiApplication::platformName()));
    std::printf("%-46s %12s %12s   %s\n", "measure", "panel", "reference", "goal");
    std::printf("%-46s %9.3f ms %9.3f ms   panel within 1 ms of the bare round trip: %s\n",
                "(a) answer -> lamps set, median", panel.median, bare.median,
                panel.median - bare.median <= 1.0 ? "met" : "MISSED");
    std::printf("%-46s %9.3f ms %9.3f ms\n", "(a) answer -> lamps set, 99th percentile", panel.p99, bare.p99);
    std::printf("%-46s %10.2f %% %12s   under 5%% of one core: %s\n", "(b) CPU during a wait with no answer",
                cpu * 100, "-", cpu < 0.05 ? "met" : "MISSED");
    std::printf("%-46s %9.1f ms %9.1f ms   within 1.3x of a bare window: %s\n",
                "(c) start-up to window shown (median of 11)", panelStart.ms, bareStart.ms,
                panelStart.ms <= 1.3 * bareStart.ms ? "met" : "MISSED");
    std::printf("%-46s %9.1f MB %9.1f MB   within 1.3x of a bare window: %s\n", "(c) peak resident memory",
                panelStart.peakMb, bareStart.peakMb, panelStart.peakMb <= 1.3 * bareStart.peakMb ? "met" : "MISSED");
    std::printf("\nThe reference for (a) is the same bytes on the same pty read with poll(), without the panel;\n"
                "for (c) a QWidget with one button, started by the same binary.\n");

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
    std::printf("%-46s %s (%.1f ms against %.1f ms)\n", "(d) a fifth of the panel's start to window:",
                ctl.ctl.ms <= panelStart.ms / 5 ? "met" : "MISSED", ctl.ctl.ms, panelStart.ms);
    std::printf("\nEach of the three is started by the bare helper, which times it from fork to reaped and reads its\n"
                "peak from wait4(); the bare programs open, set up, write, wait, read and close the same pty.\n");
    return 0;
}
