// morvaned's MQTT bridge against the board simulator, which answers at once: from a
// command published on the broker to the retained state that the board's answer sends,
// beside mosquitto_pub -> mosquitto_sub on the same broker and a client's own message
// through it. Prints figures; fails nothing.
//   morvane-bench-mqtt [COMMANDS]

#include "service/mqttmosquitto.h"

#include "bench/latencyfigures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Binds to port 0 so that the kernel picks a free port, then reads the number back with
// getsockname. The socket is closed before the return so that mosquitto can bind the same port; 0
// means that bind or getsockname failed.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

// Serves the event loop until done() or the time is up.
template<typename F>
bool waitFor(F done, int ms)
{
    for (QDeadlineTimer deadline(ms); !deadline.hasExpired();) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    // Asked once more after the deadline, so a condition met by the last batch of events still
    // counts.
    return done();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and so becomes 10 commands.
    const int commands = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;

    QTemporaryDir config;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set before any child starts, since each inherits this environment: the service then reads
    // the settings written below and not the user's own.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

    const quint16 port = freePort();
    QFile conf(config.filePath(QStringLiteral("mosquitto.conf")));
    if (!conf.open(QIODevice::WriteOnly))
        return 1;
    // Without set_tcp_nodelay (mosquitto's default) the broker's small packets wait for the
    // client's delayed ACKs, and every command takes some 40 ms more; MORVANE_BENCH_NAGLE=1
    // shows it.
    const bool nagle = qEnvironmentVariableIntValue("MORVANE_BENCH_NAGLE") == 1;
    conf.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n%2")
                       .arg(port)
                       .arg(nagle ? QString() : QStringLiteral("set_tcp_nodelay true\n"))
                       .toUtf8());
    // Closing flushes the buffered text, which must be on disk before mosquitto reads it.
    conf.close();
    QProcess broker;
    broker.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
    // On this and the later early returns, the QProcess destructors kill whatever children are
    // running.
    if (!broker.waitForStarted(5000)) {
        std::fprintf(stderr, "mosquitto did not start (scripts/deps.sh test)\n");
        return 1;
    }

    QProcess sim;
    sim.start(QStringLiteral(MORVANE_BOARD_SIM), {QStringLiteral("--stdin-control")});
    if (!sim.waitForReadyRead(10000))
        return 1;
    // The simulator's first line is the path of its terminal, so the settings file can be written
    // only after it.
    const QString pty = QString::fromLocal8Bit(sim.readLine()).trimmed();
    QDir().mkpath(config.path() + QStringLiteral("/Morvane"));
    QFile settings(config.path() + QStringLiteral("/Morvane/Morvane.conf"));
    if (!settings.open(QIODevice::WriteOnly))
        return 1;
    settings.write(QStringLiteral("[Ports]\nCOM1=%1\n").arg(pty).toUtf8());
    settings.close();

    QThread::msleep(200);  // the broker's listener
    QProcess service;
    service.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The id given here is the second level of the topics used below, morvane/bench/..., and the
    // two must stay the same. Port 0 in the listen address leaves that choice to the kernel.
    service.start(QStringLiteral(MORVANED), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                             QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--mqtt"),
                                             QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--mqtt-id"),
                                             QStringLiteral("bench")});

    Service::MosquittoBroker::Settings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = port;
    s.clientId = "morvane-bench";
    s.willTopic = "bench/will";
    s.willPayload = "gone";
    Service::MosquittoBroker client(s);
    QElapsedTimer clock;
    clock.start();
    // The handlers below write these and the waits read them. Both run on this thread, the
    // handlers from within waitFor's event processing, so no lock is needed. Only the latest
    // message is kept, which is why commands go out one at a time.
    QByteArray lastTopic;
    QByteArray lastPayload;
    qint64 arrived = -1;
    bool online = false;
    QObject::connect(&client, &MqttBroker::connected, &client, [&] {
        client.subscribe("morvane/bench/+/state", 1, false);
        client.subscribe("morvane/bench/availability", 1, false);
        client.subscribe("bench/echo", 1, false);
    });
    QObject::connect(&client, &MqttBroker::received, &client, [&](const MqttMessage &m) {
        if (m.topic == "morvane/bench/availability")
            online = m.payload == "online";
        lastTopic = m.topic;
        lastPayload = m.payload;
        // Stamped in the handler, so the time waitFor takes to notice is not measured.
        arrived = clock.nsecsElapsed();
    });
    // Started after both connections are made, so that neither the connected signal nor an early
    // message is missed.
    client.start();
    if (!waitFor([&] { return online; }, 15000)) {
        std::fprintf(stderr, "morvaned did not come online on the broker\n");
        return 1;
    }

    std::printf("morvaned's MQTT bridge against the simulator, which answers at once (goal: p99 <= 100 ms),\n"
                "on mosquitto %s\n",
                nagle ? "as it comes (set_tcp_nodelay false)" : "with set_tcp_nodelay true");
    // Each output comes again only after 100 ms (the service's pace), so none waits its turn.
    LatencyFigures command;
    for (int i = 0; i < commands; ++i) {
        // Goes round outputs 1 to 4 and flips the value after each round, so every command asks
        // for a change from the one before it on that output. Command 5 goes to output 2 (5 % 4 +
        // 1) with OFF (5 / 4 is odd).
        const QByteArray output = QByteArray::number(i % 4 + 1);
        const QByteArray value = (i / 4) % 2 ? "OFF" : "ON";
        const QByteArray state = "morvane/bench/" + output + "/state";
        // Cleared before publishing, so that a message from an earlier command cannot end this
        // wait.
        arrived = -1;
        const qint64 sent = clock.nsecsElapsed();
        client.publish("morvane/bench/" + output + "/set", value, 2, false);
        if (!waitFor([&] { return arrived >= 0 && lastTopic == state && lastPayload == value; }, 5000)) {
            std::fprintf(stderr, "command %d: no state\n", i);
            // A lost answer ends the series; the figures then cover the commands before it.
            break;
        }
        command.ms.push_back(double(arrived - sent) / 1e6);
        // Four outputs at 30 ms each put at least 120 ms between two commands to the same output,
        // above the service's 100 ms.
        QThread::msleep(30);
    }
    command.print("command -> retained state (QoS 2)");

    LatencyFigures own;
    for (int i = 0; i < commands; ++i) {
        const QByteArray n = QByteArray::number(i);
        arrived = -1;
        const qint64 sent = clock.nsecsElapsed();
        client.publish("bench/echo", n, 1, false);
        // The payload alone identifies the echo: it is a number, while the states waited for above
        // are ON or OFF.
        if (!waitFor([&] { return arrived >= 0 && lastPayload == n; }, 5000))
            break;
        own.ms.push_back(double(arrived - sent) / 1e6);
    }
    own.print("a client's message to itself (QoS 1)");

    LatencyFigures cli;
    QProcess sub;
    sub.start(QStringLiteral("mosquitto_sub"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                               QString::number(port), QStringLiteral("-t"), QStringLiteral("bench/cli")});
    // Time for mosquitto_sub to subscribe; the messages are not retained, so one published earlier
    // would never reach it.
    QThread::msleep(300);
    for (int i = 0; i < std::min(commands, 50); ++i) {
        sub.readAllStandardOutput();
        QElapsedTimer t;
        t.start();
        // Blocks until mosquitto_pub exits, and the subscriber's line is read only afterwards, so
        // a sample is never shorter than the publisher's whole run, process start included.
        QProcess::execute(QStringLiteral("mosquitto_pub"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"),
                                                            QStringLiteral("-p"), QString::number(port),
                                                            QStringLiteral("-t"), QStringLiteral("bench/cli"),
                                                            QStringLiteral("-m"), QString::number(i)});
        if (!sub.waitForReadyRead(5000))
            break;
        cli.ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    cli.print("mosquitto_pub -> mosquitto_sub (a process each)");

    // The service stops while the broker and the simulator still run, so it can finish with both;
    // the simulator goes last, ended by closing its standard input.
    client.stop();
    sub.kill();
    sub.waitForFinished();
    service.terminate();
    service.waitForFinished(10000);
    broker.terminate();
    broker.waitForFinished(5000);
    sim.closeWriteChannel();
    sim.waitForFinished(5000);
    return 0;
}
