// Prints what one run of morvane-ctl costs beside the bare programs that do the same
// switching (bareswitch.c in C, bareqtswitch.cpp in Qt), against the board simulator on a
// pty:
//  (a) `morvane-ctl 1 on` through the port map, the bare Qt and the bare C switch, and
//      `morvane-ctl ports`, run by run in turn so that a loaded machine slows them alike:
//      median and 90th percentile, and their ratios
//  (b) `ctl 1 on`, `ctl ports` and `ctl map 3 /dev/null` over settings files of 0, 100 KB
//      and 1 MB, in turn in the same way, and each against the empty file
//  (c) with valgrind on the PATH, the instructions of one run of each (callgrind counts
//      the same on a busy machine), from the first instruction of the dynamic loader
// Each run is started by the bare helper's "spawn", which times it from fork to reaped.
// Run as: morvane-bench-ctl [rounds]   (31 by default)

#include "store/settingsfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

const QString app = QStringLiteral("Morvane");

// The simulator as a child; its device path.
class Board
{
public:
    Board()
    {
        m_process.start(QStringLiteral(MORVANE_BOARD_SIM), {});
        QElapsedTimer t;
        t.start();
        while (!m_process.canReadLine() && t.elapsed() < 10000)
            m_process.waitForReadyRead(50);
        device = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        if (!device.startsWith(u'/'))
            qFatal("board simulator did not start");
    }
    ~Board()
    {
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    QString device;

private:
    QProcess m_process;
};

struct Figures
{
    double median;
    double p90;
};

Figures figuresOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, size_t(v.size() * 0.9))]};
}

// One run through the bare helper: milliseconds from fork to reaped.
double spawned(const QStringList &program, const QString &config)
{
    QProcess spawner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    spawner.setProcessEnvironment(env);
    spawner.start(QStringLiteral(MORVANE_BENCH_BARE), QStringList(QStringLiteral("spawn")) + program);
    if (!spawner.waitForFinished(20000))
        qFatal("%s did not finish", qPrintable(program.join(u' ')));
    const QList<QByteArray> fields = spawner.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 3 || fields[2] != "0")
        qFatal("%s failed: %s", qPrintable(program.join(u' ')), spawner.readAllStandardError().constData());
    return fields[0].toDouble() / 1e6;
}

// Instructions of one run under callgrind, or -1 without valgrind.
double instructions(const QStringList &program, const QString &config)
{
    const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
    if (valgrind.isEmpty())
        return -1;
    QTemporaryDir out;
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    run.setProcessEnvironment(env);
    run.setStandardOutputFile(QProcess::nullDevice());
    run.start(valgrind, QStringList{QStringLiteral("--tool=callgrind"),
                                    QStringLiteral("--callgrind-out-file=") + out.filePath(QStringLiteral("cg"))}
                            + program);
    if (!run.waitForFinished(120000))
        return -1;
    for (const QByteArray &line : run.readAllStandardError().split('\n')) {
        const qsizetype at = line.indexOf("Collected :");
        if (at >= 0)
            return line.mid(at + 11).trimmed().toDouble();
    }
    return -1;
}

// An ordinary file of about size bytes: the mapping that the runs use, then many sections
// of a few keys each.
QByteArray settingsOf(const QString &device, qsizetype size)
{
    QByteArray out = "[Ports]\nCOM1=" + QFile::encodeName(device) + "\n\n";
    if (size == 0)
        return out;
    for (int i = 0; out.size() < size - 200; ++i)
        out += "[S" + QByteArray::number(i) + "]\nalpha=1\nbeta=\"due, tre\"\ngamma=quattro\n\n";
    return out;
}

void writeSettings(const QString &config, const QByteArray &bytes)
{
    QDir().mkpath(config + u'/' + app);
    QFile f(config + u'/' + app + u'/' + app + QStringLiteral(".conf"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write the settings file");
}

struct Program
{
    const char *name;
    QStringList args;
    std::vector<double> ms;
};

void printRow(const Program &p, const Figures &reference, const char *against)
{
    const Figures f = figuresOf(p.ms);
    std::printf("%-34s %9.2f ms %9.2f ms   %5.2fx %5.2fx %s\n", p.name, f.median, f.p90, f.median / reference.median,
                f.p90 / reference.p90, against);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(5, atoi(argv[1])) : 31;
    Board board;
    QTemporaryDir config;
    const QString ctl = QStringLiteral(MORVANE_CTL);

    // (a) the command as a user types it: Com1 through the port map to the simulator.
    writeSettings(config.path(), settingsOf(board.device, 0));
    std::vector<Program> switches = {
        {"morvane-ctl 1 on", {ctl, QStringLiteral("1"), QStringLiteral("on")}, {}},
        {"bare Qt switch", {QStringLiteral(MORVANE_BENCH_BARE_QT), board.device}, {}},
        {"bare C switch", {QStringLiteral(MORVANE_BENCH_BARE), QStringLiteral("switch"), board.device}, {}},
        {"morvane-ctl ports", {ctl, QStringLiteral("ports")}, {}},
    };
    for (Program &p : switches)
        spawned(p.args, config.path());  // once unmeasured, so that every file is in the cache
    for (int round = 0; round < rounds; ++round) {
        for (Program &p : switches)
            p.ms.push_back(spawned(p.args, config.path()));
    }
    const Figures bareQt = figuresOf(switches[1].ms);
    const Figures bareC = figuresOf(switches[2].ms);
    std::printf("morvane-ctl against the bare switches, %d rounds in turn, process start to exit\n\n", rounds);
    std::printf("%-34s %12s %12s   %13s\n", "run", "median", "p90", "ratio (median, p90)");
    printRow(switches[0], bareQt, "of bare Qt (goal: within 1.1x)");
    printRow(switches[1], bareC, "of bare C");
    printRow(switches[2], bareC, "of bare C");
    printRow(switches[3], bareC, "of bare C (goal: within 3x)");

    // (b) the same runs over larger files; map's file is written again before each of its
    // runs, outside the time, so that every run saves into the same file.
    const qsizetype sizes[] = {0, 100 * 1024, SettingsFile::sizeLimit};
    std::printf("\nover settings files of every size, %d rounds in turn\n\n", rounds);
    std::printf("%-34s %12s %12s   %s\n", "run", "median", "p90", "ratio to the empty file (median, p90)");
    struct Sized
    {
        Program program;
        qsizetype size;
        bool rewrites;
    };
    std::vector<Sized> series;
    for (const qsizetype size : sizes) {
        series.push_back({{"ctl 1 on", {ctl, QStringLiteral("1"), QStringLiteral("on")}, {}}, size, false});
        series.push_back({{"ctl ports", {ctl, QStringLiteral("ports")}, {}}, size, false});
        series.push_back({{"ctl map 3 /dev/null", {ctl, QStringLiteral("map"), QStringLiteral("3"), QStringLiteral("/dev/null")}, {}},
                          size, true});
    }
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    for (size_t s = 0; s < std::size(sizes); ++s) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        writeSettings(folders[s]->path(), settingsOf(board.device, sizes[s]));
    }
    const auto folderOf = [&](qsizetype size) {
        for (size_t s = 0; s < std::size(sizes); ++s) {
            if (sizes[s] == size)
                return s;
        }
        return size_t(0);
    };
    for (int round = 0; round < rounds; ++round) {
        for (Sized &entry : series) {
            const size_t s = folderOf(entry.size);
            if (entry.rewrites)
                writeSettings(folders[s]->path(), settingsOf(board.device, entry.size));
            entry.program.ms.push_back(spawned(entry.program.args, folders[s]->path()));
        }
    }
    for (size_t i = 0; i < series.size(); ++i) {
        const Sized &entry = series[i];
        const Figures empty = figuresOf(series[i % 3].program.ms);
        const QByteArray name = QByteArray(entry.program.name) + ", " + QByteArray::number(entry.size / 1024) + " KB";
        Program shown = entry.program;
        shown.name = name.constData();
        printRow(shown, empty, entry.size == SettingsFile::sizeLimit && i % 3 == 0 ? "(goal: within 1.5x)" : "");
    }

    // (c) instructions, counted once each.
    if (instructions({QStringLiteral(MORVANE_BENCH_BARE), QStringLiteral("switch"), board.device}, config.path()) < 0) {
        std::printf("\n(no valgrind: no instruction counts)\n");
        return 0;
    }
    std::printf("\ninstructions of one run (callgrind)\n\n");
    const double qtCount = instructions(switches[1].args, config.path());
    const double cCount = instructions(switches[2].args, config.path());
    for (const Program &p : switches) {
        const double n = instructions(p.args, config.path());
        std::printf("%-34s %12.0f   %6.2fx of bare Qt %8.1fx of bare C\n", p.name, n, n / qtCount, n / cCount);
    }
    for (const qsizetype size : sizes) {
        const size_t s = folderOf(size);
        for (const Sized &entry : series) {
            if (entry.size != size)
                continue;
            if (entry.rewrites)
                writeSettings(folders[s]->path(), settingsOf(board.device, size));
            const double n = instructions(entry.program.args, folders[s]->path());
            std::printf("%-34s %12.0f\n",
                        qPrintable(QStringLiteral("%1, %2 KB").arg(QLatin1String(entry.program.name)).arg(size / 1024)), n);
        }
    }
    return 0;
}
