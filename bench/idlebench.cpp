// What the port window costs while nothing changes, beside the main window and a bare Qt
// window: CPU milliseconds and system calls per second of each, idle, in a process of its
// own; and how soon a device coming or going shows in the port window. Prints figures,
// fails nothing.
//   morvane-bench-idle [runs] [seconds]
//   morvane-bench-idle --child ports|main|bare   (the programs measured, started by the above)

#include "base/appinfo.h"
#include "app/mainwindow.h"
#include "settings/portsform.h"
#include "support/testapp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const char *const modes[] = {"ports", "main", "bare"};

QString modeTitle(const QString &mode)
{
    if (mode == QLatin1String("ports"))
        return QStringLiteral("port window open, idle");
    if (mode == QLatin1String("main"))
        return QStringLiteral("main window alone, idle");
    return QStringLiteral("bare Qt window, idle");
}

// The program measured: shown, then left alone until killed.
int child(const QString &mode)
{
    std::unique_ptr<LineApp> panel;
    QWidget bare;
    if (mode == QLatin1String("bare")) {
        bare.resize(600, 412);
        bare.show();
        if (!QTest::qWaitForWindowExposed(&bare))
            return 1;
    } else {
        panel = std::make_unique<LineApp>();
        panel->start();
        if (!QTest::qWaitForWindowExposed(panel->window()))
            return 1;
        if (mode == QLatin1String("ports")) {
            panel->choose(QStringLiteral("porte_seriali"));
            if (!panel->app()->portsWindow() || !QTest::qWaitForWindowExposed(panel->app()->portsWindow()))
                return 1;
        }
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return QApplication::exec();
}

// Nanoseconds on a CPU of every thread of pid so far (the first field of schedstat).
qint64 cpuNs(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// System calls of pid and its threads over seconds, counted by strace; -1 when strace
// could not say.
double syscallsPerSecond(qint64 pid, double seconds, const QString &scratch)
{
    // Away from the folders the programs measured watch.
    QDir().mkpath(scratch + QStringLiteral("/strace"));
    const QString out = scratch + QStringLiteral("/strace/calls.txt");
    QFile::remove(out);
    QProcess strace;
    strace.start(QStringLiteral("strace"), {QStringLiteral("-c"), QStringLiteral("-f"), QStringLiteral("-q"),
                                            QStringLiteral("-o"), out, QStringLiteral("-p"), QString::number(pid)});
    if (!strace.waitForStarted(5000))
        return -1;
    // Counting starts once strace is attached; a moment for it.
    QThread::msleep(200);
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    ::kill(pid_t(strace.processId()), SIGINT);
    if (!strace.waitForFinished(10000))
        return -1;
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields.last() == "total")
            return fields.at(3).toDouble() / seconds;
    }
    return 0;  // no table: not one call
}

struct Sample
{
    double cpuMsPerSecond = -1;
    double callsPerSecond = -1;
};

Sample measure(const QString &mode, double seconds, const QString &scratch)
{
    Sample s;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A settings folder of its own: the user's saved port is neither read nor changed. It
    // exists, as it does once anything was saved.
    QDir().mkpath(scratch + QStringLiteral("/config/") + AppInfo::title);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), scratch + QStringLiteral("/config"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
    if (!p.waitForStarted(10000))
        return s;
    QElapsedTimer ready;
    ready.start();
    while (!p.canReadLine() && ready.elapsed() < 20000)
        p.waitForReadyRead(200);
    if (p.readLine().trimmed() != "ready") {
        p.kill();
        p.waitForFinished(5000);
        return s;
    }
    // Start-up's last timers are done by then: the frame centring looks for the window
    // manager's frame for 5 s after a window shows.
    QThread::msleep(6000);
    const qint64 pid = p.processId();
    QElapsedTimer clock;
    clock.start();
    const qint64 before = cpuNs(pid);
    QThread::msleep(static_cast<unsigned long>(seconds * 1000));
    const qint64 after = cpuNs(pid);
    s.cpuMsPerSecond = double(after - before) / 1e6 / (double(clock.nsecsElapsed()) / 1e9);
    s.callsPerSecond = syscallsPerSecond(pid, seconds, scratch);
    p.kill();
    p.waitForFinished(5000);
    return s;
}

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    // The nearest rank.
    const auto rank = static_cast<std::size_t>(std::max(0.0, std::ceil(q * double(v.size())) - 1));
    return v[std::min(rank, v.size() - 1)];
}

QString figure(double value, int decimals)
{
    return value < 0 ? QStringLiteral("n/a") : QString::number(value, 'f', decimals);
}

// A terminal made and a link to it in a folder the port window follows, or both taken
// away; the time until the row of the port bound to the link says so, read in the
// window's own refreshed() signal.
struct Plug
{
    int master = -1;
    QString link;
    bool in()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            return false;
        const char *name = ::ptsname(master);
        return name && QFile::link(QString::fromLocal8Bit(name), link);
    }
    void out()
    {
        QFile::remove(link);
        if (master >= 0)
            ::close(master);
        master = -1;
    }
};

void latency(int rounds)
{
    QTemporaryDir dir;
    Plug plug;
    plug.link = dir.filePath(QStringLiteral("board"));
    LineApp panel;
    panel.mapDevice(plug.link, 3);
    panel.start();
    panel.choose(QStringLiteral("porte_seriali"));
    PortsForm *form = panel.app()->portsWindow();
    if (!form || !QTest::qWaitForWindowExposed(form)) {
        std::puts("latency: the port window did not show");
        return;
    }
    auto *ports = panel.find<QTableWidget>(QStringLiteral("tblPorts"));
    const auto state = [ports] { return ports->item(2, 2) ? ports->item(2, 2)->text() : QString(); };
    // Milliseconds until the state reads wanted, or -1 after 5 s.
    const auto until = [&](const QString &wanted, const QElapsedTimer &since) -> double {
        while (since.elapsed() < 5000) {
            QSignalSpy refreshed(form, &PortsForm::refreshed);
            refreshed.wait(int(5000 - since.elapsed()));
            if (state() == wanted)
                return double(since.nsecsElapsed()) / 1e6;
        }
        return -1;
    };
    std::vector<double> plugged, unplugged;
    int missed = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer since;
        since.start();
        if (!plug.in()) {
            std::puts("latency: no pseudo-terminal could be made");
            return;
        }
        const double in = until(QStringLiteral("presente"), since);
        if (in < 0)
            std::printf("  round %d: the row says \"%s\" after the plug\n", i + 1, qPrintable(state()));
        QTest::qWait(300);
        since.start();
        plug.out();
        const double out = until(QStringLiteral("non trovato"), since);
        QTest::qWait(300);
        if (in < 0 || out < 0) {
            std::printf("  round %d: %s after the plug, %s after the unplug\n", i + 1,
                        in < 0 ? "missed" : "seen",
                        out < 0 ? qPrintable(QStringLiteral("missed (\"%1\")").arg(state())) : "seen");
            ++missed;
            continue;
        }
        plugged.push_back(in);
        unplugged.push_back(out);
    }
    std::printf("\nFrom a device coming or going to its port's row saying so, %d rounds\n", rounds);
    std::puts("(the row read in the window's own refreshed() signal, in process; painting not included):");
    std::printf("  %-34s p50 %7s ms   p90 %7s ms\n", "terminal and link made",
                qPrintable(figure(percentile(plugged, 0.5), 1)), qPrintable(figure(percentile(plugged, 0.9), 1)));
    std::printf("  %-34s p50 %7s ms   p90 %7s ms\n", "terminal and link gone",
                qPrintable(figure(percentile(unplugged, 0.5), 1)),
                qPrintable(figure(percentile(unplugged, 0.9), 1)));
    if (missed)
        std::printf("  %d rounds not seen within 5 s\n", missed);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--child"))
        return child(args.value(1));

    const int runs = std::max(1, args.value(0, QStringLiteral("3")).toInt());
    const double seconds = std::max(0.5, args.value(1, QStringLiteral("3")).toDouble());
    QTemporaryDir scratch;
    // This process's own port window, for the latency, keeps to a settings folder of its own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("own-config"))));

    std::printf("Idle cost, %d runs of %.1f s each (CPU from /proc/<pid>/task/*/schedstat, "
                "system calls by strace -c -f over a second window of the same length):\n",
                runs, seconds);
    std::printf("  %-26s %22s %26s\n", "", "CPU ms/s p50 / p90", "system calls/s p50 / p90");
    for (const char *m : modes) {
        const QString mode = QLatin1String(m);
        std::vector<double> cpu, calls;
        for (int r = 0; r < runs; ++r) {
            const Sample s = measure(mode, seconds, scratch.path());
            if (s.cpuMsPerSecond >= 0)
                cpu.push_back(s.cpuMsPerSecond);
            if (s.callsPerSecond >= 0)
                calls.push_back(s.callsPerSecond);
        }
        std::printf("  %-26s %10s / %-10s %12s / %-12s\n", qPrintable(modeTitle(mode)),
                    qPrintable(figure(percentile(cpu, 0.5), 3)), qPrintable(figure(percentile(cpu, 0.9), 3)),
                    qPrintable(figure(percentile(calls, 0.5), 1)), qPrintable(figure(percentile(calls, 0.9), 1)));
        std::fflush(stdout);
    }
    latency(20);
    return 0;
}
