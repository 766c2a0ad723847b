#pragma once

// The store's earlier name, for code written against it before it was renamed; new code
// includes settings/usersettingsstore.h.
#include "settings/usersettingsstore.h"

using QtSettingsStore = UserSettingsStore;
