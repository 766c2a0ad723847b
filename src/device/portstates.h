#pragma once

// What a device path is like right now, and the short words for it that the port window,
// the settings window's tooltips and "morvane-ctl ports" show. Pure, the same on every
// platform.

#include "base/error.h"
#include "device/linelock.h"
#include "device/portreasons.h"

#include <QString>

namespace PortSurvey {

// What a device path is like right now, found without opening it (opening a serial port
// raises DTR, which resets some boards).
enum class State {
    Present,        // there, and this user may open it
    Missing,        // no such file (or a link that leads nowhere)
    NotAccessible,  // there, but this user may not read and write it
    Busy,           // a lock file names a live process
};

struct DeviceState
{
    State state = State::Missing;
    QString target;          // what the path leads to when it is a symbolic link, else empty
    bool characterDevice = false;
    Facts facts;             // error is ENOENT, EACCES or EBUSY to match the state, else 0
};

// Short words for a state: "presente", "non trovato", "presente, non accessibile:
// gruppo dialout", "occupato da minicom, processo 1234".
QString stateText(const DeviceState &state);

// The facts of a holder, for the texts.
void fillHolder(Facts &facts, const LineLock::Holder &holder);

// Why an open was refused for a holder the lock rule found.
Error busyFailure(qint16 port, const QString &device, const LineLock::Holder &holder);

} // namespace PortSurvey
