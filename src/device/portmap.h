#pragma once

#include <QString>

class SettingsStore;

// Which device a port number opens. The store's section "Ports" may name one per port
// under "COM<n>" (how a Linux user points Com3 at /dev/rfcomm0, and how the demo and the
// tests point a port at a pseudo-terminal); otherwise the platform's own name is used:
// COMn on Windows, /dev/ttyS(n-1) elsewhere.
QString deviceForPort(const SettingsStore &store, qint16 number);
