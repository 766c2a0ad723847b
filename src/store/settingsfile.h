#pragma once

#include "base/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The settings file itself, outside Windows: read and replaced without ever blocking on
// what stands at its path (a named pipe, a device, a folder) and without reading more
// than a settings file can reasonably hold.
namespace SettingsFile {

// The panel's own file is a few hundred bytes; a larger one than this is not read.
inline constexpr qint64 sizeLimit = 1024 * 1024;

// What tells one state of the file at a path from another without reading it: its
// identity, size and times. A file put in place by a rename is another inode; one
// written where it stands has new times.
struct Stamp
{
    bool exists = false;  // something is at the path
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedSec = 0;
    qint64 modifiedNsec = 0;
    qint64 changedSec = 0;
    qint64 changedNsec = 0;

    bool operator==(const Stamp &other) const;
    bool operator!=(const Stamp &other) const { return !(*this == other); }
};

// The stamp of what is at path now; none when the path cannot be looked at.
std::optional<Stamp> stampOf(const QString &path);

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
    // The file as it was read, for Missing, Read and TooLarge; none for Unusable.
    std::optional<Stamp> stamp;
    // The file's times came before the read began, so that any later change gives it
    // other times: a file changed again within the clock's tick of its last change may
    // keep the same times, and is then read again rather than trusted.
    bool settled = false;
};

// Reads path if it is a regular file of at most sizeLimit bytes; opens nothing else.
Contents read(const QString &path);

// How many times read() was called in this process: for tests of how often the store reads.
int readCount();

// Puts bytes in place of the file at path: written to a new file beside it, then renamed
// over it, so that a reader sees the old file or the new one whole. A link is followed to
// the file it names; anything there but a regular file is left alone and the save fails.
// A file the user protected is left alone too: one this user may not write, or whose
// owner may not (mode 444, which root's permission would pass over), or an immutable one.
// The new file keeps the old one's mode, owner and group; when this user cannot give it
// the owner or group (only root gives files away), the save fails.
// written, when given, receives the stamp of the file put in place, taken once it is there.
Error replace(const QString &path, const QByteArray &bytes, std::optional<Stamp> *written = nullptr);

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
