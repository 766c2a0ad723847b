/*
 * Answers two commands from what is already stored: one prints the recorded state of a port, the
 * other sets or clears an output's name. Both pick the port through chosenPort() first and end
 * with UsageError when it gives none, before any state or name is touched. For the state, one
 * BoardState feeds the printed status, its age and the limits, so the parts of the answer agree
 * with each other. The exit status follows from whether a status is recorded, whatever the output
 * format.
 */
#include "ctl/boardrecord.h"

#include "ctl/console.h"
#include "ctl/report.h"
#include "ctl/switching.h"
#include "device/boardstate.h"
#include "device/channel.h"
#include "device/outputnames.h"
#include "device/pendingoffs.h"
#include "device/safety.h"

#include <QCoreApplication>


namespace Ctl {

namespace {

// Seconds as the age reads best: "12 s", "5 min", "3 h".
QString ageText(qint64 ms)
{
    // A negative age, as after the clock was set back, counts as 0; the division drops the
    // fraction, so 1999 ms is 1 s.
    const qint64 s = qMax<qint64>(0, ms / 1000);
    // The unit changes only from two whole ones on, rounding down: 119 s stays "119 s", 120 s is
    // "2 min", 7199 s is "119 min" and 7200 s is "2 h".
    if (s < 120)
        return QStringLiteral("%1 s").arg(s);
    if (s < 2 * 3600)
        return QStringLiteral("%1 min").arg(s / 60);
    return QStringLiteral("%1 h").arg(s / 3600);
}

} // namespace

namespace {

// Each output's MaxOn, and the time left until morvaned switches it off: the off it keeps
// pending (a pulse's end or the limit), or for one on with no such off, its last command
// plus the limit, as morvaned counts it while it runs.
struct Limits
{
    QString comments;  // "# LED2: MaxOn 30 s, spenta da morvaned tra 12.5 s\n"
    QString json;      // ",\"maxOn\":{\"LED2\":30},\"offIn\":{\"LED2\":12.5}", or empty
};

// Builds the text and the JSON form in the same pass, so that they cannot disagree; the caller
// uses one of them.
Limits limits(const Program::Services &services, qint16 com, const BoardState &state)
{
    Limits l;
    const ::Safety::Settings safety = ::Safety::read(*services.store);
    const QList<PendingOffs::Off> pending = PendingOffs::read(services.offsFolder, com);
    // Taken once, so that the times left of all outputs count from the same instant.
    const QDateTime now = services.states->now();
    QStringList maxOn;
    QStringList offIn;
    for (int i = 0; i < ::Safety::outputs; ++i) {
        const auto max = safety.maxOnMs[size_t(i)];
        std::optional<qint64> left;
        bool pulse = false;
        for (const PendingOffs::Off &off : pending) {
            // Stored offs number the outputs from 1, the loop from 0. With several offs for one
            // output the last in the list counts.
            if (off.output == i + 1) {
                // A deadline already past gives 0, which is still a value: the tests of left below
                // ask whether there is an off, not whether time remains.
                left = qMax<qint64>(0, now.msecsTo(off.deadline));
                pulse = !off.limit;
            }
        }
        const QDateTime since = services.states->lastCommand(com, i + 1);
        // The estimate needs a limit, a recorded status with the lamp lit and a known last
        // command. With a limit of 30 s and a command 12 s old, 18 s are left.
        if (!left && max && state.status && Channel::lampStates(*state.status)[size_t(i)] && since.isValid())
            left = qMax<qint64>(0, now.msecsTo(since.addMSecs(*max)));
        // A pulse can leave an off pending on an output that has no limit, so either one is enough
        // for a line.
        if (!max && !left)
            continue;
        const QString led = QStringLiteral("LED%1").arg(i + 1);
        QStringList parts;
        if (max) {
            maxOn << QStringLiteral("\"%1\":%2").arg(led, QString::number(*max / 1000.0));
            parts << QStringLiteral("MaxOn %1").arg(::Safety::secondsText(*max));
        }
        if (left) {
            offIn << QStringLiteral("\"%1\":%2").arg(led, QString::number(*left / 1000.0, 'f', 3));
            parts << (pulse ? QCoreApplication::translate("Ctl", "spenta da morvaned tra %1 (fine dell'impulso)")
                            : QCoreApplication::translate("Ctl", "spenta da morvaned tra %1"))
                         .arg(::Safety::secondsText(int(*left)));
        }
        l.comments += QStringLiteral("# %1: %2\n").arg(led, parts.join(QStringLiteral(", ")));
    }
    // Both keys appear as soon as one has an entry, the other then as {}. The leading comma lets
    // the text follow the fields already written.
    if (!maxOn.isEmpty() || !offIn.isEmpty())
        l.json = QStringLiteral(",\"maxOn\":{%1},\"offIn\":{%2}").arg(maxOn.join(QLatin1Char(',')),
                                                                     offIn.join(QLatin1Char(',')));
    return l;
}

} // namespace

int runState(const Args &args, const Program::Services &services, Console::Terminal &terminal)
{
    const auto com = chosenPort(args, *services.store, terminal);
    if (!com)
        return UsageError;
    const BoardState state = services.states->state(*com);
    const auto names = OutputNames::names(*services.store, *com);
    const QString port = QStringLiteral("Com%1").arg(*com);
    const qint64 ageMs = state.status ? state.updated.msecsTo(services.states->now()) : 0;
    // Goes out before the test for quiet, so a quiet run still says why it ends with NoAnswer.
    if (!state.status)
        terminal.error(QCoreApplication::translate("Ctl", "%1: nessuno stato registrato (nessun programma ha letto una risposta della "
                                      "scheda da quando la sessione è iniziata)")
                           .arg(port));
    if (args.quiet)
        return state.status ? int(Answered) : int(NoAnswer);
    if (args.json) {
        QString text = QStringLiteral("{\"port\":%1,").arg(Console::jsonString(port));
        if (state.status) {
            text += stateFields(*state.status)
                  + QStringLiteral(",\"updated\":%1,\"age\":%2,\"program\":%3")
                        .arg(Console::jsonString(state.updated.toString(Qt::ISODateWithMs)),
                             QString::number(qMax<qint64>(0, ageMs) / 1000.0, 'f', 3),
                             Console::jsonString(state.program));
        } else {
            // The four keys stay present as null, while the fields from stateFields() are left
            // out.
            text += QStringLiteral("\"status\":null,\"updated\":null,\"age\":null,\"program\":null");
        }
        terminal.out(text + nameField(names) + limits(services, *com, state).json + QStringLiteral("}\n"));
    } else if (state.status) {
        // toString() converts nothing: the UTC label relies on updated being held in UTC.
        terminal.out(statesText(*state.status, false)
                     + QCoreApplication::translate("Ctl", "# %1: letto da %2 %3 fa (%4 UTC)\n")
                           .arg(port, state.program, ageText(ageMs),
                                state.updated.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                     + nameComments(names) + limits(services, *com, state).comments);
    } else {
        terminal.out(nameComments(names) + limits(services, *com, state).comments);
    }
    return state.status ? int(Answered) : int(NoAnswer);
}

int runName(const Args &args, const Program::Services &services, Console::Terminal &terminal)
{
    const auto com = chosenPort(args, *services.store, terminal);
    if (!com)
        return UsageError;
    const QString output = QStringLiteral("LED%1 di Com%2").arg(args.channel).arg(*com);
    // Refused and failed as map is: a text that cannot name an output is a usage error.
    if (args.name) {
        // Checked before saving, so that a bad text ends as UsageError and SaveFailed is left to
        // the store's own errors.
        if (const QString why = OutputNames::refusal(*args.name); !why.isEmpty()) {
            terminal.error(QCoreApplication::translate("Ctl", "%1 non nominata: %2").arg(output, why));
            return UsageError;
        }
    }
    const Error e = args.name ? OutputNames::save(*services.store, *com, args.channel, *args.name)
                              : OutputNames::remove(*services.store, *com, args.channel);
    if (e) {
        terminal.error(e.description);
        return SaveFailed;
    }
    if (!args.quiet) {
        // The name is filled in last, so a "%1" inside it is not taken for a placeholder.
        terminal.out(args.name ? QStringLiteral("Com%1: LED%2 = %3\n").arg(*com).arg(args.channel).arg(args.name->trimmed())
                               : QCoreApplication::translate("Ctl", "Com%1: LED%2 senza nome\n").arg(*com).arg(args.channel));
    }
    return Answered;
}

} // namespace Ctl
