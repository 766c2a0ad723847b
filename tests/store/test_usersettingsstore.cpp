// The user's store over the settings file: round trips, what stands at the file's path
// and beside it, the size bound, links, the lock that two programs saving at once share,
// a file the user protected or that another user owns, and where the folder is with no
// usable home. Nothing here may block: an alarm ends the test process if a case hangs.
//
// Run as "test_usersettingsstore --save FOLDER VALUE", the program is the helper that the
// cases for another user start under setpriv: it saves Ports/COM2=VALUE in FOLDER's store
// and prints the error's code and description, one line each.

#include "store/settingsfile.h"
#include "store/usersettingsstore.h"
#include "support/immutable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Decodes as UTF-8 whatever the locale, which the accented Italian descriptions expected further
// down ("è troppo grande") need in order to compare equal.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// folder() is built from this name, but file() and several cases spell the same name out in their
// literals, so changing it here alone would make folder() and file() point to different places.
const QString app = QStringLiteral("Morvane");
const QString properties = QStringLiteral("Properties");
const QString settingsKey = QStringLiteral("Settings");

// What stands at path, looked at now (QFileInfo would look only when first asked).
QString standing(const QString &path)
{
    struct stat info{};
    // lstat() looks at the entry itself, so a link is reported as a link even when its target is
    // missing, and a named pipe or a terminal is examined without being opened.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    // symLinkTarget() gives an absolute path; protectedFileIsLeftAlone compares this text with
    // "link to " followed by the absolute path it linked.
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("named pipe");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder");
    // Whatever is not a link, a pipe or a folder ends here, and only its size is told: the stale
    // lock of lockPathIsNotUsed, 6 + 8 + 10 bytes, reads "file of 24 bytes". A change that keeps
    // the size does not show, so cases that care about the text compare that as well.
    return QStringLiteral("file of %1 bytes").arg(info.st_size);
}

// Owner, group and mode of path, as "nobody:nogroup 0644"; "nothing" when there is none.
QString ownership(const QString &path)
{
    struct stat info{};
    // For a link this gives the owner and mode of the link, not of its target; cases that want the
    // target's pass the real file's path.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    // getpwuid() returns a pointer into storage that a later call may overwrite, so the name is
    // copied into a QString at once. An id with no name in the user database is shown as its
    // number, as is a group's below.
    const passwd *user = ::getpwuid(info.st_uid);
    const QString owner = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(info.st_uid);
    const group *grp = ::getgrgid(info.st_gid);
    const QString groupName = grp ? QString::fromLocal8Bit(grp->gr_name) : QString::number(info.st_gid);
    // The mask drops the file type and keeps the nine permission bits with set-user, set-group and
    // sticky. Printed in octal, four wide and filled with zeros: 0640 gives "0640", and a folder
    // of mode 02755 gives "2755".
    return QStringLiteral("%1:%2 %3").arg(owner, groupName).arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

// The user nobody and the group nogroup, for the cases run as another user.
struct Nobody
{
    // Zero is root's own id, so uid and gid mean something only while skip is empty; a case that
    // went on regardless would give the file to root and test nothing.
    uid_t uid = 0;
    gid_t gid = 0;
    QString skip;  // why these cases cannot run here
};

// Returns the reason as text instead of skipping here: QSKIP returns from the function it stands
// in, so only the test function itself can use it to end the case.
Nobody nobody()
{
    Nobody n;
    const passwd *user = ::getpwnam("nobody");
    const group *grp = ::getgrnam("nogroup");
    if (::geteuid() != 0)
        n.skip = QStringLiteral("needs root, to give files away and to run the save as nobody");
    else if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        n.skip = QStringLiteral("setpriv (util-linux) is not installed");
    else if (!user || !grp)
        n.skip = QStringLiteral("this system has no user nobody or no group nogroup");
    else {
        // Reached only when both look-ups found an entry, so neither pointer is null here.
        n.uid = user->pw_uid;
        n.gid = grp->gr_gid;
    }
    return n;
}

// The environment with HOME and XDG_CONFIG_HOME as a row gives them: "<unset>" for none.
class HomeEnvironment
{
public:
    // The old values are taken in the initialiser list, which runs before the body changes
    // anything. The two flags are needed because qgetenv() returns an empty array both for a
    // variable that is unset and for one set to nothing, and those have to be restored
    // differently.
    HomeEnvironment(const QString &xdg, const QString &home)
        : m_xdg(qgetenv("XDG_CONFIG_HOME")), m_home(qgetenv("HOME")),
          m_hadXdg(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")), m_hadHome(qEnvironmentVariableIsSet("HOME"))
    {
        set("XDG_CONFIG_HOME", xdg);
        set("HOME", home);
    }
    // Restores on leaving the scope. folderWithoutAUsableHome closes that scope before its first
    // check on the results, so a failing row cannot hand its HOME on to the next one.
    ~HomeEnvironment()
    {
        restore("XDG_CONFIG_HOME", m_hadXdg, m_xdg);
        restore("HOME", m_hadHome, m_home);
    }

private:
    static void set(const char *name, const QString &value)
    {
        // An empty QString is not the marker: it goes to qputenv() and leaves the variable set but
        // empty, which is what the rows "XDG_CONFIG_HOME empty" and "HOME empty" try out.
        if (value == QLatin1String("<unset>"))
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    static void restore(const char *name, bool had, const QByteArray &value)
    {
        if (had)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    QByteArray m_xdg;
    QByteArray m_home;
    bool m_hadXdg;
    bool m_hadHome;
};


} // namespace

// Exercises the store against real files, one fresh temporary folder and one fresh store for each
// case. Qt Test calls init() before and cleanup() after each test function, and again for each row
// of its data, so no reading held by a store passes from one row to the next. Cases lay out the
// file with write() or system calls, go through the store's get, save and remove, then compare the
// bytes, the ownership or the kind of entry left on disk. SettingsFile::readCount() tells how
// often the file was really read.
class TestUserSettingsStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void roundTrip();
    void handEditedFile_data();
    void handEditedFile();
    void savedFileReadsBackInQSettings();
    void saveKeepsEveryOtherByte();
    void readsOnceAcrossManyGets();
    void changeByAnotherProgramIsSeen_data();
    void changeByAnotherProgramIsSeen();
    void ownSaveIsSeenWithoutReadingAgain();
    void pathThatIsNotAFile_data();
    void pathThatIsNotAFile();
    void lockPathIsNotUsed_data();
    void lockPathIsNotUsed();
    void otherFilesAreNotRead();
    void fileOverTheBound_data();
    void fileOverTheBound();
    void linkedFileStaysWhereItIs();
    void modeIsKept();
    void lockHeldElsewhereFailsInTime();
    void saveIntoAnUnusableFolderFails();
    void failedSaveKeepsEarlierValues();
    void protectedFileIsLeftAlone_data();
    void protectedFileIsLeftAlone();
    void ownerAndGroupAreKept();
    void savedByAnotherUser_data();
    void savedByAnotherUser();
    void folderWithoutAUsableHome_data();
    void folderWithoutAUsableHome();

private:
    // Only a path: nothing exists there until write(), the store's first save or the case itself
    // makes it. saveIntoAnUnusableFolderFails and roundTrip start from that state.
    QString folder() const { return m_dir->filePath(app); }
    QString file() const { return m_dir->filePath(QStringLiteral("Morvane/Morvane.conf")); }
    bool write(const QByteArray &bytes) const;
    QByteArray contents() const;
    // Removes its whole tree when destroyed. cleanup() resets this pointer alone; the store of a
    // finished case stays, pointing at a folder that is gone, until init() replaces it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserSettingsStore> m_store;
};

bool TestUserSettingsStore::write(const QByteArray &bytes) const
{
    // The result is not looked at, because the open below fails anyway if the folder could not be
    // made. A folder that exists already counts as made.
    QDir().mkpath(folder());
    QFile f(file());
    // Truncates and fills the existing file, so it keeps its inode, mode and owner. The "in place"
    // rows of changeByAnotherProgramIsSeen depend on that difference from a rename.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray TestUserSettingsStore::contents() const
{
    QFile f(file());
    // A file that is missing or cannot be opened gives the same empty array as an empty one, so it
    // is compared with texts that are not empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestUserSettingsStore::init()
{
    // A store that blocks ends the process here rather than at the suite's time-out.
    ::alarm(60);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The explicit folder keeps these cases away from the settings of whoever runs them. Only
    // folderWithoutAUsableHome makes a store without one, with HOME and XDG_CONFIG_HOME replaced
    // first.
    m_store = std::make_unique<UserSettingsStore>(m_dir->path());
}

// Runs after a failed or skipped case too, so it undoes whatever may still stand in the way of
// deleting the folder. The alarm is switched off last and therefore covers the deletion as well.
void TestUserSettingsStore::cleanup()
{
    if (m_dir) {
        // Not even root can delete an immutable file. lockPathIsNotUsed leaves its lock immutable
        // and counts on this loop; the other cases clear the attribute themselves, but may have
        // returned early on a failed check.
        for (const QString &path : {folder(), file(), file() + QStringLiteral(".lock")})
            setImmutable(path, false);
        // Entries cannot be removed from a folder that its owner may not write, which is how
        // failedSaveKeepsEarlierValues leaves it if it stops halfway.
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    m_dir.reset();
    ::alarm(0);
}

void TestUserSettingsStore::roundTrip()
{
    // Neither the folder nor the file exists yet; that counts as a key without a value, not as an
    // error, and the caller's default comes back.
    QCOMPARE(m_store->get(app, properties, settingsKey, s("dflt")), s("dflt"));
    QVERIFY(m_store->save(app, properties, settingsKey, s("19200,e,7,2")).ok());
    QVERIFY(m_store->save(app, properties, s("CommPort"), s("3")).ok());
    QCOMPARE(m_store->get(app, properties, settingsKey, QString()), s("19200,e,7,2"));
    QCOMPARE(m_store->get(app, properties, s("CommPort"), QString()), s("3"));
    QVERIFY(m_store->save(app, properties, s("CommPort"), s("4")).ok());
    QCOMPARE(m_store->get(app, properties, s("CommPort"), QString()), s("4"));
    QVERIFY(m_store->remove(app, properties, s("CommPort")).ok());
    QCOMPARE(m_store->get(app, properties, s("CommPort"), s("none")), s("none"));
    // Taking out a key that is already gone succeeds.
    QVERIFY(m_store->remove(app, properties, s("CommPort")).ok());
    QCOMPARE(m_store->location(app), file());
    // The text has commas, so it is written in quotes, and the removed CommPort leaves no line or
    // blank behind.
    QCOMPARE(contents(), QByteArray("[Properties]\nSettings=\"19200,e,7,2\"\n"));
}

void TestUserSettingsStore::handEditedFile_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quoted") << QByteArray("Settings=\"9600,n,8,1\"") << s("9600,n,8,1");
    QTest::newRow("unquoted commas") << QByteArray("Settings=9600,n,8,1") << s("9600,n,8,1");
    QTest::newRow("plain") << QByteArray("Settings=abc") << s("abc");
    // The key is there with an empty value, and the case asks with "default" as the fallback:
    // getting an empty text back shows that the key was found rather than replaced by the
    // fallback.
    QTest::newRow("empty") << QByteArray("Settings=") << QString();
    // Never decoded: a @Variant that QSettings would read as a list of 4 billion texts.
    QTest::newRow("@Variant") << QByteArray("Settings=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)")
                              << s("@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)");
    QTest::newRow("@ByteArray") << QByteArray("Settings=@ByteArray(9600,n,8,1)") << s("@ByteArray(9600,n,8,1)");
    QTest::newRow("@Invalid") << QByteArray("Settings=@Invalid()") << s("@Invalid()");
}

void TestUserSettingsStore::handEditedFile()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    QVERIFY(write("[Properties]\n" + line + "\n"));
    QCOMPARE(m_store->get(app, properties, settingsKey, s("default")), expected);
}

void TestUserSettingsStore::savedFileReadsBackInQSettings()
{
    QVERIFY(m_store->save(app, properties, settingsKey, s("9600,n,8,1")).ok());
    // A bare semicolon would start a comment and cut the value to "/dev/ttyS0", so this passes
    // only if the writer quotes it.
    QVERIFY(m_store->save(app, s("Ports"), s("COM1"), s("/dev/ttyS0 ; x")).ok());
    // QSettings gives an "@" at the start of a value a meaning of its own, as in @ByteArray(...),
    // so the file must hold it escaped for the same text to come back.
    QVERIFY(m_store->save(app, s("Ports"), s("COM2"), s("@/dev/pts/3")).ok());
    // Made only after the three saves, so that it parses the finished file.
    const QSettings settings(file(), QSettings::IniFormat);
    QCOMPARE(settings.value(s("Properties/Settings")).toString(), s("9600,n,8,1"));
    QCOMPARE(settings.value(s("Ports/COM1")).toString(), s("/dev/ttyS0 ; x"));
    QCOMPARE(settings.value(s("Ports/COM2")).toString(), s("@/dev/pts/3"));
}

void TestUserSettingsStore::saveKeepsEveryOtherByte()
{
    // The odd spacing, the comments and the unquoted commas are there on purpose: a writer that
    // parsed the file and wrote it out afresh would tidy at least one of them.
    const QByteArray before = "# kept by hand\n[Ports]\nCOM1 = /dev/rfcomm0   ; the phone\nCOM2=/dev/ttyUSB0\n"
                              "\n[Properties]\nSettings=9600,n,8,1\n";
    QVERIFY(write(before));
    QVERIFY(m_store->save(app, s("Ports"), s("COM2"), s("/dev/ttyACM0")).ok());
    QCOMPARE(contents(), QByteArray("# kept by hand\n[Ports]\nCOM1 = /dev/rfcomm0   ; the phone\n"
                                    "COM2=/dev/ttyACM0\n\n[Properties]\nSettings=9600,n,8,1\n"));
    // The whole line goes, with the comment at its end, while the comment line above the section
    // stays.
    QVERIFY(m_store->remove(app, s("Ports"), s("COM1")).ok());
    QCOMPARE(contents(), QByteArray("# kept by hand\n[Ports]\nCOM2=/dev/ttyACM0\n\n[Properties]\n"
                                    "Settings=9600,n,8,1\n"));
}

// Waits until a change of path would give it other times than it has now: a file changed
// within the clock's tick of its last change may keep its times, and the store reads such
// a file again rather than trust it. False if the clock never passed them.
static bool settle(const QString &path)
{
    struct stat info{};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    // Both fractions at zero suggest a file system that keeps whole seconds. There a file stamped
    // 100 s and changed again at 100.5 s is stamped 100 s once more, so passing the stamp by
    // nanoseconds proves nothing and the next full second, 101, has to be awaited.
    const bool wholeSeconds = info.st_mtim.tv_nsec == 0 && info.st_ctim.tv_nsec == 0;
    // The later of the two times counts, since a change of mode or owner moves the change time and
    // leaves the modification time alone.
    const auto latest = std::max(qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                                 qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec);
    // At least 3000 waits of a millisecond, about three seconds: enough for the next whole second,
    // and well within the alarm of 60 seconds.
    for (int tries = 0; tries < 3000; ++tries) {
        // The coarse clock advances by ticks, as the kernel's ordinary file stamps do. The precise
        // clock could already be past the stamp while a write made now would still receive the
        // same one.
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        const qint64 at = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
        if (wholeSeconds ? now.tv_sec > latest / 1000000000 : at > latest)
            return true;
        QThread::msleep(1);
    }
    return false;
}

// Asks 10 × (2 + 16) = 180 times, plus once for unreadable(), and expects a single read. Of the
// sixteen COM names only COM2 exists, so the answer that a key is absent must come from the kept
// reading too.
void TestUserSettingsStore::readsOnceAcrossManyGets()
{
    QVERIFY(write("[Properties]\nSettings=9600,n,8,1\nCommPort=2\n[Ports]\nCOM2=/dev/ttyUSB0\n"));
    // Without this wait the file could count as changed too recently to trust, and the store would
    // read it again, spoiling the count.
    QVERIFY(settle(file()));
    // The counter belongs to the class and runs on across cases, so only differences from this
    // point mean anything.
    const int before = SettingsFile::readCount();
    QVERIFY(!m_store->unreadable(app));
    for (int round = 0; round < 10; ++round) {
        QCOMPARE(m_store->get(app, properties, settingsKey, QString()), s("9600,n,8,1"));
        QCOMPARE(m_store->get(app, properties, s("CommPort"), QString()), s("2"));
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(m_store->get(app, s("Ports"), QStringLiteral("COM%1").arg(n), s("none")),
                     n == 2 ? s("/dev/ttyUSB0") : s("none"));
    }
    QCOMPARE(SettingsFile::readCount() - before, 1);
}

void TestUserSettingsStore::changeByAnotherProgramIsSeen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("expected");  // COM2 after the change
    QTest::newRow("written in place, another size") << s("in place") << s("/dev/ttyACM10");
    // "/dev/ttyACM1" has as many characters as "/dev/ttyUSB0", twelve, so the size gives nothing
    // away and the times have to.
    QTest::newRow("written in place, the same size, another time") << s("same size") << s("/dev/ttyACM1");
    QTest::newRow("put in place by a rename") << s("rename") << s("/dev/ttyACM1");
    QTest::newRow("taken away") << s("remove") << s("none");
    QTest::newRow("written by a child process") << s("child") << s("/dev/ttyACM7");
}

void TestUserSettingsStore::changeByAnotherProgramIsSeen()
{
    QFETCH(QString, how);
    QFETCH(QString, expected);
    QVERIFY(write("[Ports]\nCOM2=/dev/ttyUSB0\n"));
    QVERIFY(settle(file()));
    const int before = SettingsFile::readCount();
    QCOMPARE(m_store->get(app, s("Ports"), s("COM2"), s("none")), s("/dev/ttyUSB0"));
    QCOMPARE(m_store->get(app, s("Ports"), s("COM1"), s("none")), s("none"));
    // Two gets, one of them for a key that is not there, and one read.
    QCOMPARE(SettingsFile::readCount() - before, 1);

    if (how == QLatin1String("in place")) {
        QVERIFY(write("[Ports]\nCOM2=/dev/ttyACM10\n"));
    } else if (how == QLatin1String("same size")) {
        QVERIFY(write("[Ports]\nCOM2=/dev/ttyACM1\n"));
        // Some other time than the one the store saw, whatever the clock's tick.
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        // Sets a modification time far in the past, so the store has to notice any different time
        // and not just a later one.
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file()).constData(), times, 0), 0);
    } else if (how == QLatin1String("rename")) {
        const QString other = file() + QStringLiteral(".new");
        QFile f(other);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("[Ports]\nCOM2=/dev/ttyACM1\n") > 0);
        f.close();
        // The system's rename() replaces the file that stands there, whereas QFile::rename()
        // refuses when the target exists. The path then leads to another inode.
        QCOMPARE(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file()).constData()), 0);
    } else if (how == QLatin1String("remove")) {
        QVERIFY(QFile::remove(file()));
    } else {
        // The path comes after the script and so reaches the shell as $0; it needs no quoting of
        // its own, whatever characters the temporary folder's name has.
        QCOMPARE(QProcess::execute(s("/bin/sh"), {s("-c"), s("printf '[Ports]\\nCOM2=/dev/ttyACM7\\n' > \"$0\""),
                                                  file()}),
                 0);
    }
    QCOMPARE(m_store->get(app, s("Ports"), s("COM2"), s("none")), expected);
    // Exactly one more, in the "taken away" row as well, where the look that finds no file is
    // counted.
    QCOMPARE(SettingsFile::readCount() - before, 2);
    // settle() returns false for a path where nothing stands, so the row that removed the file
    // leaves it out.
    if (how != QLatin1String("remove"))
        QVERIFY(settle(file()));
    QCOMPARE(m_store->get(app, s("Ports"), s("COM2"), s("none")), expected);
    QCOMPARE(m_store->get(app, s("Ports"), s("COM3"), s("none")), s("none"));
    // Read once more at most: the first get after the change may have found it too recent.
    QVERIFY(SettingsFile::readCount() - before <= 3);
}

void TestUserSettingsStore::ownSaveIsSeenWithoutReadingAgain()
{
    QVERIFY(write("[Ports]\nCOM1=/dev/rfcomm0\nCOM2=/dev/ttyUSB0\n"));
    QVERIFY(settle(file()));
    const int before = SettingsFile::readCount();
    QCOMPARE(m_store->get(app, s("Ports"), s("COM2"), s("none")), s("/dev/ttyUSB0"));
    QVERIFY(m_store->save(app, s("Ports"), s("COM2"), s("/dev/ttyACM0")).ok());
    QCOMPARE(m_store->get(app, s("Ports"), s("COM2"), s("none")), s("/dev/ttyACM0"));
    QVERIFY(m_store->remove(app, s("Ports"), s("COM1")).ok());
    QCOMPARE(m_store->get(app, s("Ports"), s("COM1"), s("none")), s("none"));
    // Still the one read of the first get: after its own save and removal the store answers from
    // what it wrote, without going back to the file.
    QCOMPARE(SettingsFile::readCount() - before, 1);
    QCOMPARE(contents(), QByteArray("[Ports]\nCOM2=/dev/ttyACM0\n"));

    // And what another program writes after it is seen at the next read.
    QVERIFY(settle(file()));
    QVERIFY(write("[Ports]\nCOM2=/dev/ttyS4\n"));
    QCOMPARE(m_store->get(app, s("Ports"), s("COM2"), s("none")), s("/dev/ttyS4"));
    QCOMPARE(SettingsFile::readCount() - before, 2);
}

void TestUserSettingsStore::pathThatIsNotAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << s("fifo");
    QTest::newRow("folder") << s("folder");
    QTest::newRow("link to a named pipe") << s("link to fifo");
    QTest::newRow("link to a terminal") << s("link to tty");
}

void TestUserSettingsStore::pathThatIsNotAFile()
{
    QFETCH(QString, kind);
    QVERIFY(QDir().mkpath(folder()));
    const QByteArray path = QFile::encodeName(file());
    const QString pipe = m_dir->filePath(s("pipe"));
    if (kind == s("fifo")) {
        // Opening a pipe for reading blocks until somebody opens it for writing, and nobody does
        // here. A store that opened first and looked afterwards would hang until the alarm.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == s("folder")) {
        // Makes a folder with the settings file's own name.
        QVERIFY(QDir().mkpath(file()));
    } else if (kind == s("link to fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(QFile::link(pipe, file()));
    } else {
        // Opening a terminal may make it the process's own; it must not be opened at all.
        QVERIFY(QFile::link(s("/dev/ptmx"), file()));
    }
    const QString before = standing(file());

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(m_store->get(app, properties, settingsKey, s("default")), s("default"));
    // What is not a regular file is not reported as unreadable; reading simply gives the defaults.
    // Only the save and the removal below answer with an error.
    QVERIFY(m_store->unreadable(app).ok());
    const Error saved = m_store->save(app, properties, settingsKey, s("9600,n,8,1"));
    const Error removed = m_store->remove(app, properties, settingsKey);
    // One limit for all four calls together, checked before the results, so that slowness is
    // reported as such.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));

    QCOMPARE(saved.code, int(Error::StoreFailed));
    QVERIFY2(saved.description.contains(s("non è un file ordinario")), qPrintable(saved.description));
    QCOMPARE(removed.code, int(Error::StoreFailed));
    // The refusal must leave the entry alone: a save that renamed a new file over the path would
    // have replaced the pipe or the link.
    QCOMPARE(standing(file()), before);
}

void TestUserSettingsStore::lockPathIsNotUsed_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << s("fifo");
    QTest::newRow("folder") << s("folder");
    QTest::newRow("immutable stale lock") << s("immutable");
}

// QSettings took Morvane.conf.lock on every save and waited on it for ever; the store
// locks the folder instead, and what stands at that path does not matter.
void TestUserSettingsStore::lockPathIsNotUsed()
{
    QFETCH(QString, kind);
    QVERIFY(write("[Properties]\nSettings=2400,n,8,1\n"));
    const QString lock = file() + s(".lock");
    if (kind == s("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    } else if (kind == s("folder")) {
        QVERIFY(QDir().mkpath(lock));
    } else {
        QFile stale(lock);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("12345\nMorvane\nlocalhost\n");
        stale.close();
        // Immutable, the lock cannot be deleted even by root, so a store that tried to clear it
        // away as stale would fail here.
        if (!setImmutable(lock, true))
            QSKIP("this file system refuses the immutable attribute");
    }
    const QString before = standing(lock);
    QVERIFY(m_store->save(app, properties, settingsKey, s("19200,n,8,1")).ok());
    QCOMPARE(m_store->get(app, properties, settingsKey, QString()), s("19200,n,8,1"));
    QCOMPARE(standing(lock), before);
}

// Only the user's own file is read: neither the organisation's file beside the folder nor
// the system-wide ones that QSettings falls back on, whatever stands there.
void TestUserSettingsStore::otherFilesAreNotRead()
{
    const QString system = m_dir->filePath(s("xdg"));
    QVERIFY(QDir().mkpath(system + s("/Morvane")));
    // Three pipes, one at each place where QSettings might look besides the user's own file.
    // Reading any of them would block, so the case ends at all only if none is opened.
    QCOMPARE(::mkfifo(QFile::encodeName(system + s("/Morvane/Morvane.conf")).constData(), 0600), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(system + s("/Morvane.conf")).constData(), 0600), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath(s("Morvane.conf"))).constData(), 0600), 0);
    const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system));
    // Both answers are kept and checked further down, when XDG_CONFIG_DIRS no longer points at the
    // pipes: a failing check returns at once and would leave the variable as it is for the cases
    // that follow.
    const QString value = m_store->get(app, properties, settingsKey, s("default"));
    const Error saved = m_store->save(app, properties, settingsKey, s("9600,n,8,1"));
    qputenv("XDG_CONFIG_DIRS", savedDirs);

    QCOMPARE(value, s("default"));
    QVERIFY(saved.ok());
}

void TestUserSettingsStore::fileOverTheBound_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    // The bound is inclusive: 1048576 bytes are read, 1048577 are not.
    QTest::newRow("1 MB exactly") << qint64(1024 * 1024) << true;
    QTest::newRow("a byte more") << qint64(1024 * 1024 + 1) << false;
    QTest::newRow("1 GB, sparse") << qint64(1) * 1024 * 1024 * 1024 << false;
}

void TestUserSettingsStore::fileOverTheBound()
{
    QFETCH(qint64, size);
    QFETCH(bool, read);
    // Settings=9600,n,8,1, then blanks to the size (a comment line), or a hole that takes
    // no room on the disk.
    const QByteArray start = "[Properties]\nSettings=9600,n,8,1\n;";
    // Only the 1 GB row takes this way: truncate() extends the file with a hole, so its size is a
    // gigabyte while the disk holds little more than the first lines.
    if (size > 16 * 1024 * 1024) {
        QVERIFY(write(start));
        QCOMPARE(::truncate(QFile::encodeName(file()).constData(), size), 0);
    } else {
        // The start is 13 + 20 + 1 = 34 bytes long, so the row of exactly 1 MB adds 1048542
        // blanks. They belong to the comment begun by the semicolon and do not change what is
        // read.
        QVERIFY(write(start + QByteArray(size - start.size(), ' ')));
    }
    QCOMPARE(QFileInfo(file()).size(), size);
    const QDateTime modified = QFileInfo(file()).lastModified();

    // get() gives no sign that the file was refused, only the default; unreadable() is where the
    // reason is found.
    QCOMPARE(m_store->get(app, properties, settingsKey, s("default")), read ? s("9600,n,8,1") : s("default"));
    const Error why = m_store->unreadable(app);
    if (read) {
        QVERIFY(why.ok());
        return;
    }
    QCOMPARE(why.code, int(Error::StoreTooLarge));
    QVERIFY2(why.description.contains(s("è troppo grande (più di 1 MB) e non è stato letto")),
             qPrintable(why.description));
    QVERIFY2(why.description.size() < 300, qPrintable(why.description));
    // Taking a key away does not replace the file, nor does anything else but a save.
    QCOMPARE(m_store->remove(app, properties, settingsKey).code, int(Error::StoreFailed));
    QCOMPARE(QFileInfo(file()).size(), size);
    QCOMPARE(QFileInfo(file()).lastModified(), modified);
    // The user's save puts a file of its own in place.
    QVERIFY(m_store->save(app, properties, s("CommPort"), s("2")).ok());
    // Settings is gone: the refused text is not carried over, and the new file holds just the key
    // that was saved.
    QCOMPARE(contents(), QByteArray("[Properties]\nCommPort=2\n"));
}

void TestUserSettingsStore::linkedFileStaysWhereItIs()
{
    const QString real = m_dir->filePath(s("dotfiles/morvane.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(real).path()));
    {
        // The block closes the file, so its text is on disk before the store opens it through the
        // link.
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Properties]\nSettings=2400,n,8,1\n");
    }
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(QFile::link(real, file()));
    QVERIFY(m_store->save(app, properties, s("CommPort"), s("5")).ok());
    // A rename onto the link's own path would have turned it into a plain file and left the target
    // with the old text; the check on the target below covers the other half.
    QVERIFY(QFileInfo(file()).isSymLink());
    QFile f(real);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("[Properties]\nSettings=2400,n,8,1\nCommPort=5\n"));
}

void TestUserSettingsStore::modeIsKept()
{
    QVERIFY(write("[Properties]\nSettings=2400,n,8,1\n"));
    // Private to the owner, unlike what a newly made file usually gets, so a save that put a new
    // file in place without copying the mode would show.
    QVERIFY(QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(m_store->save(app, properties, settingsKey, s("9600,n,8,1")).ok());
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(file()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
}

void TestUserSettingsStore::lockHeldElsewhereFailsInTime()
{
    QVERIFY(write("[Properties]\nSettings=2400,n,8,1\n"));
    // Taken by this same process, yet it must keep the store out just as another program's would.
    // The object has a name so that it holds the lock until the function ends; a temporary would
    // release it at once.
    const SettingsFile::FolderLock held(folder());
    QVERIFY(held.error().ok());
    QElapsedTimer timer;
    timer.start();
    const Error e = m_store->save(app, properties, settingsKey, s("9600,n,8,1"));
    const qint64 ms = timer.elapsed();
    QCOMPARE(e.code, int(Error::StoreFailed));
    QVERIFY2(e.description.contains(s("in uso da un altro programma")), qPrintable(e.description));
    // The lower limit shows that the save waits for a while in case the lock comes free, the upper
    // one that it then gives up.
    QVERIFY2(ms >= 900 && ms < 5000, qPrintable(QString::number(ms)));
    QCOMPARE(contents(), QByteArray("[Properties]\nSettings=2400,n,8,1\n"));
}

void TestUserSettingsStore::saveIntoAnUnusableFolderFails()
{
    // A plain file where the store's folder should be: no folder can be made there, even by root.
    QFile blocker(folder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const Error e = m_store->save(app, properties, settingsKey, s("9600,n,8,1"));
    QCOMPARE(e.code, int(Error::StoreFailed));
    QVERIFY(!e.description.isEmpty());
}

void TestUserSettingsStore::failedSaveKeepsEarlierValues()
{
    QVERIFY(m_store->save(app, properties, settingsKey, s("9600,n,8,1")).ok());
    // Root passes over permission bits, so for root the folder is blocked with the immutable
    // attribute, and for anyone else by taking away its write permission.
    const bool root = ::geteuid() == 0;
    if (root) {
        if (!setImmutable(folder(), true))
            QSKIP("root writes into any folder, and this file system refuses the immutable attribute");
    } else {
        QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
    }
    const Error e = m_store->save(app, properties, settingsKey, s("19200,e,7,2"));
    // Both ways of blocking are undone, whichever was used, and before the checks, so that a
    // failure does not leave the folder closed.
    setImmutable(folder(), false);
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(e.code, int(Error::StoreFailed));
    QVERIFY2(e.description.contains(s("permesso negato")), qPrintable(e.description));
    QCOMPARE(m_store->get(app, properties, settingsKey, QString()), s("9600,n,8,1"));
    // Hidden files are listed too, so a temporary file left by the failed save would be found even
    // under a name that begins with a dot.
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{s("Morvane.conf")});
}

void TestUserSettingsStore::protectedFileIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("mode");
    // Root may write any file, so its permission says nothing: the mode without a write
    // bit for the owner is the user's protection, for root as for anyone.
    QTest::newRow("mode 444") << s("file") << 0444;
    QTest::newRow("mode 400") << s("file") << 0400;
    QTest::newRow("mode 555") << s("file") << 0555;
    QTest::newRow("a link to a file of mode 444") << s("link") << 0444;
    // Binds root too.
    QTest::newRow("immutable, mode 644") << s("immutable") << 0644;
}

void TestUserSettingsStore::protectedFileIsLeftAlone()
{
    QFETCH(QString, kind);
    QFETCH(int, mode);
    const QByteArray before = "; mine\n[Properties]\nSettings=2400,n,8,1\n";
    // The file that holds the bytes: the settings path itself, or the target in the link row.
    // Mode, owner and contents are always checked here, and the link separately at the end.
    QString real = file();
    if (kind == s("link")) {
        real = m_dir->filePath(s("dotfiles/morvane.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(real).path()));
        QVERIFY(QDir().mkpath(folder()));
        // The link is made before its target exists, which a symbolic link allows; the block below
        // creates the target.
        QVERIFY(QFile::link(real, file()));
    } else {
        QVERIFY(QDir().mkpath(folder()));
    }
    {
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(before), before.size());
    }
    // The order matters: the text first, because an ordinary user cannot open a file of mode 0444
    // for writing, then the mode, and the immutable attribute last, because it forbids a change of
    // mode.
    QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode_t(mode)), 0);
    if (kind == s("immutable") && !setImmutable(real, true))
        QSKIP("this file system, or this user, cannot set the immutable attribute");
    const QString owned = ownership(real);

    const Error saved = m_store->save(app, s("Ports"), s("COM2"), s("/dev/ttyUSB0"));
    const Error removed = m_store->remove(app, properties, settingsKey);
    // Harmless in the rows that never set the attribute, and done before the checks so that a
    // failing one does not leave the file locked.
    setImmutable(real, false);

    for (const Error &e : {saved, removed}) {
        QCOMPARE(e.code, int(Error::StoreFailed));
        QVERIFY2(e.description.contains(s("il file è di sola lettura (protetto dalla scrittura)")),
                 qPrintable(e.description));
        // The removal is held to the same opening words as the save.
        QVERIFY2(e.description.startsWith(s("Impossibile salvare ")), qPrintable(e.description));
    }
    // Protection against writing does not stop reading: the values are still served.
    QCOMPARE(m_store->get(app, properties, settingsKey, QString()), s("2400,n,8,1"));
    QFile f(real);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(ownership(real), owned);
    // In the link row the settings path must still be a link to the same target; in the others
    // this compares the file with itself.
    QCOMPARE(standing(file()), kind == s("link") ? s("link to ") + real : standing(real));
    // No new file was left beside it.
    QCOMPARE(QDir(QFileInfo(real).path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QFileInfo(real).fileName()});
}

// Root's save of a file another user owns, in a folder of the group's with the set-group
// bit (so the new file starts in the folder's group): both stay as they were.
void TestUserSettingsStore::ownerAndGroupAreKept()
{
    if (::geteuid() != 0)
        QSKIP("needs root, to give the file to another user; savedByAnotherUser covers the user's side");
    const passwd *user = ::getpwnam("nobody");
    const group *grp = ::getgrnam("nogroup");
    if (!user || !grp)
        QSKIP("this system has no user nobody or no group nogroup");
    // Filled in by hand rather than by nobody(), which would also ask for setpriv; no other
    // process is started here.
    const Nobody other{user->pw_uid, grp->gr_gid, QString()};
    QVERIFY(write("[Properties]\nSettings=2400,n,8,1\n"));
    const QByteArray name = QFile::encodeName(file());
    QCOMPARE(::chown(QFile::encodeName(folder()).constData(), 0, 0), 0);
    // With the set-group bit a file that root creates here starts as root:root, so a save that
    // puts a new file in place has to set both owner and group to get back to nobody:nogroup.
    QCOMPARE(::chmod(QFile::encodeName(folder()).constData(), 02755), 0);
    QCOMPARE(::chown(name.constData(), other.uid, other.gid), 0);
    // The mode is set after the owner because chown() may clear mode bits.
    QCOMPARE(::chmod(name.constData(), 0640), 0);
    const QString before = ownership(file());
    QCOMPARE(before, s("nobody:nogroup 0640"));

    QVERIFY(m_store->save(app, properties, settingsKey, s("9600,n,8,1")).ok());
    QCOMPARE(ownership(file()), before);
    QCOMPARE(m_store->get(app, properties, settingsKey, QString()), s("9600,n,8,1"));
}

void TestUserSettingsStore::savedByAnotherUser_data()
{
    // The file as root lays it out in nobody's folder, then nobody's save.
    QTest::addColumn<QString>("owner");        // "root" or "nobody"
    QTest::addColumn<QString>("group");        // "root" or "nogroup"
    QTest::addColumn<int>("mode");
    // Compared word for word with the end of the description, so a change of wording in the store
    // has to be made here too.
    QTest::addColumn<QString>("refusal");      // the reason the save gives; empty: it is saved
    QTest::newRow("root's file that nobody may not write") << s("root") << s("root") << 0644
                                                          << s("il file è dell'utente root e questo utente non può "
                                                               "scriverlo");
    // The rename needs only the folder, which is nobody's: it would give the file to nobody.
    QTest::newRow("root's file that anyone may write") << s("root") << s("root") << 0666
                                                      << s("il file è dell'utente root e un salvataggio di questo "
                                                           "utente ne cambierebbe il proprietario");
    // As the owner, nobody may write this file, but a new one made by nobody would be of the group
    // nogroup, and nobody is not a member of root's group to give it back.
    QTest::newRow("nobody's file of a group not nobody's") << s("nobody") << s("root") << 0664
                                                          << s("il file è del gruppo root e un salvataggio di questo "
                                                               "utente ne cambierebbe il gruppo");
    QTest::newRow("nobody's own file, mode 444") << s("nobody") << s("nogroup") << 0444
                                                 << s("il file è di sola lettura (protetto dalla scrittura)");
    // The one row where the save goes through: a file put in place by nobody has the same owner
    // and group as the old one.
    QTest::newRow("nobody's own file, mode 644") << s("nobody") << s("nogroup") << 0644 << QString();
}

void TestUserSettingsStore::savedByAnotherUser()
{
    QFETCH(QString, owner);
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(QString, refusal);
    const Nobody other = nobody();
    if (!other.skip.isEmpty())
        QSKIP(qPrintable(other.skip));

    const QByteArray before = "; by hand\n[Properties]\nSettings=2400,n,8,1\n";
    QVERIFY(write(before));
    // nobody reaches the folder, which is its own.
    QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    // The folder goes to nobody so that it is never the obstacle: each refusal has to come from
    // the file's own owner, group or mode.
    QCOMPARE(::chown(QFile::encodeName(folder()).constData(), other.uid, other.gid), 0);
    const QByteArray name = QFile::encodeName(file());
    QCOMPARE(::chown(name.constData(), owner == s("root") ? 0 : other.uid, group == s("root") ? 0 : other.gid), 0);
    QCOMPARE(::chmod(name.constData(), mode_t(mode)), 0);
    const QString ownedBefore = ownership(file());

    QProcess helper;
    // Runs this same program as nobody, with the arguments that main() passes to saveAsHelper().
    // Clearing the groups matters: with root's extra groups kept, the helper might still have
    // rights to a file of the group root.
    helper.start(s("setpriv"), {s("--reuid=nobody"), s("--regid=nogroup"), s("--clear-groups"),
                                QCoreApplication::applicationFilePath(), s("--save"), m_dir->path(),
                                s("/dev/ttyUSB0")});
    // Shorter than the alarm, so a helper that hangs is reported as a failed check and does not
    // end the whole process.
    QVERIFY(helper.waitForFinished(20000));
    const QString out = QString::fromLocal8Bit(helper.readAllStandardOutput());
    // The usual codes for a command that could not be run or was not found, for instance when the
    // build folder is closed to nobody. That says nothing about the store, so the case is skipped.
    if (helper.exitCode() == 126 || helper.exitCode() == 127)
        QSKIP(qPrintable(s("nobody cannot run the helper here: %1")
                             .arg(QString::fromLocal8Bit(helper.readAllStandardError()).trimmed())));
    // The helper returns 0 even when its save is refused, the answer being in what it prints; any
    // other code means that it did not get to the end.
    QCOMPARE(helper.exitCode(), 0);
    const QStringList lines = out.split(u'\n');
    // The code and the description, each with its line end. After a save that worked the
    // description is empty, but its line is still there.
    QVERIFY2(lines.size() >= 2, qPrintable(out));

    QFile f(file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();
    if (refusal.isEmpty()) {
        QCOMPARE(lines[0], s("0"));
        QCOMPARE(after, before + "\n[Ports]\nCOM2=/dev/ttyUSB0\n");
    } else {
        QCOMPARE(lines[0], QString::number(Error::StoreFailed));
        QCOMPARE(lines[1], s("Impossibile salvare COM2 in %1: %2").arg(Error::excerptPath(file()), refusal));
        QCOMPARE(after, before);
    }
    // Checked after the successful save as well as the refused ones: either way the file keeps its
    // owner, group and mode.
    QCOMPARE(ownership(file()), ownedBefore);
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{s("Morvane.conf")});
}

void TestUserSettingsStore::folderWithoutAUsableHome_data()
{
    // The rows name the folder by a placeholder because Qt Test runs this function before init(),
    // when the row's m_dir does not exist yet.
    QTest::addColumn<QString>("xdg");      // XDG_CONFIG_HOME; <unset> for none, <temp> for the test's folder
    QTest::addColumn<QString>("home");     // HOME, the same way
    QTest::addColumn<QString>("folder");   // userFolder(); empty: none, nothing read or written

    QTest::newRow("XDG_CONFIG_HOME set") << s("<temp>/xdg") << s("<temp>/home") << s("<temp>/xdg");
    QTest::newRow("XDG_CONFIG_HOME unset") << s("<unset>") << s("<temp>/home") << s("<temp>/home/.config");
    QTest::newRow("XDG_CONFIG_HOME empty") << QString() << s("<temp>/home") << s("<temp>/home/.config");
    // The base-directory rules: a relative path is to be ignored.
    QTest::newRow("XDG_CONFIG_HOME relative") << s("xdg") << s("<temp>/home") << s("<temp>/home/.config");
    QTest::newRow("HOME with a slash at the end") << s("<unset>") << s("<temp>/home/") << s("<temp>/home/.config");
    QTest::newRow("HOME and XDG_CONFIG_HOME unset") << s("<unset>") << s("<unset>") << QString();
    QTest::newRow("HOME empty") << s("<unset>") << QString() << QString();
    QTest::newRow("HOME relative") << s("<unset>") << s("home") << QString();
    QTest::newRow("both relative") << s("xdg") << s("home") << QString();
}

void TestUserSettingsStore::folderWithoutAUsableHome()
{
    QFETCH(QString, xdg);
    QFETCH(QString, home);
    QFETCH(QString, folder);
    // Takes its text by value because replace() changes it in place. "<unset>" has no placeholder
    // in it and passes through as it is.
    const auto here = [this](QString text) { return text.replace(s("<temp>"), m_dir->path()); };
    // The relative paths would lead here, where a file of each waits to be read.
    const QString cwd = QDir::currentPath();
    // From here a relative "xdg" or "home" would lead to a real file holding a value, so a store
    // that accepted it would return 2400,n,8,1 instead of the default and be found out.
    QVERIFY(QDir::setCurrent(m_dir->path()));
    for (const char *relative : {"xdg/Morvane", "home/.config/Morvane"}) {
        QVERIFY(QDir().mkpath(m_dir->filePath(s(relative))));
        QFile f(m_dir->filePath(s(relative) + s("/Morvane.conf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Properties]\nSettings=2400,n,8,1\n");
    }
    // Where an empty HOME would lead if "/.config" were simply put after it. The state of that
    // path is noted now and must be the same afterwards.
    const QString atTheRoot = s("/.config/Morvane/Morvane.conf");
    const QString rootBefore = standing(atTheRoot);

    QString found;
    QString value;
    Error why;
    Error saved;
    {
        // Declared before the store, so both variables are in place when the store is made and
        // remain so for all its calls. The results leave the block in variables and are checked
        // after the environment is back.
        const HomeEnvironment environment(here(xdg), here(home));
        found = UserSettingsStore::userFolder();
        UserSettingsStore store;
        value = store.get(app, properties, settingsKey, s("default"));
        why = store.unreadable(app);
        saved = store.save(app, properties, s("CommPort"), s("2"));
    }
    QDir::setCurrent(cwd);

    // In the row where HOME ends in a slash the result must have a single one:
    // "<temp>/home/.config".
    QCOMPARE(found, here(folder));
    QVERIFY2(why.ok(), qPrintable(why.description));  // start-up says nothing
    QCOMPARE(standing(atTheRoot), rootBefore);
    if (folder.isEmpty()) {
        QCOMPARE(value, s("default"));
        QCOMPARE(saved.code, int(Error::StoreFailed));
        QCOMPARE(saved.description, s("Impossibile salvare CommPort: non c'è una cartella dell'utente in cui "
                                      "tenere le impostazioni (HOME non è impostata o non è un percorso "
                                      "assoluto)"));
    } else {
        QCOMPARE(value, s("2400,n,8,1"));
        QVERIFY2(saved.ok(), qPrintable(saved.description));
        QFile f(here(folder) + s("/Morvane/Morvane.conf"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[Properties]\nSettings=2400,n,8,1\nCommPort=2\n"));
    }
    // Only the folder of the row was written to.
    for (const char *relative : {"xdg/Morvane/Morvane.conf", "home/.config/Morvane/Morvane.conf"}) {
        const QString path = m_dir->filePath(s(relative));
        // Skips the file that the row was meant to change, already checked above. In the row
        // "XDG_CONFIG_HOME relative" that is the one under home/.config, so the one under xdg is
        // compared; with no usable folder both are.
        if (!folder.isEmpty() && path == here(folder) + s("/Morvane/Morvane.conf"))
            continue;
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("[Properties]\nSettings=2400,n,8,1\n"));
    }
}

// The helper that the cases for another user start: one save, and what it answered.
int saveAsHelper(const char *folder, const char *value)
{
    UserSettingsStore store(QFile::decodeName(folder));
    const Error e = store.save(app, QStringLiteral("Ports"), QStringLiteral("COM2"), QString::fromLocal8Bit(value));
    // Written in the local encoding because savedByAnotherUser decodes it that way; the helper
    // inherits the environment, and with it the locale, from the test.
    std::printf("%d\n%s\n", e.code, e.description.toLocal8Bit().constData());
    return 0;
}

// Written out instead of using Qt Test's own main macro, because the program has two roles. The
// helper's arguments are recognised first, before Qt Test could take "--save" for an option of its
// own.
int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--save") == 0) {
        QCoreApplication helper(argc, argv);
        return saveAsHelper(argv[2], argv[3]);
    }
    // savedByAnotherUser needs the application object: applicationFilePath() gives it the program
    // to start again as nobody.
    QCoreApplication application(argc, argv);
    TestUserSettingsStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_usersettingsstore.moc"
