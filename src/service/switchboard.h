#pragma once

#include "device/boardstate.h"
#include "device/portmap.h"
#include "service/api.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class Clock;
class EventPump;
class SerialPort;
class SettingsStore;

namespace Service {

// The boards as morvaned switches them, on the thread of the Qt event loop: one exchange at
// a time, through the panel's own Exchange, each over the port as the panel sets it up.
// Commands to one output keep at least minimumGapMs apart; one that comes sooner waits its
// turn, and of several waiting for one output only the latest is sent, the others being
// answered with what the board then reports. Pulses switch their output off when due.
class Switchboard : public QObject
{
    Q_OBJECT
public:
    using PortLookup = std::function<PortTarget(qint16 number)>;
    using Done = std::function<void(const SwitchReply &)>;

    struct Services
    {
        std::shared_ptr<SettingsStore> store;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<EventPump> pump;
        std::shared_ptr<BoardStates> states;
        std::function<std::shared_ptr<SerialPort>(PortLookup lookup)> makePort;
        // Where the pending offs are kept, one file per Com port, so that they outlive a
        // kill; empty: kept in memory only.
        QString offsFolder;
    };

    // A relay switched faster than this wears out in hours; the record keeps the other
    // programs' commands, so the distance holds whoever sent the last one.
    static constexpr int minimumGapMs = BoardStates::commandSpacingMs;
    // A pulse's off is tried this often, as morvane-ctl tries it, this far apart.
    static constexpr int offAttempts = 3;
    static constexpr int offPauseMs = 200;

    Switchboard(Services services, QList<qint16> coms, QObject *parent = nullptr);
    ~Switchboard() override;

    QList<qint16> coms() const { return m_coms; }
    BoardView board(qint16 com) const;
    // outputs ascending; done is called on this thread once they are sent or have failed.
    // pulseMs: the on of a pulse of that length, whose off is kept before the on is sent.
    void submit(qint16 com, const QList<QPair<int, bool>> &outputs, Done done,
                std::optional<int> pulseMs = std::nullopt);
    // A pulse lasts at most the output's MaxOn.
    void pulse(qint16 com, int output, int ms);
    // Before the program ends: every output with an off pending (a pulse or a MaxOn) is
    // switched off now. Returns a line for each, to be logged.
    QStringList finishPulses();

signals:
    // The record of com changed, by this program or another.
    void boardChanged(qint16 com);

private:
    struct Job
    {
        qint16 com = 0;
        QList<QPair<int, bool>> outputs;
        std::vector<Done> waiting;
        std::optional<int> pulseMs;
    };
    // An off pending: a pulse's end, or an output's MaxOn.
    struct Pulse
    {
        QTimer *timer = nullptr;
        qint64 endMs = 0;  // on m_elapsed
        QDateTime deadline;  // the same in UTC, for the file
        bool limit = false;  // from MaxOn, not a pulse
    };
    static int key(qint16 com, int output) { return com * 8 + output; }

    void schedule();
    SwitchReply run(const Job &job);
    qint64 dueIn(const Job &job) const;
    void switchOff(qint16 com, int output, int attempt);
    // The off of output due in ms; replaces the one pending.
    void setOff(qint16 com, int output, qint64 ms, bool limit);
    void dropOff(int k);
    // Brings the MaxOn offs of com in line with the record: an output on is off by its
    // last command plus MaxOn, one off has nothing pending for its limit.
    void reviewLimits(qint16 com);
    void saveOffs(qint16 com) const;
    void loadOffs(qint16 com);

    Services m_services;
    QList<qint16> m_coms;
    std::deque<std::shared_ptr<Job>> m_queue;
    bool m_running = false;
    QTimer m_turn;  // the head of the queue waits for its output's turn
    QElapsedTimer m_elapsed;
    QHash<int, qint64> m_lastSent;  // by key(), on m_elapsed
    QHash<int, Pulse> m_pulses;
};

} // namespace Service
