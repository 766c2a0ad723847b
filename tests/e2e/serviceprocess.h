#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>
#include <memory>
#include <thread>
#include <vector>

namespace httplib {
class Client;
}

// morvaned run as a child process for end-to-end tests, with the settings of the test's
// own XDG_CONFIG_HOME. It ends with this object, and with the test process.
class ServiceProcess
{
public:
    ServiceProcess() = default;
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    // Starts program with args (and "--listen 127.0.0.1:0" unless args name --listen), in
    // front of it prefix (e.g. "ip netns exec NAME"), and waits for the line that names the
    // port. False if it did not come in time; errorOutput() then says why.
    bool start(const QStringList &args, const QStringList &prefix = {}, int timeoutMs = 15000);
    quint16 port() const { return m_port; }
    QString errorOutput();
    // Ends it with SIGTERM; its exit status, or -1.
    int stop(int timeoutMs = 15000);
    QProcess &process() { return m_process; }

    static QString program();

private:
    QProcess m_process;
    QByteArray m_stderr;
    quint16 m_port = 0;
};

// An event stream read on a thread of its own, through cpp-httplib's client, until stop()
// or its bound of events or time.
class EventReader
{
public:
    EventReader(const QString &host, quint16 port, const QByteArray &token = QByteArray());
    ~EventReader();
    // The "data:" lines' text so far, in order.
    QList<QByteArray> events();
    // Serves the Qt event loop until count events came, or the time is up.
    bool waitFor(int count, int timeoutMs);
    bool opened() const { return m_opened; }
    void stop();

private:
    std::unique_ptr<httplib::Client> m_client;
    std::thread m_thread;
    std::mutex m_mutex;
    QList<QByteArray> m_events;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
};
