#include "settings/portschoice.h"

namespace Ports {

QString devicePlaceholder() { return QStringLiteral("COM3"); }

// What an editable QComboBox's completer takes by default.
Qt::CaseSensitivity deviceNameCase() { return Qt::CaseInsensitive; }

} // namespace Ports
