#pragma once

#include <QString>

class SettingsStore;

// What a port number opens: a device, or nothing and the reason why in plain words.
struct PortTarget
{
    QString device;
    QString reason;  // set when device is empty
};

// Which device a port number opens. The store's section "Ports" may name one per port
// under "COM<n>" (how a Linux user points Com3 at /dev/rfcomm0, and how the demo and the
// tests point a port at a pseudo-terminal); otherwise the platform's own name is used:
// COMn on Windows, /dev/ttyS(n-1) elsewhere.
PortTarget portTarget(const SettingsStore &store, qint16 number);

// portTarget's device alone: empty when the port opens nothing.
QString deviceForPort(const SettingsStore &store, qint16 number);
