/*
 * Surrounds the bridge with a mosquitto process, a relay that can cut its connections, a switching
 * over the serial exchange and a client that keeps what it receives. The broker counts as started
 * once its port accepts a connection; the relay carries bytes to such a port from a thread of its
 * own. Switchings wait in a queue and run one at a time from the event loop, each answer entering
 * the shared states before the caller is told. The test's waits keep serving events, so signals
 * still arrive during them.
 */
#include "mqttrig.h"

#include "device/boardstate.h"
#include "device/channel.h"
#include "device/portmap.h"

#include <QFile>
#include <QTest>
#include <QTimer>

#include <vector>

#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A port on 127.0.0.1 that nothing listens on just now.
quint16 freePort()
{
    // Port 0 in the zeroed address makes the kernel choose one, and getsockname tells which. If
    // either call fails the result is 0, which start() takes as no port yet.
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

bool accepting(quint16 port)
{
    // Connects and closes at once: a running process may not be listening yet, and only a
    // connection shows that it is.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

MosquittoProcess::MosquittoProcess()
{
    m_process.setProgram(QStringLiteral("mosquitto"));
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

MosquittoProcess::~MosquittoProcess()
{
    kill();
}

bool MosquittoProcess::start()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        // With m_port at 0 a port is chosen. A restart skips this block on attempt 0 and so keeps
        // its port, where clients can find the broker again; later attempts wait 100 ms and try
        // that port once more.
        if (m_port == 0 || attempt > 0) {
            if (attempt > 0 && m_port != 0)
                QTest::qWait(100);  // the same port, once its last owner let it go
            else
                m_port = freePort();
        }
        const QString conf = m_dir.filePath(QStringLiteral("mosquitto.conf"));
        QFile file(conf);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_why = QStringLiteral("cannot write %1").arg(conf);
            return false;
        }
        file.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                  "log_dest stderr\nlog_type error\n")
                           .arg(m_port)
                           .toUtf8());
        file.close();
        m_process.setArguments({QStringLiteral("-c"), conf});
        m_process.start();
        if (!m_process.waitForStarted(5000)) {
            m_why = QStringLiteral("mosquitto did not start: %1").arg(m_process.errorString());
            return false;
        }
        // The wait also ends when the process does, so a port already in use costs no full 5
        // seconds. That is why the state is asked again before success is returned.
        if (QTest::qWaitFor([this] { return accepting(m_port) || m_process.state() == QProcess::NotRunning; }, 5000) &&
            m_process.state() == QProcess::Running)
            return true;
        // The log goes to stderr, which the merged channels put into readAll(), so why() gives
        // mosquitto's own words.
        m_why = QString::fromLocal8Bit(m_process.readAll());
        kill();
    }
    return false;
}

void MosquittoProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    // Waiting here lets the old process go before a following start() asks for the same port.
    m_process.waitForFinished(5000);
}

TcpRelay::TcpRelay(quint16 upstream) : m_upstream(upstream)
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_listen, 8) == 0 &&
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        m_port = ntohs(address.sin_port);
    // Started last: run() polls m_listen, which must be set by then.
    m_thread = std::thread([this] { run(); });
}

TcpRelay::~TcpRelay()
{
    // The flag, then the join, then the close: the thread must have left its loop before the
    // descriptor it polls goes away. An idle poll delays this by about 20 ms at most.
    m_stop = true;
    m_thread.join();
    ::close(m_listen);
}

void TcpRelay::run()
{
    std::vector<std::pair<int, int>> pairs;  // (from the client, to the upstream)
    const auto closeAll = [&pairs] {
        for (const auto &p : pairs) {
            ::close(p.first);
            ::close(p.second);
        }
        pairs.clear();
    };
    while (!m_stop) {
        if (m_down)
            closeAll();
        // The listener is entry 0 and pair i takes entries 1 + 2i (client) and 2 + 2i (upstream),
        // so pair 1 is at 3 and 4. The loop below relies on this order.
        std::vector<pollfd> fds{{m_listen, POLLIN, 0}};
        for (const auto &p : pairs) {
            fds.push_back({p.first, POLLIN, 0});
            fds.push_back({p.second, POLLIN, 0});
        }
        // The 20 ms limit lets m_stop and m_down be noticed while no bytes move.
        if (::poll(fds.data(), nfds_t(fds.size()), 20) <= 0)
            continue;
        const size_t polled = pairs.size();  // one accepted now has no entry in fds
        if (fds[0].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            // Accepted first and then closed, so that the client sees its connection end rather
            // than wait in the backlog.
            if (client >= 0 && m_down) {
                ::close(client);
            } else if (client >= 0) {
                const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address.sin_port = htons(m_upstream);
                if (::connect(upstream, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
                    pairs.emplace_back(client, upstream);
                } else {
                    ::close(client);
                    ::close(upstream);
                }
            }
        }
        std::vector<size_t> ended;
        for (size_t i = 0; i < polled; ++i) {
            for (int side = 0; side < 2; ++side) {
                const pollfd &fd = fds[1 + 2 * i + size_t(side)];
                // A hang-up or an error goes on to read() too, which then returns 0 or less and
                // ends the pair.
                if (!(fd.revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
                const int to = side == 0 ? pairs[i].second : pairs[i].first;
                // MSG_NOSIGNAL turns a write to a closed peer into an error; without it SIGPIPE
                // would end the test process. A partial send ends the pair as well, since the rest
                // of the bytes would be lost.
                if (n <= 0 || ::send(to, buffer, size_t(n), MSG_NOSIGNAL) != n) {
                    ended.push_back(i);
                    // Leaving here keeps i from entering the list twice, which would close its
                    // descriptors twice.
                    break;
                }
            }
        }
        // From the highest index down, so that an erase does not move the pairs still to go: with
        // 0 and 2 ended, 2 goes first and 0 still names the right pair.
        for (auto it = ended.rbegin(); it != ended.rend(); ++it) {
            ::close(pairs[*it].first);
            ::close(pairs[*it].second);
            pairs.erase(pairs.begin() + std::ptrdiff_t(*it));
        }
    }
    closeAll();
}

LineSwitcher::LineSwitcher(const QString &device, BoardStates &states)
    : m_port([this](qint16 number) { return portTarget(m_store, number); }), m_states(states)
{
    // COM1 to COM16 all lead to the one device, so a test may use any of these numbers.
    for (int com = 1; com <= 16; ++com)
        m_store.put(QStringLiteral("Ports"), QStringLiteral("COM%1").arg(com), device);
}

LineSwitcher::~LineSwitcher() = default;

void LineSwitcher::switchOutputs(qint16 com, const QList<QPair<int, bool>> &outputs, Done done)
{
    m_queue.push_back({com, outputs, std::move(done)});
    // Not from within an exchange that serves events: after it, in turn.
    if (!m_running)
        QTimer::singleShot(0, [this] { runQueue(); });
}

void LineSwitcher::runQueue()
{
    // An exchange may serve events, and a timer set earlier could then enter here while a job is
    // on the port.
    if (m_running)
        return;
    m_running = true;
    while (!m_queue.empty()) {
        // Taken off the queue before it runs, because switchOutputs() may append while the
        // exchange serves events.
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        Result result{true, {}};
        if (const Error e = m_port.setCommPort(job.com); e) {
            result = {false, e.description};
        }
        for (const auto &output : job.outputs) {
            // The first failure ends the job: later outputs are not tried, and answers already
            // recorded stay.
            if (!result.answered)
                break;
            Exchange exchange(m_port, *this, m_clock, m_pump, m_boxes);
            // Jobs count outputs from 1 and the channel from 0, so output 1 is sent as 0.
            const ExchangeResult r = exchange.run(Channel::command(output.first - 1, output.second));
            if (r.outcome == ExchangeResult::Answered)
                m_states.record(job.com, r.value);
            else
                result = {false, QStringLiteral("nessuna risposta (%1)").arg(int(r.outcome))};
        }
        // m_running is still set, so a job queued from within done is taken by this same loop.
        job.done(result);
    }
    m_running = false;
}

MqttWatcher::MqttWatcher(quint16 port, const QByteArray &clientId, const QList<QByteArray> &filters, int protocol,
                         int firstDelayMs)
    : broker([&] {
          Service::MosquittoBroker::Settings s;
          s.host = QStringLiteral("127.0.0.1");
          s.port = port;
          s.clientId = clientId;
          s.willTopic = "test/" + clientId + "/will";
          s.willPayload = "gone";
          s.protocol = protocol;
          s.firstDelayMs = firstDelayMs;
          return s;
      }()),
      m_filters(filters)
{
    connect(&broker, &MqttBroker::connected, this, [this] {
        m_subscribed = true;
        // The call stands before the &&, so the remaining filters are still subscribed after one
        // has failed. This runs at each connection, which renews the subscriptions after a loss.
        for (const QByteArray &filter : m_filters)
            m_subscribed = broker.subscribe(filter, 2, true) && m_subscribed;
    });
    connect(&broker, &MqttBroker::disconnected, this, [this] { m_subscribed = false; });
    connect(&broker, &MqttBroker::received, this, [this](const MqttMessage &m) { messages.append(m); });
    // Started after the signals are connected, so the first connection is not missed.
    broker.start();
}

MqttWatcher::~MqttWatcher()
{
    broker.stop();
}

bool MqttWatcher::ready(int timeoutMs)
{
    // The subscription's answer is not told; a message of our own through it is.
    if (!QTest::qWaitFor([this] { return m_subscribed; }, timeoutMs))
        return false;
    // The object's address in the topic keeps two watchers in one process from taking each other's
    // probe for their own.
    const QByteArray probe = "test/ready/" + QByteArray::number(quintptr(this));
    m_subscribed = broker.subscribe(probe, 1, false);
    publish(probe, "1", false);
    return QTest::qWaitFor([this, probe] { return !on(probe).isEmpty(); }, timeoutMs);
}

bool MqttWatcher::publish(const QByteArray &topic, const QByteArray &payload, bool retain, int qos)
{
    return broker.publish(topic, payload, qos, retain);
}

QList<MqttMessage> MqttWatcher::on(const QByteArray &topic) const
{
    QList<MqttMessage> found;
    for (const MqttMessage &m : messages) {
        if (m.topic == topic)
            found.append(m);
    }
    return found;
}

bool MqttWatcher::waitFor(const QByteArray &topic, const QByteArray &payload, int timeoutMs)
{
    return QTest::qWaitFor([&] {
        const auto found = on(topic);
        // Only the newest message counts: the wanted payload followed by another one does not end
        // the wait.
        return !found.isEmpty() && found.last().payload == payload;
    }, timeoutMs);
}
