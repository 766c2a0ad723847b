#pragma once

namespace Ctl {

// What the run found at its start that its output must know.
struct RunStart
{
    bool stdoutClosed = false;  // whatever is printed reaches nobody
};

// The first thing main() does, before anything else opens a file or writes. POSIX
// (runsetup_posix.cpp): a standard descriptor found closed is filled with /dev/null, so
// that no file opened later (the serial device among them) takes its number and gets the
// program's output written into it; SIGPIPE and SIGXFSZ are ignored for the whole run, so
// that a write to a pipe nobody reads or past the file size limit fails instead of ending
// the program, between a pulse's on and off as anywhere else. Windows (runsetup_win.cpp):
// whether there is a standard output; a failed write raises nothing there.
RunStart setUpRun();

} // namespace Ctl
