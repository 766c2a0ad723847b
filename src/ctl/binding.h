#pragma once

#include "ctl/ctlargs.h"

class DeviceLister;
class SettingsStore;

namespace Console {
class Terminal;
}

namespace Ctl {

// `map N DEVICE`: ComN opens DEVICE from now on, in the panel as here. `unmap N`: back to
// the default device. Only the one entry of the section "Ports" is written. Returns the
// exit status. The lister judges the device and tells its state, and what an unmapped port
// opens.
int runMap(const Args &args, SettingsStore &store, const DeviceLister &lister, Console::Terminal &terminal);
// `safety`: prints the limits kept in the section "Safety"; `safety max-on N SECONDS|off`
// and `safety interlock GROUPS|off` change one key of it. Returns the exit status.
int runSafety(const Args &args, SettingsStore &store, Console::Terminal &terminal);
int runUnmap(const Args &args, SettingsStore &store, const DeviceLister &lister, Console::Terminal &terminal);

} // namespace Ctl
