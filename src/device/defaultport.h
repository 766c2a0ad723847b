#pragma once

#include "device/portmap.h"

#include <QString>

// What Com n opens when the port map names nothing for it, as this machine stands.
//
// Windows: COMn, always. Linux: /dev/ttyS(n-1), but never a device the kernel lists as a
// console (/sys/class/tty/console/active; on many servers and virtual machines ttyS0 is
// the console, and a command for the board would land there), and only where the kernel
// reports a real UART by that name (/sys/class/tty/ttyS(n-1)/type, not 0); otherwise
// nothing, with the reason. The kernel's files are looked at before they are opened: only
// a regular file is read, non-blocking and at most a few hundred bytes.
namespace DefaultPort {

PortTarget target(qint16 number);
// The same with the kernel's tree at sysRoot in place of /sys; for tests.
PortTarget target(qint16 number, const QString &sysRoot);

// Whether device (followed through links) is one of the system's consoles: /dev/console
// or a device console/active lists. False when that cannot be read, and on Windows.
bool isConsole(const QString &device);
bool isConsole(const QString &device, const QString &sysRoot);

} // namespace DefaultPort
