#pragma once

#include "ctl/ctlargs.h"
#include "ctl/program.h"

namespace Console {
class Terminal;
}

namespace Ctl {

// `N on|off` and `pulse N SECONDS`: the port set up as the panel sets it up (or as the
// options say), one exchange per switching, the states on the terminal's output. Returns
// the exit status.
int runSwitching(const Args &args, const Program::Services &services, Console::Terminal &terminal);

} // namespace Ctl
