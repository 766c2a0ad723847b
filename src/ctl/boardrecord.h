#pragma once

#include "ctl/ctlargs.h"
#include "ctl/program.h"

namespace Console {
class Terminal;
}

namespace Ctl {

// `state`: the board's last answer on the run's port as the user's programs recorded it,
// with its age, who read it and the outputs' names. NoAnswer when none is recorded.
int runState(const Args &args, const Program::Services &services, Console::Terminal &terminal);

// `name N [TEXT]`: names output N of the run's port, or clears its name.
int runName(const Args &args, const Program::Services &services, Console::Terminal &terminal);

} // namespace Ctl
