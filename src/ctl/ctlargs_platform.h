#pragma once

#include <QString>

// What morvane-ctl's arguments and help say differently on each platform, chosen in CMake:
// ctlargs_posix.cpp (a device is an absolute path; a pulse stops on signals) and
// ctlargs_win.cpp (a device is a COM port; a pulse stops on the console's events).
namespace Ctl::Platform {

// Outside text as a message may quote it: cut short, with control characters shown as
// "?" so that a quote cannot move the terminal's cursor or end a line. In ctlargs.cpp.
QString quoted(const QString &text);

// Why a device given to --device is refused, in Italian; empty when it is taken, path
// then in the form the port is opened by.
QString checkDevice(QString &path);

// The help's lines of this platform, each a run of whole lines in UTF-8.
struct HelpLines
{
    const char *commands;        // the rest of pulse's line, then ports and map
    const char *device;          // --device
    const char *signalStatuses;  // the statuses of a pulse cut short
};
HelpLines helpLines();

} // namespace Ctl::Platform
