#pragma once

#include "service/api.h"

#include <QPointer>

#include <memory>
#include <condition_variable>
#include <mutex>

namespace Service {

class Switchboard;

// The boards as the HTTP server's threads reach them: each call is handed to the thread of
// the switchboard's event loop, where the exchange runs, and waited for with a bound, so
// that no thread of the server touches the port, the store or the record itself.
class Dispatcher final : public Backend
{
public:
    // How long a request waits for its turn and its exchanges: several requests queued on
    // one line, each with up to 2 s of waiting for the line and 1 s for the answer.
    static constexpr int waitLimitMs = 30000;

    explicit Dispatcher(Switchboard &switchboard);

    QList<qint16> boards() const override { return m_coms; }
    BoardView board(qint16 com) override;
    SwitchReply switchOutputs(qint16 com, const QList<QPair<int, bool>> &outputs) override;
    void pulse(qint16 com, int output, int ms) override;

    // From the switchboard's thread, before the event loop stops: every wait ends now with
    // Busy, and later calls return at once.
    void close();

private:
    // Runs work on the switchboard's thread and waits until it calls back, or the bound.
    template<typename Result, typename Work>
    std::optional<Result> call(Work work);

    // Kept by every answer on its way, which may come after the Dispatcher is gone.
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable woken;
        bool closed = false;
    };

    QPointer<Switchboard> m_switchboard;
    QList<qint16> m_coms;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

} // namespace Service
