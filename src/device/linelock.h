#pragma once

// The one rule by which every program of ours, and the serial tools beside them, share a
// device: lock files in the system's lock folder, and flock(2) on the device itself.
//
// Lock files are honoured in every form in use: the pid alone in ASCII, padded to ten
// characters ("      1234\n"), the same followed by the program and the user
// ("      1234 minicom alice\n"), and QLockFile's lines (pid, program, host, machine and
// boot ids). A lock whose process is dead on this host is stale and is removed by the
// open; a live one never is, nor one that names another host. Ours is written in
// QLockFile's form, whose first line is what the pid-only readers take, so that programs
// of all three kinds keep out while we hold the line.
//
// Nothing here blocks or reads without a bound: a lock path is looked at before it is
// opened, only a plain file is read, and at most a few hundred bytes of it.
//
// POSIX only: Windows ports are exclusive to the program that opens them.

#include "base/error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace LineLock {

// What a lock file says, from its bytes alone.
struct Content
{
    bool valid = false;  // a positive pid stands first
    qint64 pid = 0;
    QString program;     // empty when the form names none
    QString host;        // empty when the form names none (then: this host)
};
Content parse(const QByteArray &bytes);

// A name read from a lock file or /proc, as a message may quote it: at most 128 bytes,
// control characters as "?".
QString printable(const QByteArray &bytes);

// The bytes of our own lock for this process.
QByteArray ownContent();

// Who holds a device, as the open and the survey both see it.
struct Holder
{
    enum Kind {
        None,       // nothing keeps this user out
        Process,    // a live process on this host: pid, and the program when known
        OtherHost,  // a lock naming another host: never judged from here
        Unusable,   // something at a lock path that is no lock and that this user cannot
                    // remove: lockPath says where
        Writing,    // a lock file just made and not written yet
    };
    Kind kind = None;
    qint64 pid = 0;
    QString program;
    QString host;
    QString lockPath;

    bool held() const { return kind != None; }
};

// The lock file names for a device path and for what it leads to: "LCK.." with the name
// after /dev/ ("/" as "_"), and the UUCP name (its last part).
QStringList names(const QString &device);

// The folders searched for lock files; ours is made in the first of them this user may
// write to.
QStringList directories();

// Who holds the device now, by the lock files in folders and by flock(2) on the device
// node (told by /proc/locks, so that the device is never opened to find out). Removes
// nothing.
Holder holder(const QString &device);

// The same, from a set of folders and a flock table: for tests.
Holder holder(const QString &device, const QStringList &folders, const QByteArray &flockTable);

// One lock file of ours, taken before the device is opened and removed with it.
class Lock
{
public:
    Lock() = default;
    ~Lock() { release(); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;

    // Takes the device's lock in folders (directories() when empty), removing stale
    // locks on the way. On success the holder is None; a live holder is returned as it
    // stands. With no folder this user may write to, no file is made and the open goes
    // on, guarded by flock(2) and the exclusive open alone.
    Holder take(const QString &device, const QStringList &folders = QStringList());
    // Removes our lock file, if it is still ours.
    void release();

    QString path() const { return m_path; }

private:
    QString m_path;
    QByteArray m_content;
};

// The holder's words for messages: "minicom, processo 1234", "processo 1234",
// "minicom, processo 77, sul computer nas", "il file di blocco /run/lock/LCK..ttyS0 non
// è valido ...".
QString describe(const Holder &holder);

} // namespace LineLock
