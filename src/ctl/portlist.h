#pragma once

class DeviceLister;
class SettingsStore;

namespace Console {
class Terminal;
}

namespace Ctl {

// `ports`: Com1 to Com16 with the device each opens and its state, then the serial
// devices found on the system, as the lister tells them. Returns the exit status.
// With json the same on one line: {"chosen":N,"ports":[{"port":"ComN","number":N,
// "device":…|null,"state":"present"|"missing"|"not-accessible"|"busy"|"unassigned",
// "text":…,"target":…|null,"reason":…|null},…],"devices":[{"path":…,"target":…|null,
// "stableName":…|null,"description":…|null,"manufacturer":…|null,"serialNumber":…|null},…]}
int runPorts(const SettingsStore &store, const DeviceLister &lister, Console::Terminal &terminal,
             bool json = false);

} // namespace Ctl
