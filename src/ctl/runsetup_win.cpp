#include "ctl/runsetup.h"

namespace Ctl {

void setUpRun()
{
    // A failed write raises no signal on Windows: nothing to set up.
}

} // namespace Ctl
