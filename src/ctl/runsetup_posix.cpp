#include "ctl/runsetup.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace Ctl {

namespace {

// Puts something harmless at a closed standard descriptor: /dev/null, or where there is
// none, the far end of a pipe of which the other end is closed at once.
void fill(int fd)
{
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        // The lowest free number, which is fd itself while the ones below it are open.
        if (null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
        return;
    }
    int ends[2];
    if (::pipe(ends) != 0)
        return;
    const int kept = fd == STDIN_FILENO ? ends[0] : ends[1];
    if (kept != fd)
        ::dup2(kept, fd);
    for (const int end : ends) {
        if (end != fd)
            ::close(end);
    }
}

} // namespace

RunStart setUpRun()
{
    RunStart start;
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        fill(fd);
        if (fd == STDOUT_FILENO)
            start.stdoutClosed = true;
    }
    // A signal sent by kill is ignored as well, which is sound: neither can end a pulse
    // that way, and the output and its status say what became of the writes.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return start;
}

} // namespace Ctl
