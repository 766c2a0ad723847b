// The lock rule on lock folders of the test's own (never the system's), and flock(2) on
// pseudo-terminals the test makes.

#include "device/linelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

// Lets the nested enum be a column type, since addColumn() and QFETCH go through Qt's meta-type
// system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(LineLock::Holder::Kind)

namespace {

qint64 me()
{
    return qint64(::getpid());
}

// A pid that is surely dead: a child that has exited and been reaped.
qint64 deadPid()
{
    // The child leaves with _exit() so that it runs none of the exit handlers and flushes none of
    // the buffers it inherited from the test program.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    // Reaping is what frees the pid: until then the child is a zombie, and kill(pid, 0) would
    // still find it.
    int status = 0;
    ::waitpid(child, &status, 0);
    return qint64(child);
}

// A folder of lock files and a device path outside /dev, whose lock is named after the
// whole path with every "/" as "_".
struct Rig
{
    // Locks and devices are kept in separate temporary folders, so the lock folder holds nothing
    // but what a test puts there. Both are deleted with the Rig.
    QTemporaryDir folder;
    QTemporaryDir devices;
    // Only a path: no test creates a file here, so the lock name has to come from the text alone.
    QString device() const { return devices.filePath(QStringLiteral("ttyFAKE0")); }
    QString lockPath() const
    {
        // A device at /tmp/ab/ttyFAKE0 gives the lock name LCK.._tmp_ab_ttyFAKE0.
        QString name = device();
        name.replace(u'/', u'_');
        return folder.filePath(QStringLiteral("LCK..") + name);
    }
    // Passed wherever a list of lock folders is wanted, which keeps the system's own folders out
    // of the test.
    QStringList folders() const { return {folder.path()}; }
    bool write(const QByteArray &content) const
    {
        // Opening with WriteOnly empties an existing file first. The file is closed on return, so
        // age() can set its time afterwards without a late write renewing it.
        QFile f(lockPath());
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    }
    // Older than a lock that is still being written.
    bool age() const
    {
        const QByteArray path = QFile::encodeName(lockPath());
        // Access and modification time both go back 60 seconds. The change time can't be set and
        // stays at now, so only the first two make a file look old. NOFOLLOW would age a link
        // itself, not its target.
        const timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        return ::utimensat(AT_FDCWD, path.constData(), times, AT_SYMLINK_NOFOLLOW) == 0;
    }
};

// What can lie at the lock path. The data tables carry it as int, which needs no meta-type and
// leaves -1 free for "nothing there".
enum class Entry { File, AgedFile, Fifo, LinkToFifo, LinkToZero, Sparse, EmptyFolder, FullFolder };

// Puts one entry at the lock path and returns false if any step failed, so that a test stops in
// its setup and doesn't judge something that was never made.
bool lay(const Rig &rig, Entry entry, const QByteArray &content)
{
    const QByteArray path = QFile::encodeName(rig.lockPath());
    switch (entry) {
    case Entry::File:
        return rig.write(content);
    case Entry::AgedFile:
        return rig.write(content) && rig.age();
    // Opening a FIFO for reading blocks until a writer comes, unless it is opened non-blocking; no
    // test here ever opens the other end.
    case Entry::Fifo:
        return ::mkfifo(path.constData(), 0666) == 0;
    case Entry::LinkToFifo: {
        // The FIFO itself goes to the devices folder, so the lock folder holds only the link to
        // it.
        const QByteArray fifo = QFile::encodeName(rig.devices.filePath(QStringLiteral("fifo")));
        return ::mkfifo(fifo.constData(), 0666) == 0 && ::symlink(fifo.constData(), path.constData()) == 0;
    }
    case Entry::LinkToZero:
        return ::symlink("/dev/zero", path.constData()) == 0;
    // resize() sets the length without writing data, so the 2147483648 bytes take almost no disk
    // space. The cast comes before the shift because 2 << 30 doesn't fit an int. Nothing is
    // buffered when age() runs, so closing the file afterwards leaves the old time alone.
    case Entry::Sparse: {
        QFile f(rig.lockPath());
        return f.open(QIODevice::WriteOnly) && f.resize(qint64(2) << 30) && rig.age();
    }
    case Entry::EmptyFolder:
        return ::mkdir(path.constData(), 0755) == 0;
    // The file inside makes a plain rmdir() fail, which is what sets this case apart from the
    // empty folder.
    case Entry::FullFolder:
        return ::mkdir(path.constData(), 0755) == 0
            && QFile(rig.lockPath() + QStringLiteral("/x")).open(QIODevice::WriteOnly);
    }
    // Reached only by a number outside the enum, such as -1.
    return false;
}

} // namespace

// Has no members: each test makes its own folders, locks or terminal, so the tests can run alone
// or in any order.
class TestLineLock : public QObject
{
    Q_OBJECT
private slots:
    void forms_data();
    void forms();
    void judged_data();
    void judged();
    void takeRemovesOnlyWhatIsNoLock_data();
    void takeRemovesOnlyWhatIsNoLock();
    void oursIsHonouredByQLockFile();
    void qLockFilesLockIsHonoured();
    void releaseLeavesSomeoneElsesLock();
    void namesForLinksAndDevices();
    void flockHolderFromTheKernelTable();
    void flockOnTheDeviceIsSeen();
};

void TestLineLock::forms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("host");
    QTest::newRow("pid padded to ten") << QByteArray("      1234\n") << true << qint64(1234) << QString() << QString();
    // The user name has no column of its own and is dropped; the host stays empty because this
    // form doesn't carry one.
    QTest::newRow("pid, program and user") << QByteArray("      1234 minicom alice\n") << true << qint64(1234)
                                           << QStringLiteral("minicom") << QString();
    // QLockFile puts the pid, the program and the host on its first three lines. The two after
    // them must not upset the parsing.
    QTest::newRow("QLockFile's lines") << QByteArray("1234\nmorvane\nbox\nabc\ndef\n") << true << qint64(1234)
                                       << QStringLiteral("morvane") << QStringLiteral("box");
    QTest::newRow("pid without a line end") << QByteArray("99") << true << qint64(99) << QString() << QString();
    QTest::newRow("empty") << QByteArray() << false << qint64(0) << QString() << QString();
    QTest::newRow("garbage") << QByteArray("hello\n") << false << qint64(0) << QString() << QString();
    QTest::newRow("digits glued to letters") << QByteArray("12ab\n") << false << qint64(0) << QString() << QString();
    // To kill(2) zero and negative numbers mean process groups, so neither this row nor the next
    // can name a single owner.
    QTest::newRow("pid 0") << QByteArray("0\n") << false << qint64(0) << QString() << QString();
    QTest::newRow("negative") << QByteArray("-5\n") << false << qint64(0) << QString() << QString();
    // 123456789012 would fit the qint64 pid field, but it is far above 2147483647, the largest
    // 32-bit pid.
    QTest::newRow("too many digits") << QByteArray("123456789012\n") << false << qint64(0) << QString() << QString();
    // As a little-endian integer these bytes are 0x3039 = 12345, while as text they begin with
    // "90". Neither reading may be accepted. The explicit length keeps the two zero bytes in the
    // array.
    QTest::newRow("binary pid") << QByteArray("\x39\x30\x00\x00", 4) << false << qint64(0) << QString() << QString();
}

void TestLineLock::forms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(qint64, pid);
    QFETCH(QString, program);
    QFETCH(QString, host);
    const LineLock::Content c = LineLock::parse(bytes);
    QCOMPARE(c.valid, valid);
    // For invalid content the other columns are only fillers; what parse() leaves in those fields
    // is not fixed by this test.
    if (!valid)
        return;
    QCOMPARE(c.pid, pid);
    QCOMPARE(c.program, program);
    QCOMPARE(c.host, host);
}

// What the survey sees: a live lock in any form, another host's, or something at the lock
// path that the open could not take away. Nothing at a lock path makes it block or read
// without end (a FIFO, /dev/zero, a 2 GB file).
void TestLineLock::judged_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QByteArray>("content");  // %1 for the pid
    QTest::addColumn<QString>("pid");         // "me", "dead" or a number
    QTest::addColumn<LineLock::Holder::Kind>("kind");
    QTest::addColumn<QString>("program");
    using H = LineLock::Holder;
    // The name under which this test's own process is listed, so renaming the executable breaks
    // the rows that expect it.
    const QString ours = QStringLiteral("test_linelock");
    QTest::newRow("pid padded, live") << int(Entry::File) << QByteArray("%1\n") << "me" << H::Process << ours;
    QTest::newRow("pid, program, user, live") << int(Entry::File) << QByteArray("%1 minicom alice\n") << "me"
                                              << H::Process << ours;  // from /proc, not the file
    QTest::newRow("QLockFile's, live") << int(Entry::File) << QByteArray("%1\nx\n%host\n") << "me" << H::Process
                                       << ours;
    // A pid means something only on its own host. That it is dead here proves nothing, so the lock
    // still counts as held, and the program can only come from the file.
    QTest::newRow("another host, dead here") << int(Entry::File) << QByteArray("%1\nminicom\nfar-away\n") << "dead"
                                             << H::OtherHost << QStringLiteral("minicom");
    QTest::newRow("pid padded, dead") << int(Entry::File) << QByteArray("%1\n") << "dead" << H::None << QString();
    QTest::newRow("QLockFile's, dead") << int(Entry::File) << QByteArray("%1\nx\n%host\n") << "dead" << H::None
                                       << QString();
    // Unreadable content may be a lock that its owner is still writing, so a fresh file counts as
    // held. The "old" rows below have the same content with a time 60 seconds back and count as
    // free.
    QTest::newRow("garbage just written") << int(Entry::File) << QByteArray("garbage") << "me" << H::Writing
                                          << QString();
    QTest::newRow("empty just made") << int(Entry::File) << QByteArray() << "me" << H::Writing << QString();
    QTest::newRow("garbage, old") << int(Entry::AgedFile) << QByteArray("garbage") << "me" << H::None << QString();
    QTest::newRow("empty, old") << int(Entry::AgedFile) << QByteArray() << "me" << H::None << QString();
    QTest::newRow("a FIFO") << int(Entry::Fifo) << QByteArray() << "me" << H::None << QString();
    QTest::newRow("a link to a FIFO") << int(Entry::LinkToFifo) << QByteArray() << "me" << H::None << QString();
    QTest::newRow("a link to /dev/zero") << int(Entry::LinkToZero) << QByteArray() << "me" << H::None << QString();
    QTest::newRow("a 2 GB sparse file") << int(Entry::Sparse) << QByteArray() << "me" << H::None << QString();
    QTest::newRow("an empty folder") << int(Entry::EmptyFolder) << QByteArray() << "me" << H::None << QString();
    // Unlike the empty folder above, this one can't simply be removed, so it blocks the line and
    // is reported as such.
    QTest::newRow("a folder with a file") << int(Entry::FullFolder) << QByteArray() << "me" << H::Unusable
                                          << QString();
}

void TestLineLock::judged()
{
    QFETCH(int, entry);
    QFETCH(QByteArray, content);
    QFETCH(QString, pid);
    QFETCH(LineLock::Holder::Kind, kind);
    QFETCH(QString, program);
    Rig rig;
    QVERIFY(rig.folder.isValid() && rig.devices.isValid());
    // Rows without %1 in their content say "me" just to spare the fork; the number isn't used
    // there.
    const qint64 holder = pid == QLatin1String("me") ? me() : deadPid();
    // With %host the lock names this machine, so its pid can be checked here. The literal
    // "far-away" in the other rows is left as it is.
    content.replace("%1", QByteArray::number(holder)).replace("%host", QSysInfo::machineHostName().toUtf8());
    QVERIFY(lay(rig, Entry(entry), content));

    // The empty last argument is the kernel's lock table, so lock files alone decide the result.
    const LineLock::Holder h = LineLock::holder(rig.device(), rig.folders(), QByteArray());
    QCOMPARE(h.kind, kind);
    if (kind == LineLock::Holder::Process || kind == LineLock::Holder::OtherHost) {
        QCOMPARE(h.pid, holder);
        QCOMPARE(h.program, program);
    }
    // Writing and Unusable have no pid to compare, but they must still say which path is in the
    // way.
    if (kind != LineLock::Holder::None)
        QCOMPARE(h.lockPath, rig.lockPath());
    // Looking never removes anything.
    QVERIFY(QFileInfo(rig.lockPath()).exists() || QFileInfo(rig.lockPath()).isSymLink());
}

// Taking the lock removes stale locks and what is no lock, and leaves a live one alone.
void TestLineLock::takeRemovesOnlyWhatIsNoLock_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QByteArray>("content");
    // Says whose pid replaces %1: this process's, or that of a child already reaped. It is not the
    // expected result; another host's lock has a dead pid and still isn't taken.
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("taken");
    QTest::newRow("nothing there") << -1 << QByteArray() << false << true;
    QTest::newRow("a live lock") << int(Entry::File) << QByteArray("%1\n") << true << false;
    QTest::newRow("another host's") << int(Entry::File) << QByteArray("%1\nminicom\nfar-away\n") << false << false;
    QTest::newRow("a dead one") << int(Entry::File) << QByteArray("%1\n") << false << true;
    QTest::newRow("old garbage") << int(Entry::AgedFile) << QByteArray("x") << false << true;
    QTest::newRow("a FIFO") << int(Entry::Fifo) << QByteArray() << false << true;
    QTest::newRow("a link to /dev/zero") << int(Entry::LinkToZero) << QByteArray() << false << true;
    QTest::newRow("a 2 GB sparse file") << int(Entry::Sparse) << QByteArray() << false << true;
    QTest::newRow("an empty folder") << int(Entry::EmptyFolder) << QByteArray() << false << true;
    QTest::newRow("a folder with a file") << int(Entry::FullFolder) << QByteArray() << false << false;
}

void TestLineLock::takeRemovesOnlyWhatIsNoLock()
{
    QFETCH(int, entry);
    QFETCH(QByteArray, content);
    QFETCH(bool, live);
    QFETCH(bool, taken);
    Rig rig;
    QVERIFY(rig.folder.isValid() && rig.devices.isValid());
    content.replace("%1", QByteArray::number(live ? me() : deadPid()));
    if (entry >= 0)
        QVERIFY(lay(rig, Entry(entry), content));
    QByteArray before;
    // Only plain files are read beforehand: reading the FIFO would block and /dev/zero never ends.
    // For the folder, before stays empty, and the last branch relies on that.
    if (entry == int(Entry::File)) {
        QFile f(rig.lockPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        before = f.readAll();
    }

    LineLock::Lock lock;
    const LineLock::Holder h = lock.take(rig.device(), rig.folders());
    // take() returns whoever stands in the way, so a holder that isn't held means that the lock is
    // ours.
    QCOMPARE(!h.held(), taken);
    QFile file(rig.lockPath());
    if (taken) {
        QCOMPARE(lock.path(), rig.lockPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // What take() wrote is read back with parse(), so writer and reader are checked against
        // each other. All three fields must be there for QLockFile to recognise a live owner.
        const LineLock::Content c = LineLock::parse(file.readAll());
        QVERIFY(c.valid);
        QCOMPARE(c.pid, me());
        QCOMPARE(c.program, QStringLiteral("test_linelock"));
        QCOMPARE(c.host, QSysInfo::machineHostName());
        // Programs of other users have to read the pid, or they couldn't tell that the lock is
        // alive.
        QVERIFY(QFileInfo(rig.lockPath()).permissions() & QFileDevice::ReadOther);
        lock.release();
        QVERIFY(!QFileInfo::exists(rig.lockPath()));
    } else {
        QVERIFY(lock.path().isEmpty());
        if (!before.isEmpty()) {
            // A refused take() must leave the other's lock as it was, byte for byte.
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
        } else {
            QVERIFY(QFileInfo(rig.lockPath()).isDir());
        }
    }
    // No file of ours is left behind in the folder whatever happened.
    QCOMPARE(QDir(rig.folder.path()).entryList({QStringLiteral("LTMP.*")}, QDir::Files), QStringList());
}

// Programs that lock with QLockFile (every program over QSerialPort) keep out while we
// hold the line.
void TestLineLock::oursIsHonouredByQLockFile()
{
    // Declared first and so destroyed last: the folder outlives the locks that are in it.
    Rig rig;
    LineLock::Lock lock;
    QVERIFY(!lock.take(rig.device(), rig.folders()).held());
    QLockFile theirs(rig.lockPath());
    QVERIFY(!theirs.tryLock(0));
    // Shows that the lock itself was the obstacle, and not a folder that can't be written. The
    // check after it makes sure QLockFile didn't take our file for a stale one and delete it.
    QCOMPARE(int(theirs.error()), int(QLockFile::LockFailedError));
    QVERIFY(QFileInfo::exists(rig.lockPath()));
    lock.release();
    QVERIFY(theirs.tryLock(0));
    theirs.unlock();
}

void TestLineLock::qLockFilesLockIsHonoured()
{
    Rig rig;
    QLockFile theirs(rig.lockPath());
    QVERIFY(theirs.tryLock(0));
    LineLock::Lock lock;
    // Both locks belong to this process, so the file holds our own pid. That alone must not pass
    // for our own lock: the line counts as held until the other object lets go.
    const LineLock::Holder h = lock.take(rig.device(), rig.folders());
    QCOMPARE(h.kind, LineLock::Holder::Process);
    QCOMPARE(h.pid, me());
    QVERIFY(QFileInfo::exists(rig.lockPath()));
    theirs.unlock();
    // The same Lock object can be used again after a refusal.
    QVERIFY(!lock.take(rig.device(), rig.folders()).held());
}

// Whoever wrote a lock after ours went keeps it.
void TestLineLock::releaseLeavesSomeoneElsesLock()
{
    Rig rig;
    LineLock::Lock lock;
    QVERIFY(!lock.take(rig.device(), rig.folders()).held());
    // Stands for another program replacing our file while the Lock object still believes it holds
    // the line. The path is unchanged, so release() can't go by the path alone.
    QVERIFY(QFile::remove(rig.lockPath()));
    QVERIFY(rig.write("      4321 minicom bob\n"));
    lock.release();
    QFile f(rig.lockPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("      4321 minicom bob\n"));
}

// A link and the device it leads to meet on the device's own lock names.
void TestLineLock::namesForLinksAndDevices()
{
    // For a device directly under /dev the full-path rule adds nothing: there is one name.
    QCOMPARE(LineLock::names(QStringLiteral("/dev/ttyUSB0")), QStringList{QStringLiteral("LCK..ttyUSB0")});
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("board"));
    // /dev/null is a target that exists on any Linux system, so the link can be resolved.
    QVERIFY(QFile::link(QStringLiteral("/dev/null"), link));
    QString linkName = link;
    linkName.replace(u'/', u'_');
    // The order counts too: first the target's name, then the link's whole path, then its last
    // part. For /tmp/ab/board that is LCK..null, LCK.._tmp_ab_board, LCK..board. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(LineLock::names(link),
             (QStringList{QStringLiteral("LCK..null"), QStringLiteral("LCK..") + linkName, QStringLiteral("LCK..board")}));
}

void TestLineLock::flockHolderFromTheKernelTable()
{
    struct stat st {};
    QCOMPARE(::stat("/dev/null", &st), 0);
    // /proc/locks names a file by major:minor:inode, the first two in hex with at least two
    // digits, the inode in decimal; device 0, 5 with inode 4 reads "00:05:4". The numbers are
    // those of the filesystem holding the node (st_dev), not of the device it stands for
    // (st_rdev).
    const QByteArray node = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':'
                          + QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':'
                          + QByteArray::number(qulonglong(st.st_ino));
    // A lock on some other file, put first so that the search has to pass over a line that doesn't
    // match.
    const QByteArray other = "1: POSIX  ADVISORY  WRITE 1 00:00:1 0 EOF\n";
    const QByteArray table = other + "2: FLOCK  ADVISORY  WRITE 1 " + node + " 0 EOF\n";
    // The table is handed in as text, so no real lock is needed. Pid 1 serves as holder because it
    // is running on any Linux system.
    const LineLock::Holder h = LineLock::holder(QStringLiteral("/dev/null"), QStringList(), table);
    QCOMPARE(h.kind, LineLock::Holder::Process);
    QCOMPARE(h.pid, qint64(1));
    QCOMPARE(LineLock::holder(QStringLiteral("/dev/null"), QStringList(), other).kind, LineLock::Holder::None);
}

// A program that only takes flock(2) on the device (picocom's way) is seen, without the
// device being opened.
void TestLineLock::flockOnTheDeviceIsSeen()
{
    int master = -1;
    int slave = -1;
    char name[128] = {};
    QCOMPARE(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The child reports through this pipe once it has tried the lock; without it the parent could
    // read /proc/locks too early.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child opens the terminal anew because flock(2) belongs to the open file description,
        // and the inherited slave would share the parent's. O_NOCTTY keeps the terminal from
        // becoming its controlling one.
        const int fd = ::open(name, O_RDWR | O_NOCTTY);
        // LOCK_NB makes a lock that can't be had show up as 'n' instead of leaving both processes
        // waiting. After reporting, the child pauses, as the lock lasts only while its descriptor
        // is open.
        const char byte = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
    QCOMPARE(byte, 'y');
    QFile locks(QStringLiteral("/proc/locks"));
    QVERIFY(locks.open(QIODevice::ReadOnly));
    // No lock folder: this test's own pty has no lock file, and the system's are not ours.
    const LineLock::Holder h = LineLock::holder(QString::fromLocal8Bit(name), QStringList(), locks.readAll());
    ::kill(child, SIGKILL);
    // The holder was looked up while the child lived, since its lock goes with it. The child is
    // reaped and the descriptors closed before the comparisons, because a failed one returns at
    // once and would skip this.
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(slave);
    ::close(master);
    QCOMPARE(h.kind, LineLock::Holder::Process);
    QCOMPARE(h.pid, qint64(child));
}

QTEST_GUILESS_MAIN(TestLineLock)
#include "test_linelock.moc"
