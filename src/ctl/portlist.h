#pragma once

class SettingsStore;

namespace Ctl {

// `ports`: Com1 to Com16 with the device each opens and its state, then the serial
// devices found on the system. Returns the exit status.
int runPorts(const SettingsStore &store);

} // namespace Ctl
