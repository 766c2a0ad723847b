#pragma once

#include "ctl/ctlargs.h"
#include "ctl/program.h"

namespace Console {
class Terminal;
}

#include <optional>

class SettingsStore;

namespace Ctl {

// The Com port a run uses: --port, else the one saved by the panel, else Com1. Nothing,
// after its message, when the saved number cannot be used.
std::optional<qint16> chosenPort(const Args &args, const SettingsStore &store, Console::Terminal &terminal);

// `N on|off [N on|off]...` and `pulse N SECONDS`: the port set up as the panel sets it up (or as the
// options say), one exchange per switching, the states on the terminal's output. Returns
// the exit status.
int runSwitching(const Args &args, const Program::Services &services, Console::Terminal &terminal);

} // namespace Ctl
