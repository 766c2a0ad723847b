/*
 * Answers the probe's questions about a path, the user and a group with POSIX calls, and hands the
 * functions out as the table thisMachine fills. None of them keeps anything between calls, so an
 * answer is as fresh as the moment it is asked for. Failures come back as an errno or an empty
 * optional.
 */
#include "device/portprobe.h"

#include "device/portreasons.h"
#include "device/surveyplatform.h"

#include <QFile>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace PortSurvey {

namespace {

// The buffer the reentrant database calls want, grown while they ask for more (up to
// 4 MiB, past any real entry).
size_t startingBuffer(int name)
{
    // sysconf gives -1 when it has no figure to suggest; the callers then start from 16384 bytes.
    const long hint = ::sysconf(name);
    return hint > 0 ? size_t(hint) : size_t(16384);
}

Node nodeAt(const QString &path)
{
    Node n;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        n.error = errno;
        return n;
    }
    n.characterDevice = S_ISCHR(st.st_mode);
    n.groupId = qint64(st.st_gid);
    return n;
}

int accessFor(const QString &path)
{
    // The effective ids decide, as they decide for the open.
    if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), R_OK | W_OK, AT_EACCESS) != 0)
        return errno;
    return 0;
}

std::optional<Account> thisAccount()
{
    std::vector<char> buffer(startingBuffer(_SC_GETPW_R_SIZE_MAX));
    passwd pw{};
    passwd *me = nullptr;
    // ERANGE means the buffer was too small, so 1024 bytes become 2048 and the call is repeated.
    // The strings in the entry point into this buffer, hence the copies into QByteArray before it
    // goes.
    while (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &me) == ERANGE
           && buffer.size() < (size_t(1) << 22))
        buffer.resize(buffer.size() * 2);
    if (!me)
        return std::nullopt;
    return Account{QByteArray(me->pw_name), qint64(me->pw_gid)};
}

std::optional<GroupEntry> groupEntry(qint64 groupId)
{
    std::vector<char> buffer(startingBuffer(_SC_GETGR_R_SIZE_MAX));
    group gr{};
    group *found = nullptr;
    int rc = 0;
    while ((rc = ::getgrgid_r(gid_t(groupId), &gr, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < (size_t(1) << 22))
        buffer.resize(buffer.size() * 2);
    // An unknown group gives rc 0 with a null found, so both need checking.
    if (rc != 0 || !found)
        return std::nullopt;
    GroupEntry entry;
    entry.name = QByteArray(found->gr_name);
    for (char **member = found->gr_mem; member && *member; ++member)
        entry.members << QByteArray(*member);
    return entry;
}

QList<qint64> processGroups()
{
    // getgroups need not report the effective group, so it goes in by itself; a duplicate does no
    // harm.
    QList<qint64> groups{qint64(::getegid())};
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> list(static_cast<size_t>(count));
        // On failure got is -1, the loop does not run and the effective group stands alone.
        const int got = ::getgroups(count, list.data());
        for (int i = 0; i < got; ++i)
            groups << qint64(list[size_t(i)]);
    }
    return groups;
}

LineLock::Holder lockHolder(const QString &path)
{
    return LineLock::holder(path);
}

} // namespace

Machine thisMachine()
{
    Machine m;
    m.linkTarget = symbolicLinkTarget;
    m.node = nodeAt;
    m.access = accessFor;
    m.account = thisAccount;
    m.group = groupEntry;
    m.processGroups = processGroups;
    m.holder = lockHolder;
    return m;
}

int Platform::permissionRefusal(int captured)
{
    return permissionError(captured) || busyError(captured) ? captured : EACCES;
}

} // namespace PortSurvey
