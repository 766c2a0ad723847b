#pragma once

#include <QString>

#include <memory>

class QThread;

namespace httplib {
class Server;
}

namespace Service {

class Api;
class EventHub;

// The transport: cpp-httplib's server carries each request to Api::handle and its answer
// back, and streams the events. It parses no request itself. Bounds: the body, the
// headers' count, and time limits on reading, writing and idle connections.
class HttpServer
{
public:
    static constexpr int headerLimit = 64;
    static constexpr int timeoutSeconds = 5;
    static constexpr int idleSeconds = 5;
    // A comment on an event stream this often, so that a peer gone away is noticed.
    static constexpr int keepAliveMs = 15000;

    HttpServer(Api &api, EventHub &hub);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds host:port and serves on threads of its own; false when the bind failed.
    bool start(const QString &host, quint16 port);
    // The port bound, when start() was given 0.
    quint16 port() const { return m_port; }
    void stop();

private:
    Api &m_api;
    EventHub &m_hub;
    std::unique_ptr<httplib::Server> m_server;
    std::unique_ptr<QThread> m_thread;
    quint16 m_port = 0;
    bool m_loopback = false;
};

} // namespace Service
