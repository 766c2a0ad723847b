#pragma once

// The state of a device path, found without opening it, and the reason an open failed as
// the path stands now. The rule is one for every platform (portprobe.cpp); the facts it
// is made from are the machine's, asked through Machine, so that a test can lay out a
// device this user may not open whoever runs it. The real machine is the platform's:
// portprobe_posix.cpp (stat, the group database, faccessat, the lock rule) or
// portprobe_win.cpp (the system's list of ports and its DOS device names).

#include "base/error.h"
#include "device/linelock.h"
#include "device/portstates.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace PortSurvey {

// What stands at a path, links followed.
struct Node
{
    int error = 0;                 // errno when nothing can be looked at, else 0
    bool characterDevice = false;
    qint64 groupId = -1;           // -1: this platform gives devices no group
};

// This user (the real user id) as the user database has it.
struct Account
{
    QByteArray name;
    qint64 primaryGroup = -1;
};

// A group as the group database has it.
struct GroupEntry
{
    QByteArray name;
    QList<QByteArray> members;     // the users listed, not those for whom it is primary
};

// The questions the probe asks, one function each.
struct Machine
{
    std::function<QString(const QString &path)> linkTarget;   // empty when no symbolic link
    std::function<Node(const QString &path)> node;
    // 0 when this user may read and write the path, else errno.
    std::function<int(const QString &path)> access;
    std::function<std::optional<Account>()> account;           // empty when the database has none
    std::function<std::optional<GroupEntry>(qint64 groupId)> group;
    std::function<QList<qint64>()> processGroups;             // effective and supplementary
    std::function<LineLock::Holder(const QString &path)> holder;
};

// This machine, by the platform's own calls.
Machine thisMachine();

// What a symbolic link leads to (its real path when it resolves, else its target as
// written); empty for anything else.
QString symbolicLinkTarget(const QString &path);

// The state of a path, read from the file system, the group database and the lock files.
// On Windows, the state of a port (COMn) from the system's list of ports: present or
// missing. Windows tells that another program holds a port only to an open, which the
// survey never makes, so Busy comes from the open's refusal there (diagnoseOpenFailure).
DeviceState probe(const QString &device);
DeviceState probe(const QString &device, const Machine &machine);

// As openFailure, with the facts gathered now for this device. errnoHint is the best
// guess at the system's error (0 when unknown); what the file system says takes
// precedence.
Error diagnoseOpenFailure(qint16 port, const QString &device, int errnoHint);
Error diagnoseOpenFailure(qint16 port, const QString &device, int errnoHint, const Machine &machine);

} // namespace PortSurvey
