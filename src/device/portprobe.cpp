#include "device/portprobe.h"

#include "device/portreasons.h"

#include <QFileInfo>

#include <cerrno>

namespace PortSurvey {

namespace {

// The device's group and this user's relation to it. A group the database does not know
// is named by its number, and lists nobody.
void fillGroupFacts(Facts &f, qint64 groupId, const Machine &machine)
{
    f.groupId = groupId;
    const std::optional<Account> me = machine.account();
    if (me)
        f.user = QString::fromLocal8Bit(me->name);
    if (const std::optional<GroupEntry> entry = machine.group(groupId)) {
        f.group = QString::fromLocal8Bit(entry->name);
        if (me && (me->primaryGroup == groupId || entry->members.contains(me->name)))
            f.userListed = true;
    } else {
        f.group = QString::number(groupId);
    }
    // The database says what the next session will have; the process, what this one has.
    f.processHasGroup = machine.processGroups().contains(groupId);
}

} // namespace

QString symbolicLinkTarget(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return QString();
    const QString real = info.canonicalFilePath();
    return real.isEmpty() ? info.symLinkTarget() : real;
}

DeviceState probe(const QString &device)
{
    return probe(device, thisMachine());
}

DeviceState probe(const QString &device, const Machine &machine)
{
    DeviceState s;
    s.facts.device = device;
    s.target = machine.linkTarget(device);
    Node node;
    node.error = ENOENT;
    if (!device.isEmpty())
        node = machine.node(device);
    if (node.error != 0) {
        if (permissionError(node.error)) {  // a folder on the way may not be entered
            s.state = State::NotAccessible;
            s.facts.error = EACCES;
        } else {
            s.state = State::Missing;
            s.facts.error = missingError(node.error) ? node.error : ENOENT;
        }
        return s;
    }
    s.characterDevice = node.characterDevice;
    if (node.groupId >= 0)
        fillGroupFacts(s.facts, node.groupId, machine);
    // Permission is told before the locks: a user who may not open the device is told
    // what to change, not who holds it.
    if (const int denied = machine.access(device); denied != 0 && permissionError(denied)) {
        s.state = State::NotAccessible;
        s.facts.error = EACCES;
        return s;
    }
    const LineLock::Holder holder = machine.holder(device);
    if (holder.held()) {
        s.state = State::Busy;
        s.facts.error = EBUSY;
        fillHolder(s.facts, holder);
        return s;
    }
    s.state = State::Present;
    return s;
}

Error diagnoseOpenFailure(qint16 port, const QString &device, int errnoHint)
{
    return diagnoseOpenFailure(port, device, errnoHint, thisMachine());
}

Error diagnoseOpenFailure(qint16 port, const QString &device, int errnoHint, const Machine &machine)
{
    const DeviceState s = probe(device, machine);
    Facts f = s.facts;
    switch (s.state) {
    case State::Missing:
    case State::NotAccessible:
    case State::Busy:
        break;
    case State::Present:
        // This user may read and write it and no lock names a holder, so a refusal the
        // system files under "permission" is another program's exclusive open.
        f.error = permissionError(errnoHint) ? EBUSY : errnoHint;
        break;
    }
    return openFailure(port, f);
}

} // namespace PortSurvey
