#include "service/switchboard.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"
#include "ctl/console.h"
#include "device/boardstate.h"
#include "device/channel.h"
#include "device/safety.h"
#include "device/exchange.h"
#include "device/outputnames.h"
#include "device/pendingoffs.h"
#include "device/serialport.h"
#include "service/heldline.h"

#include <QCoreApplication>

namespace Service {

namespace {

// The exchange's messages as text, for the answer that carries them.
class TextSink final : public Console::Sink
{
public:
    bool write(const QString &) override { return true; }
    bool closed() const override { return false; }
    bool intact() const override { return true; }
};

QString lineName(qint16 com, const QString &device)
{
    // As morvane-ctl names the line in its messages.
    return QStringLiteral("Com%1 (%2)").arg(com).arg(Error::excerptPath(device));
}

} // namespace

Switchboard::Switchboard(Services services, QList<qint16> coms, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_coms(std::move(coms))
{
    std::sort(m_coms.begin(), m_coms.end());
    m_elapsed.start();
    m_turn.setSingleShot(true);
    m_turn.setTimerType(Qt::PreciseTimer);
    connect(&m_turn, &QTimer::timeout, this, &Switchboard::schedule);
    connect(m_services.states.get(), &BoardStates::changed, this, [this](qint16 com) {
        if (m_coms.contains(com)) {
            reviewLimits(com);
            emit boardChanged(com);
        }
    });
    // Offs a killed run left pending: those past due go at once, the others when due.
    for (qint16 com : std::as_const(m_coms)) {
        loadOffs(com);
        reviewLimits(com);
    }
}

Switchboard::~Switchboard()
{
    for (const Pulse &pulse : std::as_const(m_pulses))
        delete pulse.timer;
}

void Switchboard::setOff(qint16 com, int output, qint64 ms, bool limit)
{
    const int k = key(com, output);
    dropOff(k);
    ms = std::clamp<qint64>(ms, 0, qint64(Safety::longestMaxOnMs));
    Pulse pulse;
    pulse.timer = new QTimer(this);
    pulse.timer->setSingleShot(true);
    // A coarse timer may fire up to 5% early: an output is never let off sooner.
    pulse.timer->setTimerType(Qt::PreciseTimer);
    pulse.endMs = m_elapsed.elapsed() + ms;
    pulse.deadline = m_services.states->now().addMSecs(ms);
    pulse.limit = limit;
    connect(pulse.timer, &QTimer::timeout, this, [this, com, output, k] {
        dropOff(k);
        saveOffs(com);
        switchOff(com, output, 0);
    });
    pulse.timer->start(int(ms));
    m_pulses.insert(k, pulse);
    saveOffs(com);
}

void Switchboard::dropOff(int k)
{
    if (const auto pending = m_pulses.find(k); pending != m_pulses.end()) {
        pending->timer->deleteLater();
        m_pulses.erase(pending);
    }
}

void Switchboard::reviewLimits(qint16 com)
{
    const Safety::Settings safety = Safety::read(*m_services.store);
    const BoardState state = m_services.states->state(com);
    if (!state.status)
        return;
    const auto lamps = Channel::lampStates(*state.status);
    const QDateTime now = m_services.states->now();
    bool changed = false;
    for (int output = 1; output <= Channel::count; ++output) {
        const int k = key(com, output);
        const auto pending = m_pulses.constFind(k);
        const bool limited = pending != m_pulses.constEnd() && pending->limit;
        const auto max = safety.maxOnMs[size_t(output - 1)];
        // The count runs from the output's last switch-on, whoever sent it.
        QDateTime since = m_services.states->lastCommand(com, output);
        // A command whose answer was never recorded (its sender killed, the board silent)
        // may have switched the output on: what is pending for it stays.
        const bool unknown = since.isValid() && since > state.updated;
        if ((!lamps[size_t(output - 1)] && !unknown) || !max) {
            if (limited) {
                dropOff(k);
                changed = true;
            }
            continue;
        }
        if (!lamps[size_t(output - 1)])
            continue;
        if (!since.isValid())
            since = state.updated.isValid() ? state.updated : now;
        const QDateTime due = since.addMSecs(*max);
        if (pending == m_pulses.constEnd() || (limited && pending->deadline != due)
            || (!limited && due < pending->deadline))
            setOff(com, output, now.msecsTo(due), true);
    }
    if (changed)
        saveOffs(com);
}

void Switchboard::saveOffs(qint16 com) const
{
    QList<PendingOffs::Off> offs;
    for (auto it = m_pulses.begin(); it != m_pulses.end(); ++it) {
        if (it.key() / 8 == com)
            offs.append(PendingOffs::Off{it.key() % 8, it->deadline, it->limit});
    }
    PendingOffs::write(m_services.offsFolder, com, offs);
}

void Switchboard::loadOffs(qint16 com)
{
    const QDateTime now = m_services.states->now();
    for (const PendingOffs::Off &off : PendingOffs::read(m_services.offsFolder, com))
        setOff(com, off.output, now.msecsTo(off.deadline), off.limit);
}

BoardView Switchboard::board(qint16 com) const
{
    const BoardState state = m_services.states->state(com);
    BoardView view;
    view.com = com;
    view.status = state.status;
    view.updated = state.updated;
    view.names = OutputNames::names(*m_services.store, com);
    const Safety::Settings safety = Safety::read(*m_services.store);
    for (int i = 0; i < Channel::count; ++i) {
        view.maxOnMs[size_t(i)] = safety.maxOnMs[size_t(i)];
        if (const auto pending = m_pulses.constFind(key(com, i + 1)); pending != m_pulses.constEnd())
            view.offInMs[size_t(i)] = std::max<qint64>(0, pending->endMs - m_elapsed.elapsed());
    }
    return view;
}

void Switchboard::submit(qint16 com, const QList<QPair<int, bool>> &outputs, Done done, std::optional<int> pulseMs)
{
    // A command for this output still waiting for its turn gives way to the latest one.
    for (auto &job : m_queue) {
        if (outputs.size() == 1 && job->com == com && job->outputs.size() == 1
            && job->outputs.first().first == outputs.first().first) {
            job->outputs.first().second = outputs.first().second;
            job->pulseMs = pulseMs;
            job->waiting.push_back(std::move(done));
            return;
        }
    }
    auto job = std::make_shared<Job>();
    job->com = com;
    job->outputs = outputs;
    job->waiting.push_back(std::move(done));
    job->pulseMs = pulseMs;
    m_queue.push_back(std::move(job));
    // From a caller's own event loop pass the exchange is still running: it goes on from there.
    if (!m_running)
        schedule();
}

qint64 Switchboard::dueIn(const Job &job) const
{
    qint64 wait = 0;
    const qint64 now = m_elapsed.elapsed();
    for (const auto &[output, on] : job.outputs) {
        Q_UNUSED(on)
        const auto last = m_lastSent.constFind(key(job.com, output));
        if (last != m_lastSent.constEnd())
            wait = std::max(wait, *last + minimumGapMs - now);
        const QDateTime other = m_services.states->lastCommand(job.com, output);
        if (other.isValid())
            wait = std::max(wait, minimumGapMs - other.msecsTo(m_services.states->now()));
    }
    return wait;
}

void Switchboard::schedule()
{
    if (m_running)
        return;
    m_running = true;
    while (!m_queue.empty()) {
        const qint64 wait = dueIn(*m_queue.front());
        if (wait > 0) {
            m_turn.start(int(wait));
            break;
        }
        const std::shared_ptr<Job> job = m_queue.front();
        m_queue.pop_front();
        const SwitchReply reply = run(*job);
        for (const Done &done : job->waiting)
            done(reply);
    }
    m_running = false;
}

SwitchReply Switchboard::run(const Job &job)
{
    SwitchReply reply;
    reply.outcome = SwitchReply::Answered;
    PortTarget target;
    const std::shared_ptr<SerialPort> port = m_services.makePort([&target](qint16) { return target; });
    const SettingsStore &store = *m_services.store;
    const auto saved = [&store](const QString &key) {
        return store.get(AppInfo::title, AppInfo::propertiesSection, key, QString());
    };
    // The port as the panel sets it up: its settings and flow control from the same keys.
    Error setUp = port->setCommPort(job.com);
    if (!setUp) {
        target = portTarget(store, job.com);
        if (const QString settings = saved(AppInfo::settingsKey); !settings.isEmpty())
            setUp = port->setSettings(settings);
    }
    if (!setUp) {
        if (const QString text = saved(AppInfo::handshakingKey); !text.isEmpty()) {
            bool whole = false;
            const int mode = text.trimmed().toInt(&whole);
            setUp = whole ? port->setHandshaking(mode)
                          : Error::make(Error::BadHandshaking, QCoreApplication::translate("Service", "Controllo di flusso salvato non valido: \"%1\"")
                                                                   .arg(Error::excerpt(text)));
        }
    }
    if (setUp) {
        reply.outcome = SwitchReply::NotOpened;
        reply.error = setUp.description;
        reply.failed = job.outputs.first().first;
        reply.board = board(job.com);
        return reply;
    }

    const QString name = lineName(job.com, target.device);
    HeldLine line(port);
    for (const auto &[output, on] : job.outputs) {
        m_lastSent.insert(key(job.com, output), m_elapsed.elapsed());
        // A pulse running on the output is overtaken by this command.
        if (m_pulses.contains(key(job.com, output))) {
            dropOff(key(job.com, output));
            saveOffs(job.com);
        }
        // A pulse's off is on file before its on reaches the line, so that a kill during
        // the exchange still leaves it to the next run.
        if (job.pulseMs && on)
            setOff(job.com, output, *job.pulseMs, false);
        // So is the limit's, for the same reason.
        else if (const auto max = Safety::read(*m_services.store).maxOnMs[size_t(output - 1)]; on && max)
            setOff(job.com, output, *max, true);
        TextSink sink;
        Console::Terminal terminal(sink, sink);
        ConsoleView view;
        ConsoleBoxes boxes(terminal, name);
        // The exchange records the command and its answer in the shared record.
        Exchange exchange(line, view, *m_services.clock, *m_services.pump, boxes);
        exchange.setBoardStates(m_services.states.get());
        // Read at each exchange: morvane-ctl may have changed the groups meanwhile.
        exchange.setSafety(Safety::read(*m_services.store));
        const ExchangeResult result = exchange.run(Channel::command(output - 1, on));
        // Held back by its interlock group, the command was not sent: the refusal says why.
        if (result.outcome == ExchangeResult::Answered && result.interlockRefusal.isEmpty()) {
            reply.done.append(output);
            continue;
        }
        reply.failed = output;
        // An on that never reached the board leaves no limit pending.
        reviewLimits(job.com);
        switch (result.outcome) {
        case ExchangeResult::NotOpened:
        case ExchangeResult::AlreadyOpen:
            // Nothing was sent: no turn was used.
            m_lastSent.remove(key(job.com, output));
            reply.outcome = SwitchReply::NotOpened;
            reply.error = result.error.code == Error::DeviceBusy
                              ? QCoreApplication::translate("Service", "%1 (riprovato per %2 s)")
                                    .arg(view.detail(), QString::number(Exchange::busyLimit))
                              : view.detail();
            break;
        case ExchangeResult::NoAnswer:
            reply.outcome = SwitchReply::NoAnswer;
            reply.error = terminal.lastError();
            break;
        case ExchangeResult::NoStatusValue:
            reply.outcome = SwitchReply::NoStatusValue;
            reply.error = QCoreApplication::translate("Service", "%1: la risposta %2 non contiene un valore di stato (da -32768 a 32767)")
                              .arg(name, Console::quoted(result.reply));
            break;
        case ExchangeResult::LineFailed:
        case ExchangeResult::Abandoned:
        case ExchangeResult::Answered:
            reply.outcome = SwitchReply::LineFailed;
            reply.error = terminal.lastError();
            break;
        }
        break;
    }
    line.release();
    reply.board = board(job.com);
    return reply;
}

void Switchboard::pulse(qint16 com, int output, int ms)
{
    if (const auto max = Safety::read(*m_services.store).maxOnMs[size_t(output - 1)])
        ms = std::min(ms, *max);
    const int k = key(com, output);
    const qint64 end = m_elapsed.elapsed() + ms;
    if (const auto running = m_pulses.find(k); running != m_pulses.end() && !running->limit) {
        // Already on: the off moves later, never sooner, and never past the limit, whose
        // count runs from the switch-on.
        if (end > running->endMs)
            setOff(com, output, ms, false);
        reviewLimits(com);
        return;
    }
    submit(com, {{output, true}}, [this, com, output, ms](const SwitchReply &reply) {
        // Nothing was sent: there is nothing to switch off.
        if (reply.outcome == SwitchReply::NotOpened || reply.outcome == SwitchReply::Busy) {
            if (const auto pending = m_pulses.constFind(key(com, output));
                pending != m_pulses.constEnd() && !pending->limit) {
                dropOff(key(com, output));
                saveOffs(com);
            }
            return;
        }
        // Without an answer the on may still have reached the board: off at once.
        setOff(com, output, reply.outcome == SwitchReply::Answered ? ms : 0, false);
        reviewLimits(com);
    }, ms);
}

void Switchboard::switchOff(qint16 com, int output, int attempt)
{
    submit(com, {{output, false}}, [this, com, output, attempt](const SwitchReply &reply) {
        if (reply.outcome != SwitchReply::Answered && attempt + 1 < offAttempts) {
            QTimer::singleShot(offPauseMs, Qt::PreciseTimer, this, [this, com, output, attempt] { switchOff(com, output, attempt + 1); });
        }
    });
}

QStringList Switchboard::finishPulses()
{
    QStringList said;
    const auto pending = m_pulses;
    for (const Pulse &pulse : pending)
        delete pulse.timer;
    m_pulses.clear();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        const qint16 com = qint16(it.key() / 8);
        const int output = it.key() % 8;
        bool answered = false;
        for (int attempt = 0; attempt < offAttempts && !answered; ++attempt) {
            // The queue may hold the output's turn; at the end the off goes out as it can.
            Job off;
            off.com = com;
            off.outputs = {{output, false}};
            answered = run(off).outcome == SwitchReply::Answered;
        }
        said << (answered ? QCoreApplication::translate("Service", "Com%1: uscita %2 spenta alla chiusura (%3 in sospeso)")
                          : QCoreApplication::translate("Service", "Com%1: uscita %2 non spenta alla chiusura (%3 in sospeso): "
                                           "la scheda non ha risposto"))
                    .arg(com)
                    .arg(output)
                    .arg(it->limit ? QCoreApplication::translate("Service", "spegnimento per MaxOn") : QCoreApplication::translate("Service", "fine dell'impulso"));
    }
    for (qint16 com : std::as_const(m_coms))
        saveOffs(com);
    return said;
}

} // namespace Service
