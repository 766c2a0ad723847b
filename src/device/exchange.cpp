#include "device/exchange.h"

#include "device/boardstate.h"
#include "device/channel.h"
#include "device/clock.h"
#include "device/eventpump.h"
#include "device/messageboxes.h"
#include "device/serialport.h"
#include "base/appinfo.h"

#include <cmath>
#include <optional>

#include <QCoreApplication>

namespace {

constexpr double secondsPerDay = 86400.0;

using Reading = Exchange::Reading;

// over: the wait has ended, and nothing more will be read.
Reading readReply(const QByteArray &bytes, const std::optional<Channel::Switching> &sent, bool over)
{
    Reading r;
    const QString reply = QString::fromLatin1(bytes);
    if (!sent) {
        // Nothing to hold an answer against: the reply reads as a whole.
        if (!bytes.isEmpty()) {
            const auto value = Channel::statusValue(reply);
            r.kind = value ? Reading::Value : Reading::NoStatusValue;
            r.value = value.value_or(0);
        }
        return r;
    }
    const std::vector<Channel::Answer> answers = Channel::answers(reply);
    bool numbers = false;
    for (const Channel::Answer &answer : answers) {
        if (answer.kind == Channel::Answer::NoNumber)
            continue;
        numbers = true;
        if (answer.kind == Channel::Answer::Value && !Channel::agrees(answer.value, *sent)) {
            ++r.late;
            r.lateAnswer = answer.text.toLatin1();
            continue;
        }
        // Behind a late answer the read may have cut this one short ("1" of "13"): it
        // counts once its CR is in, or when the wait is over.
        if (r.late > 0 && !answer.ended && !over)
            continue;
        r.kind = answer.kind == Channel::Answer::Value ? Reading::Value : Reading::NoStatusValue;
        r.value = answer.value;
    }
    // No number anywhere: read as 0, as such a reply always was.
    if (!numbers && !answers.empty()) {
        r.kind = Reading::Value;
        r.value = 0;
    }
    return r;
}

// Appends what was read, up to the bound.
void keep(QByteArray &reply, const QByteArray &read)
{
    reply += read.left(qMax(0, Exchange::replyLimit - int(reply.size())));
}

// The port number with a blank in front of a non-negative number, as the status texts
// have always shown it ("STATO COM  1: Connesso").
QString portText(qint16 port)
{
    return port >= 0 ? QLatin1Char(' ') + QString::number(port) : QString::number(port);
}

} // namespace

QString Exchange::noAnswerTitle() { return QCoreApplication::translate("Device", "Attenzione"); }

QString Exchange::noAnswerText()
{
    return QCoreApplication::translate("Device", "Nessuna risposta dal BX24 o dal modulo Bluetooth");
}

Exchange::Exchange(SerialPort &port, ExchangeView &view, Clock &clock, EventPump &pump,
                   MessageBoxes &boxes)
    : m_port(port), m_view(view), m_clock(clock), m_pump(pump), m_boxes(boxes)
{
}

QString Exchange::connectedText(qint16 port)
{
    return QCoreApplication::translate("Device", "STATO COM %1: Connesso").arg(portText(port));
}

QString Exchange::disconnectedText(qint16 port)
{
    return QCoreApplication::translate("Device", "STATO COM %1: Disconnesso").arg(portText(port));
}

ExchangeResult Exchange::run(const QByteArray &cmd)
{
    ExchangeResult result;
    m_turnAwaited = QDateTime();
    if (m_port.portOpen() && !m_holdLine) {
        result.outcome = ExchangeResult::AlreadyOpen;
    } else {
        bool locked = false;
        const auto sent = Channel::switchingOf(cmd);
        // The output's turn is awaited before the line is taken, so that the wait keeps no
        // other program off the line; it is looked at again once the line is held.
        if (sent && !m_port.portOpen() && !waitForTurn(m_port.commPort(), sent->index + 1, locked)) {
            result.outcome = ExchangeResult::Abandoned;
            return result;
        }
        // Goes by the state read back; the error only explains a failure, it shows no box.
        Error opening = m_port.portOpen() ? Error() : m_port.setPortOpen(true);
        if (!m_port.portOpen() && opening.code == Error::DeviceBusy) {
            // Another program's exchange holds the line: wait for it as for an answer.
            if (!locked)
                m_view.buttonLock(false);
            locked = true;
            if (!waitForLine(opening)) {
                result.outcome = ExchangeResult::Abandoned;
                return result;
            }
        }
        if (!m_port.portOpen()) {
            result.error = opening ? opening
                                   : Error::make(Error::OpenFailed,
                                                 QCoreApplication::translate("Device", "La porta Com%1 non si è aperta")
                                                     .arg(m_port.commPort()));
            m_view.setPortStateDetail(result.error.description);
            if (locked)
                m_view.buttonLock(true);
        } else {
            m_view.setPortStateDetail(QString());
            m_view.setPortStateText(connectedText(m_port.commPort()));
            // The record goes to the port opened, whatever "Setup COM" chooses meanwhile.
            const qint16 com = m_port.commPort();
            Step step;
            // The rest of the command's group goes off first, each on its own answer: an
            // output whose state no answer has told yet is taken as on.
            if (sent && sent->on) {
                const QList<int> partners = m_safety.partners(sent->index + 1);
                std::optional<qint16> known;
                if (m_states)
                    known = m_states->state(com).status;
                bool switched = false;
                for (int other : partners) {
                    if (known && !Channel::lampStates(*known)[other - 1])
                        continue;
                    const Channel::Switching off{other - 1, false};
                    step = send(Channel::command(other - 1, false), off, com, locked);
                    if (step.abandoned) {
                        result.outcome = ExchangeResult::Abandoned;
                        return result;
                    }
                    if (step.error || step.reading.kind != Reading::Value || !m_port.portOpen()) {
                        result.interlockRefusal =
                            QCoreApplication::translate("Device", "uscita %1 non accesa: l'uscita %2 dello stesso gruppo non ha "
                                           "confermato lo spegnimento")
                                .arg(sent->index + 1)
                                .arg(other);
                        break;
                    }
                    known = step.reading.value;
                    m_view.ledStatus(step.reading.value);
                    if (m_states)
                        m_states->record(com, step.reading.value);
                    switched = true;
                }
                if (result.interlockRefusal.isEmpty() && switched && !pause(m_safety.waitMs)) {
                    result.outcome = ExchangeResult::Abandoned;
                    return result;
                }
            }
            if (result.interlockRefusal.isEmpty()) {
                step = send(cmd, sent, com, locked);
                if (step.abandoned) {
                    result.outcome = ExchangeResult::Abandoned;
                    return result;
                }
            }
            Error error = step.error;
            QByteArray reply = step.reply;
            const Reading reading = step.reading;
            result.reply = reply;
            result.lateAnswers = reading.late;
            result.lateAnswer = reading.lateAnswer;
            if (!m_port.portOpen() && !error)
                error = m_port.lineError();
            if (error) {
                result.outcome = ExchangeResult::LineFailed;
                result.error = error;
                m_boxes.warning(AppInfo::title, error.description);
            } else if (reading.kind == Reading::Pending) {
                result.outcome = ExchangeResult::NoAnswer;
                m_boxes.warning(noAnswerTitle(), noAnswerText());
                // The line may go away while the box is open; say so, as during the wait.
                if (!m_view.exchangeAbandoned() && !m_port.portOpen()) {
                    if (const Error lost = m_port.lineError()) {
                        result.outcome = ExchangeResult::LineFailed;
                        result.error = lost;
                        m_boxes.warning(AppInfo::title, lost.description);
                    }
                }
            } else if (reading.kind == Reading::Value) {
                result.outcome = ExchangeResult::Answered;
                result.value = reading.value;
                m_view.ledStatus(reading.value);
                if (m_states)
                    m_states->record(com, reading.value);
            } else {
                result.outcome = ExchangeResult::NoStatusValue;
            }
            if (!result.interlockRefusal.isEmpty() && !m_view.exchangeAbandoned())
                m_boxes.warning(AppInfo::title, result.interlockRefusal);
            if (m_view.exchangeAbandoned())
                return result;
            if (!m_holdLine) {
                [[maybe_unused]] const Error closed = m_port.setPortOpen(false);
            }
            m_view.buttonLock(true);
        }
    }
    m_view.setPortStateText(disconnectedText(m_port.commPort()));
    return result;
}

Exchange::Step Exchange::send(const QByteArray &cmd, const std::optional<Channel::Switching> &sent, qint16 com,
                              bool &locked)
{
    Step step;
    // Another program may have sent to the output while this one waited.
    if (sent && !waitForTurn(com, sent->index + 1, locked)) {
        step.abandoned = true;
        return step;
    }
    step.error = m_port.output(cmd);
    if (!step.error && sent && m_states)
        m_states->recordCommand(com, sent->index + 1);
    if (!locked) {
        m_view.buttonLock(false);
        locked = true;
    }
    if (step.error) {
        keep(step.reply, m_port.input());
        return step;
    }
    // Rounded to the nearest whole second, ties to even, as the wait's timing depends on;
    // kept for the whole wait, however often it goes on.
    const qint32 mark = qint32(std::nearbyint(m_clock.secondsSinceMidnight()));
    for (;;) {
        if (!wait(mark)) {
            step.abandoned = true;
            return step;
        }
        keep(step.reply, m_port.input());
        const bool over = !m_port.portOpen() || since(mark) > m_timeLimit;
        step.reading = readReply(step.reply, sent, over);
        // Only late answers so far: this command's may still come in time.
        if (step.reading.kind != Reading::Pending || over)
            break;
    }
    return step;
}

bool Exchange::pause(int ms)
{
    const double start = m_clock.secondsSinceMidnight();
    for (double rest; (rest = ms / 1000.0 - since(start)) > 0;) {
        m_pump.serve(rest);
        if (m_view.exchangeAbandoned())
            return false;
    }
    return true;
}

double Exchange::since(double start) const
{
    const double e = m_clock.secondsSinceMidnight() - start;
    // The clock starts again at midnight; a wait across it must still end.
    return e < -secondsPerDay / 2 ? e + secondsPerDay : e;
}

bool Exchange::waitForLine(Error &opening)
{
    // The clock's sums are not exact: a microsecond short of a time is on it.
    constexpr double slack = 1e-6;
    const double start = m_clock.secondsSinceMidnight();
    // The click was for this port: one chosen in "Setup COM" meanwhile gets none of it.
    const qint16 port = m_port.commPort();
    // The pause runs from the end of each try, which takes time of its own: tries on a
    // fixed beat could keep meeting the other program's exchanges at the same point.
    // Each try is at least a pause later than the one before, so their count is bounded.
    for (int tries = 0; tries <= int(busyLimit / busyPause); ++tries) {
        const double due = qMin(since(start) + busyPause, busyLimit);
        for (double left; (left = due - since(start)) > slack;) {
            m_pump.serve(left);
            if (m_view.exchangeAbandoned())
                return false;
        }
        if (m_port.commPort() != port) {
            opening = Error::make(Error::OpenFailed,
                                  QCoreApplication::translate("Device", "La porta è cambiata da Com%1 a Com%2 mentre il comando aspettava "
                                                 "la linea: il comando non è stato inviato")
                                      .arg(port)
                                      .arg(m_port.commPort()));
            break;
        }
        opening = m_port.setPortOpen(true);
        if (m_port.portOpen() || opening.code != Error::DeviceBusy || due >= busyLimit - slack)
            break;
    }
    return true;
}

bool Exchange::waitForTurn(qint16 com, int output, bool &locked)
{
    if (!m_states)
        return true;
    const QDateTime last = m_states->lastCommand(com, output);
    // The command already waited for is no reason to wait again.
    if (!last.isValid() || last == m_turnAwaited)
        return true;
    m_turnAwaited = last;
    constexpr double spacing = BoardStates::commandSpacingMs / 1000.0;
    // A last command stamped in the future (the time of day set back) waits one spacing,
    // no more.
    const double ago = qMax(0.0, last.msecsTo(m_states->now()) / 1000.0);
    const double left = spacing - ago;
    if (left <= 0)
        return true;
    // The buttons are locked while the command waits, as while the line is awaited.
    if (!locked) {
        m_view.buttonLock(false);
        locked = true;
    }
    const double start = m_clock.secondsSinceMidnight();
    for (double rest; (rest = left - since(start)) > 0;) {
        m_pump.serve(rest);
        if (m_view.exchangeAbandoned())
            return false;
    }
    return true;
}

bool Exchange::wait(qint32 mark)
{
    for (;;) {
        // Sleeps until an event or the deadline; the small margin lets the clock pass it.
        m_pump.serve(m_timeLimit - since(mark) + 0.001);
        if (m_view.exchangeAbandoned())
            return false;
        const qint16 waiting = qint16(qMin(m_port.inBufferCount(), 32767));
        if (since(mark) > m_timeLimit)
            return true;
        if (waiting >= answerThreshold)
            return true;
        // The line went away: nothing more will arrive.
        if (!m_port.portOpen())
            return true;
    }
}
