// morvaned's figures against the board simulator: the round trip of a PUT beside
// morvane-ctl's for the same switching, and how long another program's answer takes to
// reach an event stream. Prints figures; fails nothing.
//   morvane-bench-service [PUTS]

#include "device/userboardstates.h"

#include "bench/latencyfigures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

bool startSim(QProcess &sim, QString &pty)
{
    sim.start(QStringLiteral(MORVANE_BOARD_SIM), {QStringLiteral("--stdin-control")});
    if (!sim.waitForReadyRead(10000))
        return false;
    // The simulator's first line names its pseudo-terminal, which main() then maps as COM1.
    pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
    return !pty.isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // At least 10 PUTs: an argument of 5, or one that is not a number, gives 10.
    const int puts = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;

    QTemporaryDir config;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set before any child starts and before the UserBoardStates below is built, so that the
    // service, morvane-ctl and this process all share the same temporary settings and record.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    QProcess sim;
    QString pty;
    if (!startSim(sim, pty)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    QDir().mkpath(config.path() + QStringLiteral("/Morvane"));
    QFile settings(config.path() + QStringLiteral("/Morvane/Morvane.conf"));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write(QStringLiteral("[Ports]\nCOM1=%1\n").arg(pty).toUtf8());
    // Closed here so that the buffered text is in the file before the service starts and reads it.
    settings.close();

    QProcess service;
    // waitForReadyRead() reports on the current read channel only, and the line with the port
    // comes on standard error.
    service.setReadChannel(QProcess::StandardError);
    service.start(QStringLiteral(MORVANED), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")});
    quint16 port = 0;
    QByteArray said;
    // The text may come in pieces, so it is gathered in said and matched whole each time. The
    // slash after the digits keeps a port cut short from matching: "4312" waits for the rest of
    // "43127/".
    static const QRegularExpression listening(QStringLiteral("in ascolto su http://[^ ]+:([0-9]+)/"));
    for (QDeadlineTimer deadline(15000); !port && !deadline.hasExpired() && service.waitForReadyRead(1000);) {
        said += service.readAllStandardError();
        const auto m = listening.match(QString::fromUtf8(said));
        if (m.hasMatch())
            port = quint16(m.captured(1).toUInt());
    }
    if (!port) {
        std::fprintf(stderr, "morvaned did not start: %s\n", said.constData());
        return 1;
    }

    std::printf("morvaned against the simulator, which answers at once (goal: PUT p99 <= 50 ms)\n");
    // Each output comes again only after 100 ms, so that no PUT waits for its turn.
    LatencyFigures put;
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);  // as a browser does
    client.set_read_timeout(10, 0);
    for (int i = 0; i < puts; ++i) {
        // Outputs 1 to 4 in turn, on for i 0 to 3 and off for 4 to 7, so each PUT to an output
        // reverses the one before it.
        const std::string path = "/api/v1/boards/1/outputs/" + std::to_string(i % 4 + 1);
        QElapsedTimer t;
        t.start();
        const auto r = client.Put(path, (i / 4) % 2 ? "{\"on\":false}" : "{\"on\":true}", "application/json");
        // Recorded before the reply is checked, so a failed PUT is in the figures too, as the last
        // one.
        put.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!r || r->status != 200) {
            std::fprintf(stderr, "PUT %d failed: %d\n", i, r ? r->status : -1);
            break;
        }
        // Four turns of 30 ms leave at least 120 ms between two PUTs to the same output, above the
        // 100 ms it needs.
        QThread::msleep(30);
    }
    put.print("PUT /api/v1/boards/1/outputs/K (keep-alive)", 44);

    LatencyFigures ctl;
    // Capped at 50 runs. The clock starts before the process does, so each figure includes its
    // start and exit.
    for (int i = 0; i < std::min(puts, 50); ++i) {
        QProcess run;
        QElapsedTimer t;
        t.start();
        run.start(QStringLiteral(MORVANE_CTL), {QStringLiteral("--port"), QStringLiteral("1"), QString::number(i % 4 + 1),
                                                (i / 4) % 2 ? QStringLiteral("off") : QStringLiteral("on")});
        run.waitForFinished(20000);
        ctl.ms.push_back(double(t.nsecsElapsed()) / 1e6);
        QThread::msleep(30);
    }
    ctl.print("morvane-ctl N on|off (a process each)", 44);

    // Another program's answer, written to the shared record as it writes it, to its event.
    std::mutex mutex;
    // Filled by the reader thread and read by the loop below, under mutex; its times and sent come
    // from the same clock, so they can be subtracted.
    std::vector<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> stop{false};
    std::atomic<bool> opened{false};
    httplib::Client events("127.0.0.1", port);
    events.set_read_timeout(30, 0);
    std::thread reader([&] {
        events.Get("/api/v1/events", [&](const char *data, size_t size) {
            opened = true;
            if (std::string(data, size).find("data: ") != std::string::npos) {
                std::lock_guard lock(mutex);
                arrivals.push_back(clock.nsecsElapsed());
            }
            return !stop.load();
        });
    });
    // Waits for the stream's first bytes, for up to 5 s, so that the first record is not written
    // before anyone listens.
    for (QDeadlineTimer d(5000); !opened && !d.hasExpired();)
        QThread::msleep(5);
    LatencyFigures event;
    {
        UserBoardStates other(QStringLiteral("morvane-ctl"));
        for (int i = 0; i < 20; ++i) {
            size_t before = 0;
            {
                std::lock_guard lock(mutex);
                // The count before the write is also the index of the first event after it: with 3
                // arrivals so far, the answer is arrivals[3].
                before = arrivals.size();
            }
            const qint64 sent = clock.nsecsElapsed();
            other.record(1, qint16(i % 16));
            QDeadlineTimer d(3000);
            for (;;) {
                {
                    std::lock_guard lock(mutex);
                    if (arrivals.size() > before) {
                        event.ms.push_back(double(arrivals[before] - sent) / 1e6);
                        break;
                    }
                }
                // After 3 s without an event the round adds no figure, so there may be fewer than
                // 20.
                if (d.hasExpired())
                    break;
                // This step does not coarsen the figure, since the reader stamps the arrival
                // itself.
                QThread::msleep(1);
            }
            // Gives any further event from this record time to land before the next count is
            // taken.
            QThread::msleep(150);
        }
    }
    event.print("event after another program's answer", 44);
    // The callback looks at stop only when data comes, so events.stop() is needed to end a Get()
    // waiting on a quiet stream. The join must follow before main() returns: the thread uses its
    // locals, and destroying a joinable std::thread ends the program.
    stop = true;
    events.stop();
    reader.join();

    // The service goes first, while the simulator still holds the other end of its port.
    service.terminate();
    service.waitForFinished(10000);
    sim.closeWriteChannel();
    sim.waitForFinished(5000);
    return 0;
}
