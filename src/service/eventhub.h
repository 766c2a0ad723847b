#pragma once

#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace Service {

// The board changes on their way to the event streams: published on the event loop's
// thread, each taken by every stream open at the time on its own thread of the server.
class EventHub
{
public:
    // The most streams at once, each holding a thread of the server.
    static constexpr int streamLimit = 8;
    // A stream that lets this many changes pile up is too slow to follow, and is ended.
    static constexpr int backlogLimit = 64;

    class Stream
    {
    public:
        // The next change, nothing once waitMs passed without one, or an empty array
        // when the stream is ended (the hub closed, or the stream fell behind).
        std::optional<QByteArray> next(int waitMs);

    private:
        friend class EventHub;
        explicit Stream(EventHub &hub) : m_hub(hub) {}
        EventHub &m_hub;
        std::deque<QByteArray> m_pending;
        bool m_ended = false;
    };

    EventHub() = default;
    EventHub(const EventHub &) = delete;
    EventHub &operator=(const EventHub &) = delete;

    // Nothing when streamLimit streams are open or the hub is closed.
    std::shared_ptr<Stream> open();
    void release(const std::shared_ptr<Stream> &stream);
    void publish(const QByteArray &data);
    // Ends every stream, now and to come.
    void close();
    int streams() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_woken;
    std::list<std::shared_ptr<Stream>> m_streams;
    bool m_closed = false;
};

} // namespace Service
