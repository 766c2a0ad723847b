#include "ctl/runsetup.h"

#include <csignal>

namespace Ctl {

void setUpRun()
{
    // A signal sent by kill is ignored as well, which is sound: neither can end a pulse
    // that way, and the output and its status say what became of the writes.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace Ctl
