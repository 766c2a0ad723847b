/*
 * Gives a device's state in a few Italian words and prepares the holder facts they are made from.
 * fillHolder leaves a process with its name and computer, or a note, or nothing; stateText and
 * openFailure rely on that split. busyFailure goes from a holder straight to the full sentence,
 * without a probe.
 */
#include "device/portstates.h"

#include <cerrno>

#include <QCoreApplication>

namespace PortSurvey {

QString stateText(const DeviceState &state)
{
    switch (state.state) {
    case State::Present:
        return QCoreApplication::translate("Device", "presente");
    case State::Missing:
        return QCoreApplication::translate("Device", "non trovato");
    case State::NotAccessible:
        // The group is unknown when the path could not even be looked at.
        if (state.facts.group.isEmpty())
            return QCoreApplication::translate("Device", "presente, non accessibile");
        return QCoreApplication::translate("Device", "presente, non accessibile: gruppo %1").arg(Error::excerpt(state.facts.group));
    case State::Busy:
        if (state.facts.holderPid <= 0)
            return state.facts.lockNote.isEmpty() ? QCoreApplication::translate("Device", "occupato")
                                                  : QCoreApplication::translate("Device", "occupato: %1").arg(state.facts.lockNote);
        if (state.facts.holderName.isEmpty())
            return QCoreApplication::translate("Device", "occupato dal processo %1").arg(state.facts.holderPid) + onOtherHost(state.facts);
        return QCoreApplication::translate("Device", "occupato da %1, processo %2")
            .arg(Error::excerpt(state.facts.holderName))
            .arg(state.facts.holderPid) + onOtherHost(state.facts);
    }
    return QString();
}

void fillHolder(Facts &f, const LineLock::Holder &holder)
{
    // Cleared first, so that facts used twice keep nothing of an earlier holder; None returns with
    // all four empty.
    f.holderPid = 0;
    f.holderName.clear();
    f.holderHost.clear();
    f.lockNote.clear();
    switch (holder.kind) {
    case LineLock::Holder::None:
        return;
    case LineLock::Holder::Process:
    case LineLock::Holder::OtherHost:
        f.holderPid = holder.pid;
        f.holderName = holder.program;
        f.holderHost = holder.host;
        break;
    case LineLock::Holder::Unusable:
    case LineLock::Holder::Writing:
        break;
    }
    // The pid decides, not the kind: a Process holder with pid 0 gets a note too.
    if (f.holderPid <= 0)
        f.lockNote = LineLock::describe(holder);
}

Error busyFailure(qint16 port, const QString &device, const LineLock::Holder &holder)
{
    Facts f;
    f.device = device;
    // Set here so that openFailure answers DeviceBusy even when the holder gives neither a process
    // nor a note.
    f.error = EBUSY;
    fillHolder(f, holder);
    return openFailure(port, f);
}

} // namespace PortSurvey
