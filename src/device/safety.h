#pragma once

#include "base/error.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>

class SettingsStore;

// The limits the user sets on the outputs, kept in the settings store's section "Safety":
// "MaxOn1" to "MaxOn4", the longest an output stays on, in seconds with a decimal point;
// "Interlock", groups of outputs never on together ("1+2,3+4"); "InterlockWaitMs", the
// pause between switching one of a group off and another on. Nothing kept changes
// nothing. These are the program's own rules, not a safety device: a motor or a heater
// needs its interlock and its cut-out in the wiring.
namespace Safety {

inline const QString section = QStringLiteral("Safety");
constexpr int outputs = 4;
// Long enough for a relay's contacts to part and the arc to die (a few tens of ms for
// the small relays such boards carry), short enough not to be felt as a lag.
constexpr int defaultWaitMs = 200;
constexpr int longestWaitMs = 10000;
// A limit lasts at most a day, as a pulse does.
constexpr int longestMaxOnMs = 86400 * 1000;

QString maxOnKey(int output);
inline const QString interlockKey = QStringLiteral("Interlock");
inline const QString waitKey = QStringLiteral("InterlockWaitMs");

using Groups = QList<QList<int>>;

struct Settings
{
    std::array<std::optional<int>, outputs> maxOnMs;  // none: no limit
    Groups groups;
    int waitMs = defaultWaitMs;
    bool waitDefault = true;  // waitMs was not kept
    // What was kept but could not be read, one line each, to be told rather than obeyed
    // silently.
    QStringList ignored;

    // The outputs that share a group with output (1 to 4), in their order in the group.
    QList<int> partners(int output) const;
};

// Reads what is kept; a value that does not parse is left out and said in ignored.
Settings read(const SettingsStore &store);

// "2.5" is 2500 ms; nothing for what is no limit from a millisecond to a day.
std::optional<int> parseSeconds(const QString &text);
// "1+2,3+4": each group two to four outputs, none in two groups; nothing with why set.
std::optional<Groups> parseGroups(const QString &text, QString *why = nullptr);
QString groupsText(const Groups &groups);
// "2.5 s" for 2500 ms.
QString secondsText(int ms);

QString maxOnRefusal(const QString &text);

// Keeps a limit for output, or takes it away (none).
[[nodiscard]] Error saveMaxOn(SettingsStore &store, int output, std::optional<int> ms);
// Keeps the groups, or takes them away (empty).
[[nodiscard]] Error saveGroups(SettingsStore &store, const Groups &groups);

} // namespace Safety
