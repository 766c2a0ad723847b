#pragma once

#include <QString>

class SettingsStore;

// What a port number opens: a device, or nothing and the reason why in plain words.
struct PortTarget
{
    QString device;
    QString reason;       // set when device is empty
    QString shortReason;  // the reason in a few words, for a state column; set with reason
};

// Which device a port number opens. The store's section "Ports" may name one per port
// under "COM<n>" (how a Linux user points Com3 at /dev/rfcomm0, and how the demo and the
// tests point a port at a pseudo-terminal), and that choice always stands. Otherwise the
// platform's own name: COMn on Windows; elsewhere /dev/ttyS(n-1), but only where the
// kernel reports a serial port by that name and it is not the system's console (see
// device/defaultport.h), else nothing.
PortTarget portTarget(const SettingsStore &store, qint16 number);
// The same with the kernel's tree read at sysRoot in place of /sys; for tests.
PortTarget portTarget(const SettingsStore &store, qint16 number, const QString &sysRoot);

// portTarget's device alone: empty when the port opens nothing.
QString deviceForPort(const SettingsStore &store, qint16 number);
