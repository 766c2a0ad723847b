#pragma once

class DeviceLister;
class SettingsStore;

namespace Console {
class Terminal;
}

namespace Ctl {

// `ports`: Com1 to Com16 with the device each opens and its state, then the serial
// devices found on the system, as the lister tells them. Returns the exit status.
int runPorts(const SettingsStore &store, const DeviceLister &lister, Console::Terminal &terminal);

} // namespace Ctl
