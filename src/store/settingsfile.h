#pragma once

#include "base/error.h"

#include <QByteArray>
#include <QString>

// The settings file itself, outside Windows: read and replaced without ever blocking on
// what stands at its path (a named pipe, a device, a folder) and without reading more
// than a settings file can reasonably hold.
namespace SettingsFile {

// The panel's own file is a few hundred bytes; a larger one than this is not read.
inline constexpr qint64 sizeLimit = 1024 * 1024;

struct Contents
{
    enum Kind {
        Missing,   // nothing at the path: no values yet
        Read,      // bytes holds the whole file
        TooLarge,  // larger than sizeLimit: left unread
        Unusable,  // not a regular file, or it cannot be read
    };
    Kind kind = Missing;
    QByteArray bytes;
    Error error;   // why, for TooLarge and Unusable
};

// Reads path if it is a regular file of at most sizeLimit bytes; opens nothing else.
Contents read(const QString &path);

// Puts bytes in place of the file at path: written to a new file beside it, then renamed
// over it, so that a reader sees the old file or the new one whole. A link is followed to
// the file it names; anything there but a regular file is left alone and the save fails.
// A file the user protected is left alone too: one this user may not write, or whose
// owner may not (mode 444, which root's permission would pass over), or an immutable one.
// The new file keeps the old one's mode, owner and group; when this user cannot give it
// the owner or group (only root gives files away), the save fails.
Error replace(const QString &path, const QByteArray &bytes);

// Every change of the file happens under this lock on its folder, so that two programs
// saving at once each keep the other's key. Waits at most waitMs for another holder.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder, int waitMs = 1000);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Set when another program kept the lock for the whole wait.
    Error error() const { return m_error; }

private:
    int m_fd = -1;
    Error m_error;
};

} // namespace SettingsFile
