#include "ctl/runsetup.h"

#include <qt_windows.h>

namespace Ctl {

RunStart setUpRun()
{
    // Handles are not numbers that a later open could take, and a failed write raises no
    // signal: only whether there is a standard output at all.
    RunStart start;
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    start.stdoutClosed = out == nullptr || out == INVALID_HANDLE_VALUE;
    return start;
}

} // namespace Ctl
