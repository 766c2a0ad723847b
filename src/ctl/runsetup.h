#pragma once

namespace Ctl {

// The first thing main() does, before anything else opens a file or writes. POSIX
// (runsetup_posix.cpp): SIGPIPE and SIGXFSZ are ignored for the whole run, so that a write
// to a pipe nobody reads or past the file size limit fails instead of ending the program,
// between a pulse's on and off as anywhere else. Windows (runsetup_win.cpp) raises neither.
void setUpRun();

} // namespace Ctl
