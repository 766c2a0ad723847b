// morvane-soak: exchanges in a row through the real main window and the QSerialPort-backed
// port against the board simulator on a pseudo-terminal, driven from the event loop as the
// user's clicks would be. Samples this process's open descriptors (/proc/self/fd) and
// resident memory (/proc/self/statm) along the way, prints a table, and says whether
// either grew after the first exchanges had warmed everything up.
// Run as: morvane-soak [exchanges, default 2000] [sample every N, default 100]
// Exit status 0 when neither grew and every exchange painted the board's state, 1 if not.
// With SOAK_FDS set it lists the descriptors at each sample, to tell which one grew.

#include "app/lamp.h"
#include "app/mainwindow.h"
#include "device/channel.h"
#include "support/testapp.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// Where the growth is judged from: by then every lazy allocation (fonts, the lock-file
// machinery, Qt's caches) has been made.
constexpr int warmUp = 100;
// Resident memory moves by a few pages with the allocator's whims; more than this over
// the run is growth.
constexpr long long rssSlackKb = 256;

int openDescriptors()
{
    // Less the one that the listing itself holds open.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size()) - 1;
}

long long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

struct Sample
{
    int exchanges;
    int descriptors;
    long long rssKb;
    qint64 ms;
};

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // The board's record too, so that a run neither reads nor leaves the user's (a folder
    // of QTemporaryDir's is private, as the record wants).
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int total = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const int every = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100;
    if (total < warmUp || every < 1) {
        std::fprintf(stderr, "usage: morvane-soak [exchanges, at least %d] [sample every N]\n", warmUp);
        return 2;
    }

    QProcess board;
    board.start(QStringLiteral(MORVANE_BOARD_SIM), {QStringLiteral("--stdin-control")});
    if (!board.waitForReadyRead(10000) || !board.canReadLine()) {
        std::fprintf(stderr, "the board simulator did not start: %s\n", board.readAllStandardError().constData());
        return 1;
    }
    const QString device = QString::fromLocal8Bit(board.readLine()).trimmed();
    // The simulator reports every command; kept, that would be growth of the soak's own.
    QObject::connect(&board, &QProcess::readyReadStandardOutput, &board,
                     [&board] { board.readAllStandardOutput(); });

    LineApp program;
    program.mapDevice(device);
    program.start();
    QPointer<MainWindow> window = program.window();

    std::vector<QPushButton *> on;
    std::vector<QPushButton *> off;
    std::vector<Lamp *> lamps;
    for (int i = 0; i < Channel::count; ++i) {
        on.push_back(window->findChild<QPushButton *>(QStringLiteral("Command1_%1").arg(i)));
        off.push_back(window->findChild<QPushButton *>(QStringLiteral("Command2_%1").arg(i)));
        lamps.push_back(window->findChild<Lamp *>(QStringLiteral("Shape1_%1").arg(i)));
    }
    const QColor onColour(255, 0, 0);

    std::vector<Sample> samples;
    int done = 0;
    int wrongLamps = 0;
    unsigned state = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    samples.push_back({0, openDescriptors(), residentKb(), 0});

    // One exchange per pass of the event loop, as clicks come: whatever an exchange leaves
    // for later (deferred deletes, notifiers) is dealt with before the next one.
    QTimer next;
    next.setSingleShot(true);
    QObject::connect(&next, &QTimer::timeout, &app, [&] {
        // Every channel on and off in turn, so that each answer differs from the last.
        const int channel = (done / 2) % Channel::count;
        const bool switchOn = done % 2 == 0;
        (switchOn ? on : off)[std::size_t(channel)]->click();
        state = switchOn ? (state | (1u << channel)) : (state & ~(1u << channel));
        for (int i = 0; i < Channel::count; ++i) {
            if ((lamps[std::size_t(i)]->fillColor() == onColour) != bool((state >> i) & 1u)) {
                ++wrongLamps;
                break;
            }
        }
        ++done;
        if (done % every == 0 || done == warmUp) {
            samples.push_back({done, openDescriptors(), residentKb(), elapsed.elapsed()});
            if (qEnvironmentVariableIsSet("SOAK_FDS")) {
                const QDir fds(QStringLiteral("/proc/self/fd"));
                for (const QFileInfo &fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
                    std::printf("  %d: fd %s -> %s\n", done, qPrintable(fd.fileName()), qPrintable(fd.symLinkTarget()));
            }
        }
        if (done < total)
            next.start(0);
        else
            app.quit();
    });
    next.start(0);
    app.exec();
    board.closeWriteChannel();
    if (!board.waitForFinished(3000))
        board.kill();

    const Sample *base = nullptr;
    for (const Sample &s : samples) {
        if (s.exchanges == warmUp)
            base = &s;
    }
    const Sample &last = samples.back();
    std::printf("%10s %12s %12s %10s\n", "exchanges", "descriptors", "resident KB", "seconds");
    for (const Sample &s : samples)
        std::printf("%10d %12d %12lld %10.1f\n", s.exchanges, s.descriptors, s.rssKb, double(s.ms) / 1000.0);

    const int fdGrowth = last.descriptors - base->descriptors;
    const long long rssGrowth = last.rssKb - base->rssKb;
    const bool fdGrew = fdGrowth > 0;
    const bool rssGrew = rssGrowth > rssSlackKb;
    std::printf("\n%d exchanges in %.1f s (%.1f ms each); %d warning box(es)%s%s; %d with wrong lamps\n",
                done, double(last.ms) / 1000.0, double(last.ms) / done, int(program.boxes.shown.size()),
                program.boxes.shown.isEmpty() ? "" : ", the last: ",
                program.boxes.shown.isEmpty() ? "" : qPrintable(program.boxes.shown.last().text), wrongLamps);
    std::printf("descriptors from exchange %d to %d: %+d -> %s\n", warmUp, done, fdGrowth,
                fdGrew ? "GREW" : "no growth");
    std::printf("resident memory from exchange %d to %d: %+lld KB (slack %lld KB) -> %s\n", warmUp, done,
                rssGrowth, rssSlackKb, rssGrew ? "GREW" : "no growth");
    return fdGrew || rssGrew || wrongLamps > 0 || !program.boxes.shown.isEmpty() ? 1 : 0;
}
