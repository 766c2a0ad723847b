#pragma once

// Whether a device typed by the user may go into the port map. The checks of the text
// are one for every platform (portbinding.cpp); the form a device must have is the
// platform's (portbinding_posix.cpp: an absolute path to a character device;
// portbinding_win.cpp: COMn).

#include "base/error.h"
#include "device/portstates.h"

#include <QString>

#include <functional>

namespace PortSurvey {

// A device a port may be bound to, as typed by the user: trimmed and cleaned, or the
// reason it is refused. On POSIX an absolute path to a character device (a symbolic link
// to one is fine; one this user may not open yet is accepted, the port window says so);
// on Windows COMn. Names with control characters or longer than maxDeviceLength are
// refused. The error code is BadDevice, or DeviceMissing for a path that is not there.
constexpr qsizetype maxDeviceLength = 1024;
struct Binding
{
    QString device;
    Error error;
};

// COMn from what names a Windows port: "COM3", "com3" or the device name "\\.\COM12",
// as "COM3", "COM12"; empty for anything else (no blank is trimmed). Pure text, the same
// on every platform.
QString comPortName(const QString &text);

// A pseudo-terminal's node (/dev/pts/N), which the system hands to whatever program opens
// a terminal next once its holder is gone: a port bound to it follows that program. Never
// on Windows (portbinding_posix.cpp, portbinding_win.cpp).
bool isPseudoTerminal(const QString &device);

// probeDevice says what the cleaned path is; the first form asks probe().
Binding bindable(const QString &typed);
Binding bindable(const QString &typed, const std::function<DeviceState(const QString &)> &probeDevice);

} // namespace PortSurvey
