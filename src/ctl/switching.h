#pragma once

#include "ctl/ctlargs.h"

class SettingsStore;

namespace Ctl {

// `N on|off` and `pulse N SECONDS`: the port set up as the panel sets it up (or as the
// options say), one exchange per switching, the states on stdout. Returns the exit status.
int runSwitching(const Args &args, const SettingsStore &store);

} // namespace Ctl
