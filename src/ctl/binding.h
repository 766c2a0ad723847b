#pragma once

#include "ctl/ctlargs.h"

class SettingsStore;

namespace Ctl {

// `map N DEVICE`: ComN opens DEVICE from now on, in the panel as here. `unmap N`: back to
// the default device. Only the one entry of the section "Ports" is written. Returns the
// exit status.
int runMap(const Args &args, SettingsStore &store);
int runUnmap(const Args &args, SettingsStore &store);

} // namespace Ctl
