#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// What the board's record does differently on each platform, chosen in CMake:
// userboardstates_posix.cpp (the runtime folder, checked owner and mode, openat without
// links) and userboardstates_win.cpp (the user's local application data).
namespace BoardRecord {

// See UserBoardStates::userFolder().
QString userFolder();
// Whether folder may hold the record: a folder (not a link) of this user's, closed to
// everyone else.
bool privateFolder(const QString &folder);
// The file's bytes, or nothing when it is missing, not a plain file of this user's, reached
// through a link, or over limit bytes.
std::optional<QByteArray> read(const QString &folder, const QString &name, int limit);
// Puts bytes at name whole: written under a name of its own, then renamed over it.
bool write(const QString &folder, const QString &name, const QByteArray &bytes);
// The names of the files in folder, at most limit of them.
QStringList names(const QString &folder, int limit);
// When the machine started: a record older than that was made before the board may have
// been powered off.
QDateTime bootTime();

} // namespace BoardRecord
