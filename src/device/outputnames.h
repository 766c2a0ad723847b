#pragma once

#include "base/error.h"

#include <QString>

#include <array>

class SettingsStore;

// The names the user gives the outputs of a Com port ("Pompa" for output 2 of Com3), kept
// in the settings store's section "Names" under "COM<com>_<output>" ("COM3_2"). Captions
// stay as they are: a name only goes beside them, in tooltips, descriptions and reports.
namespace OutputNames {

inline const QString section = QStringLiteral("Names");
constexpr int maxLength = 40;
constexpr int outputs = 4;

QString key(qint16 com, int output);

// Why text cannot name an output, in Italian; empty when it can. Blank text names nothing
// and is refused here: clearing a name is remove().
QString refusal(const QString &text);

// The name of output (1 to 4) of com; empty when none is kept, or when what is kept could
// not have been saved (a hand-edited file), since a name reaches tooltips and reports.
QString name(const SettingsStore &store, qint16 com, int output);
// All four, output 1 first.
std::array<QString, outputs> names(const SettingsStore &store, qint16 com);

// Keeps text, trimmed, as the name of output of com; an error (Error::BadName) with
// refusal()'s reason when it cannot name it, or the store's when the save fails.
[[nodiscard]] Error save(SettingsStore &store, qint16 com, int output, const QString &text);
// Takes the name away.
[[nodiscard]] Error remove(SettingsStore &store, qint16 com, int output);

} // namespace OutputNames
