/*
 * Gives the device field its example path and case-sensitive completion.
 */
#include "settings/portschoice.h"

namespace Ports {

QString devicePlaceholder() { return QStringLiteral("/dev/rfcomm0"); }

Qt::CaseSensitivity deviceNameCase() { return Qt::CaseSensitive; }

} // namespace Ports
