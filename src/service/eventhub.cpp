/*
 * Hands each published change to the queues of the open streams, from which their own threads take
 * it. One mutex guards the list, the queues and the flags, and one condition variable wakes all
 * waiters, which then check their own stream. A stream refers to its hub, so the hub must outlive
 * it.
 */
#include "service/eventhub.h"

#include <algorithm>
#include <chrono>

namespace Service {

std::optional<QByteArray> EventHub::Stream::next(int waitMs)
{
    std::unique_lock lock(m_hub.m_mutex);
    m_hub.m_woken.wait_for(lock, std::chrono::milliseconds(waitMs),
                           [this] { return m_ended || !m_pending.empty(); });
    // The end goes before the backlog: changes still queued are dropped.
    if (m_ended)
        return QByteArray();
    if (m_pending.empty())
        return std::nullopt;
    QByteArray data = std::move(m_pending.front());
    m_pending.pop_front();
    return data;
}

std::shared_ptr<EventHub::Stream> EventHub::open()
{
    std::lock_guard lock(m_mutex);
    if (m_closed || int(m_streams.size()) >= streamLimit)
        return nullptr;
    std::shared_ptr<Stream> stream(new Stream(*this));
    m_streams.push_back(stream);
    return stream;
}

void EventHub::release(const std::shared_ptr<Stream> &stream)
{
    std::lock_guard lock(m_mutex);
    // An ended stream keeps its place towards streamLimit until it is released here.
    m_streams.remove(stream);
}

void EventHub::publish(const QByteArray &data)
{
    {
        std::lock_guard lock(m_mutex);
        for (const auto &stream : m_streams) {
            // With 64 changes waiting, the next one is not queued but ends the stream.
            if (int(stream->m_pending.size()) >= backlogLimit)
                stream->m_ended = true;
            else
                stream->m_pending.push_back(data);
        }
    }
    m_woken.notify_all();
}

void EventHub::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        for (const auto &stream : m_streams)
            stream->m_ended = true;
    }
    m_woken.notify_all();
}

int EventHub::streams() const
{
    std::lock_guard lock(m_mutex);
    return int(m_streams.size());
}

} // namespace Service
