/*
 * Carries calls from the server's threads to the switchboard's event loop and brings the results
 * back. call() queues the work there, then sleeps on a condition variable until the answer, the
 * time limit or close() wakes it. pulse() queues its work without waiting. The mutex in the shared
 * state guards both the closed flag and the result slots.
 */
#include "service/dispatcher.h"

#include "service/switchboard.h"

#include <QMetaObject>

#include <chrono>
#include <memory>

namespace Service {

namespace {

SwitchReply busy()
{
    SwitchReply reply;
    reply.outcome = SwitchReply::Busy;
    reply.error = QStringLiteral("morvaned non ha potuto eseguire il comando in tempo: riprovare");
    return reply;
}

} // namespace

Dispatcher::Dispatcher(Switchboard &switchboard) : m_switchboard(&switchboard), m_coms(switchboard.coms()) {}

template<typename Result, typename Work>
std::optional<Result> Dispatcher::call(Work work)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->closed)
            return std::nullopt;
    }
    // Shared with the switchboard's thread, which may answer after this wait gave up.
    struct Slot
    {
        std::optional<Result> result;
    };
    auto slot = std::make_shared<Slot>();
    // Holds the shared state and the slot by shared pointer, not the Dispatcher, so a late answer
    // still writes to live memory.
    auto answer = [shared = m_shared, slot](Result result) {
        {
            std::lock_guard lock(shared->mutex);
            slot->result = std::move(result);
        }
        shared->woken.notify_all();
    };
    QMetaObject::invokeMethod(
        m_switchboard.data(), [sb = m_switchboard, work, answer] {
            if (sb)
                work(*sb, answer);
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_shared->mutex);
    // An empty result means the limit passed or close() came first. The queued work is not
    // withdrawn by that and may still run; an answer already in the slot is returned even after
    // close().
    m_shared->woken.wait_for(lock, std::chrono::milliseconds(waitLimitMs),
                             [&] { return slot->result.has_value() || m_shared->closed; });
    return slot->result;
}

BoardView Dispatcher::board(qint16 com)
{
    auto view = call<BoardView>([com](Switchboard &sb, auto answer) { answer(sb.board(com)); });
    if (view)
        return *view;
    // Without an answer in time the board reads as one with no status, not as an error.
    BoardView unknown;
    unknown.com = com;
    return unknown;
}

SwitchReply Dispatcher::switchOutputs(qint16 com, const QList<QPair<int, bool>> &outputs)
{
    auto reply = call<SwitchReply>([com, outputs](Switchboard &sb, auto answer) {
        sb.submit(com, outputs, [answer](const SwitchReply &r) { answer(r); });
    });
    return reply ? *reply : busy();
}

void Dispatcher::pulse(qint16 com, int output, int ms)
{
    {
        std::lock_guard lock(m_shared->mutex);
        if (m_shared->closed)
            return;
    }
    QMetaObject::invokeMethod(
        m_switchboard.data(), [sb = m_switchboard, com, output, ms] {
            if (sb)
                sb->pulse(com, output, ms);
        },
        Qt::QueuedConnection);
}

void Dispatcher::close()
{
    {
        // Set under the mutex, so a waiter about to sleep cannot miss it.
        std::lock_guard lock(m_shared->mutex);
        m_shared->closed = true;
    }
    m_shared->woken.notify_all();
}

} // namespace Service
