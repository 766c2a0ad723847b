#include "service/httpserver.h"

#include "service/api.h"
#include "service/eventhub.h"

#include "service/options.h"

#include <QThread>
#include <QThreadPool>

#include <httplib.h>
#include <chrono>
#include <thread>

namespace Service {

namespace {

// Threads for the server: one for each event stream and as many for the requests.
constexpr int threadCount = 2 * EventHub::streamLimit;

bool isLoopback(const std::string &address)
{
    return loopbackAddress(QString::fromStdString(address));
}

QByteArray bytes(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

std::string text(const QByteArray &bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The server's request threads are Qt's own, as is its listening thread: Qt frees what a
// thread kept for itself (QRegularExpression's JIT stack, say) as that thread of its own
// ends, before the join returns. A plain thread that touched Qt is adopted instead, and on
// Windows cleaned up later by a watcher thread, which could still be at it while the
// process's statics were being destroyed, and crashed the service on its way out.
class QtTaskQueue final : public httplib::TaskQueue
{
public:
    explicit QtTaskQueue(int threads)
    {
        m_pool.setMaxThreadCount(threads);
        m_pool.setExpiryTimeout(-1);
    }
    void enqueue(std::function<void()> fn) override { m_pool.start(std::move(fn)); }
    void shutdown() override { m_pool.waitForDone(); }

private:
    QThreadPool m_pool;
};

} // namespace

HttpServer::HttpServer(Api &api, EventHub &hub) : m_api(api), m_hub(hub), m_server(std::make_unique<httplib::Server>())
{
    httplib::Server &server = *m_server;
    server.new_task_queue = [] { return new QtTaskQueue(threadCount); };
    server.set_payload_max_length(size_t(Api::bodyLimit));
    server.set_read_timeout(timeoutSeconds, 0);
    server.set_write_timeout(timeoutSeconds, 0);
    server.set_keep_alive_timeout(idleSeconds);
    server.set_keep_alive_max_count(100);
    // An answer goes out in more than one write: without this the second waits for the
    // peer's delayed acknowledgement, some 40 ms.
    server.set_tcp_nodelay(true);
    server.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        if (req.headers.size() > size_t(headerLimit)) {
            res.status = 431;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    const auto handler = [this](const httplib::Request &req, httplib::Response &res) {
        Request request;
        request.method = bytes(req.method);
        request.path = bytes(req.path);
        for (const auto &[name, value] : req.headers)
            request.headers.emplace_back(bytes(name), bytes(value));
        request.body = bytes(req.body);
        request.local = m_loopback && isLoopback(req.remote_addr);
        const Response response = m_api.handle(request);
        res.status = response.status;
        for (const auto &[name, value] : response.headers)
            res.set_header(text(name), text(value));
        if (!response.events) {
            res.set_content(text(response.body), text(response.contentType));
            return;
        }
        const std::shared_ptr<EventHub::Stream> stream = m_hub.open();
        if (!stream) {
            res.status = 503;
            res.set_content("{\"error\":\"troppi flussi di eventi aperti\"}", "application/json; charset=utf-8");
            return;
        }
        res.set_chunked_content_provider(
            text(response.contentType),
            [stream, first = true](size_t, httplib::DataSink &sink) mutable {
                if (first) {
                    // The headers go out with the first bytes: a client sees the stream open.
                    first = false;
                    static const char opened[] = ": morvaned\n\n";
                    return sink.write(opened, sizeof opened - 1);
                }
                const std::optional<QByteArray> data = stream->next(keepAliveMs);
                if (data && data->isEmpty())
                    return false;
                const std::string event = data ? "data: " + text(*data) + "\n\n" : std::string(":\n\n");
                return sink.write(event.data(), event.size());
            },
            [this, stream](bool) { m_hub.release(stream); });
    };
    const char *const any = ".*";
    server.Get(any, handler);
    server.Post(any, handler);
    server.Put(any, handler);
    server.Delete(any, handler);
    server.Patch(any, handler);
    server.Options(any, handler);
}

HttpServer::~HttpServer()
{
    stop();
}

bool HttpServer::start(const QString &host, quint16 port)
{
    m_loopback = loopbackAddress(host);
    httplib::Server &server = *m_server;
    if (port == 0) {
        const int bound = server.bind_to_any_port(host.toStdString());
        if (bound <= 0)
            return false;
        m_port = quint16(bound);
    } else {
        if (!server.bind_to_port(host.toStdString(), port))
            return false;
        m_port = port;
    }
    m_thread.reset(QThread::create([&server] { server.listen_after_bind(); }));
    m_thread->start();
    // The server's stop() reaches only a loop already running: a stop asked before the
    // thread got there would leave it listening for good, and the join waiting on it.
    for (int waited = 0; !server.is_running() && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void HttpServer::stop()
{
    m_hub.close();
    if (m_thread) {
        m_server->stop();
        m_thread->wait();
        m_thread.reset();
    }
}

} // namespace Service
