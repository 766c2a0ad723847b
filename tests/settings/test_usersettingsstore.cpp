// The user's store over the settings file: round trips, what stands at the file's path
// and beside it, the size bound, links, and the lock that two programs saving at once
// share. Nothing here may block: an alarm ends the test process if a case hangs.

#include "settings/settingsfile.h"
#include "settings/usersettingsstore.h"
#include "support/immutable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Decodes as UTF-8, which the accented Italian messages compared below depend on.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString app = QStringLiteral("Morvane");
const QString properties = QStringLiteral("Properties");
const QString settingsKey = QStringLiteral("Settings");

// What stands at path, looked at now (QFileInfo would look only when first asked).
QString standing(const QString &path)
{
    // lstat() describes a link itself and not its target, and it opens nothing, so a named pipe
    // cannot block it.
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
    if (S_ISFIFO(info.st_mode))
        return QStringLiteral("named pipe");
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("folder");
    // Whatever is left is described by its size. Comparing two such texts shows a file that was
    // replaced by another kind or changed length, but not one rewritten with the same number of
    // bytes.
    return QStringLiteral("file of %1 bytes").arg(info.st_size);
}


} // namespace

// Gives each case a store rooted in its own temporary folder. write() and contents() go to the
// file directly, without the store, so a case can prepare exact bytes and check exact bytes.
// init() and cleanup() bracket every case, including those that fail or skip halfway, so cleanup()
// is where leftover attributes and permissions are undone.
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

private:
    QString folder() const { return m_dir->filePath(app); }
    QString file() const { return m_dir->filePath(QStringLiteral("Morvane/Morvane.conf")); }
    bool write(const QByteArray &bytes) const;
    QByteArray contents() const;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Built on the path of m_dir. cleanup() removes the folder but leaves this object until the
    // next init() replaces it, so it is not to be used in between.
    std::unique_ptr<UserSettingsStore> m_store;
};

// Creates the folder first, since open() does not, and replaces earlier contents. The bytes are
// flushed when f closes on return, so the store sees them afterwards. The result is false if the
// file cannot be opened or takes fewer bytes than given.
bool TestUserSettingsStore::write(const QByteArray &bytes) const
{
    QDir().mkpath(folder());
    QFile f(file());
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Returns an empty array both for an empty file and for one that cannot be opened; comparing with
// non-empty bytes therefore also proves that the file exists.
QByteArray TestUserSettingsStore::contents() const
{
    QFile f(file());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The alarm is set anew here and cancelled in cleanup(), so the 60 seconds apply to one case or
// data row and not to the whole run.
void TestUserSettingsStore::init()
{
    // A store that blocks ends the process here rather than at the suite's time-out.
    ::alarm(60);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_store = std::make_unique<UserSettingsStore>(m_dir->path());
}

void TestUserSettingsStore::cleanup()
{
    if (m_dir) {
        // The immutable attribute has to go first: while it is set, neither a change of
        // permissions nor a deletion works, even for root. The paths need not have been made
        // immutable, or even exist, so the results are not checked.
        for (const QString &path : {folder(), file(), file() + QStringLiteral(".lock")})
            setImmutable(path, false);
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Deletes the folder and what is in it while the alarm is still running.
    m_dir.reset();
    ::alarm(0);
}

void TestUserSettingsStore::roundTrip()
{
    QCOMPARE(m_store->get(app, properties, settingsKey, s("dflt")), s("dflt"));
    QVERIFY(m_store->save(app, properties, settingsKey, s("19200,e,7,2")).ok());
    QVERIFY(m_store->save(app, properties, s("CommPort"), s("3")).ok());
    QCOMPARE(m_store->get(app, properties, settingsKey, QString()), s("19200,e,7,2"));
    QCOMPARE(m_store->get(app, properties, s("CommPort"), QString()), s("3"));
    QVERIFY(m_store->save(app, properties, s("CommPort"), s("4")).ok());
    QCOMPARE(m_store->get(app, properties, s("CommPort"), QString()), s("4"));
    QVERIFY(m_store->remove(app, properties, s("CommPort")).ok());
    QCOMPARE(m_store->get(app, properties, s("CommPort"), s("none")), s("none"));
    // Removing a key that is already gone counts as success.
    QVERIFY(m_store->remove(app, properties, s("CommPort")).ok());
    QCOMPARE(m_store->location(app), file());
    // The CommPort line has left no trace, and the value with commas is written in quotes.
    QCOMPARE(contents(), QByteArray("[Properties]\nSettings=\"19200,e,7,2\"\n"));
}

void TestUserSettingsStore::handEditedFile_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quoted") << QByteArray("Settings=\"9600,n,8,1\"") << s("9600,n,8,1");
    // Commas have no list meaning here: the text after the equals sign is taken whole, with the
    // same result as the quoted row.
    QTest::newRow("unquoted commas") << QByteArray("Settings=9600,n,8,1") << s("9600,n,8,1");
    QTest::newRow("plain") << QByteArray("Settings=abc") << s("abc");
    QTest::newRow("empty") << QByteArray("Settings=") << QString();
    // Never decoded: a @Variant that QSettings would read as a list of 4 billion texts.
    QTest::newRow("@Variant") << QByteArray("Settings=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)")
                              << s("@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)");
    // QSettings would turn this into a byte array holding 9600,n,8,1; the store returns the text
    // as it stands in the file.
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
    // A semicolon can start a comment in an INI file, so a value holding one must be written in a
    // way that keeps it from being cut off.
    QVERIFY(m_store->save(app, s("Ports"), s("COM1"), s("/dev/ttyS0 ; x")).ok());
    // QSettings gives a leading @ a meaning of its own, as in @ByteArray(...); plain text that
    // starts with it must still come back unchanged.
    QVERIFY(m_store->save(app, s("Ports"), s("COM2"), s("@/dev/pts/3")).ok());
    // Created after the saves, so that it reads the finished file.
    const QSettings settings(file(), QSettings::IniFormat);
    QCOMPARE(settings.value(s("Properties/Settings")).toString(), s("9600,n,8,1"));
    QCOMPARE(settings.value(s("Ports/COM1")).toString(), s("/dev/ttyS0 ; x"));
    QCOMPARE(settings.value(s("Ports/COM2")).toString(), s("@/dev/pts/3"));
}

void TestUserSettingsStore::saveKeepsEveryOtherByte()
{
    // Holds details that a parse and rewrite would lose: comments, blanks around an equals sign,
    // an empty line and an unquoted value with commas.
    const QByteArray before = "# kept by hand\n[Ports]\nCOM1 = /dev/rfcomm0   ; the phone\nCOM2=/dev/ttyUSB0\n"
                              "\n[Properties]\nSettings=9600,n,8,1\n";
    QVERIFY(write(before));
    // Only the text after COM2= may change, and the line keeps its place.
    QVERIFY(m_store->save(app, s("Ports"), s("COM2"), s("/dev/ttyACM0")).ok());
    QCOMPARE(contents(), QByteArray("# kept by hand\n[Ports]\nCOM1 = /dev/rfcomm0   ; the phone\n"
                                    "COM2=/dev/ttyACM0\n\n[Properties]\nSettings=9600,n,8,1\n"));
    // Removal takes the whole COM1 line, together with the comment at its end, and leaves the
    // section header and the other lines.
    QVERIFY(m_store->remove(app, s("Ports"), s("COM1")).ok());
    QCOMPARE(contents(), QByteArray("# kept by hand\n[Ports]\nCOM2=/dev/ttyACM0\n\n[Properties]\n"
                                    "Settings=9600,n,8,1\n"));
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
        // Opening a named pipe for reading normally waits for a writer, and none comes here, so a
        // store that simply opened the path would hang.
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    } else if (kind == s("folder")) {
        QVERIFY(QDir().mkpath(file()));
    } else if (kind == s("link to fifo")) {
        // The pipe lies outside the store's folder, so only the link stands at the file's path.
        // The store has to judge what the link leads to.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        QVERIFY(QFile::link(pipe, file()));
    } else {
        // Opening a terminal may make it the process's own; it must not be opened at all.
        QVERIFY(QFile::link(s("/dev/ptmx"), file()));
    }
    // Taken before the store is used, to show at the end that the save did not replace what was
    // there.
    const QString before = standing(file());

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(m_store->get(app, properties, settingsKey, s("default")), s("default"));
    // Something that is not a file counts as having no saved values, so no reason is reported,
    // unlike the file that is too large.
    QVERIFY(m_store->unreadable(app).ok());
    const Error saved = m_store->save(app, properties, settingsKey, s("9600,n,8,1"));
    const Error removed = m_store->remove(app, properties, settingsKey);
    // The limit covers the four store calls together. A call that never returns is ended by the
    // alarm instead.
    QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));

    QCOMPARE(saved.code, int(Error::StoreFailed));
    QVERIFY2(saved.description.contains(s("non è un file ordinario")), qPrintable(saved.description));
    QCOMPARE(removed.code, int(Error::StoreFailed));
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
        // Three lines in the layout of a QLockFile: process id, program name and host name.
        stale.write("12345\nMorvane\nlocalhost\n");
        stale.close();
        // Setting the attribute needs privileges and a file system that supports it, so the row is
        // skipped where it fails. cleanup() clears it again.
        if (!setImmutable(lock, true))
            QSKIP("this file system refuses the immutable attribute");
    }
    const QString before = standing(lock);
    QVERIFY(m_store->save(app, properties, settingsKey, s("19200,n,8,1")).ok());
    QCOMPARE(m_store->get(app, properties, settingsKey, QString()), s("19200,n,8,1"));
    // The save must neither remove the object at the lock path nor write to it.
    QCOMPARE(standing(lock), before);
}

// Only the user's own file is read: neither the organisation's file beside the folder nor
// the system-wide ones that QSettings falls back on, whatever stands there.
void TestUserSettingsStore::otherFilesAreNotRead()
{
    const QString system = m_dir->filePath(s("xdg"));
    QVERIFY(QDir().mkpath(system + s("/Morvane")));
    // Named pipes stand at the places that must be left alone, so that reading one shows up as a
    // hang and not merely as a wrong value.
    QCOMPARE(::mkfifo(QFile::encodeName(system + s("/Morvane/Morvane.conf")).constData(), 0600), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(system + s("/Morvane.conf")).constData(), 0600), 0);
    QCOMPARE(::mkfifo(QFile::encodeName(m_dir->filePath(s("Morvane.conf"))).constData(), 0600), 0);
    const QByteArray savedDirs = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(system));
    const QString value = m_store->get(app, properties, settingsKey, s("default"));
    const Error saved = m_store->save(app, properties, settingsKey, s("9600,n,8,1"));
    // Put back before the checks, because a failing check leaves the function and the later cases
    // would run with the changed variable.
    qputenv("XDG_CONFIG_DIRS", savedDirs);

    QCOMPARE(value, s("default"));
    QVERIFY(saved.ok());
}

void TestUserSettingsStore::fileOverTheBound_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    // The bound itself is allowed: 1048576 bytes are read, 1048577 are not.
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
    // A large size is reached by extending a short file with truncate(), so no buffer of 1 GB is
    // needed. The smaller sizes are padded in memory: start has 34 bytes, so the 1048576-byte row
    // adds 1048542 blanks.
    if (size > 16 * 1024 * 1024) {
        QVERIFY(write(start));
        QCOMPARE(::truncate(QFile::encodeName(file()).constData(), size), 0);
    } else {
        QVERIFY(write(start + QByteArray(size - start.size(), ' ')));
    }
    // Makes sure that the file really has the size the row is about before the store is judged by
    // it.
    QCOMPARE(QFileInfo(file()).size(), size);
    const QDateTime modified = QFileInfo(file()).lastModified();

    // The key stands at the very start of the file, so getting the default shows that a file over
    // the bound is not read in part either.
    QCOMPARE(m_store->get(app, properties, settingsKey, s("default")), read ? s("9600,n,8,1") : s("default"));
    const Error why = m_store->unreadable(app);
    if (read) {
        QVERIFY(why.ok());
        // What follows concerns only files over the bound.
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
    // Settings from the old file is not carried over, as it was never read; the new file holds
    // just the saved key.
    QCOMPARE(contents(), QByteArray("[Properties]\nCommPort=2\n"));
}

void TestUserSettingsStore::linkedFileStaysWhereItIs()
{
    const QString real = m_dir->filePath(s("dotfiles/morvane.conf"));
    QVERIFY(QDir().mkpath(QFileInfo(real).path()));
    {
        // The inner block closes f, which flushes the text to disk before the store opens the
        // file.
        QFile f(real);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Properties]\nSettings=2400,n,8,1\n");
    }
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(QFile::link(real, file()));
    QVERIFY(m_store->save(app, properties, s("CommPort"), s("5")).ok());
    // Renaming a new file over the link's path would have turned the link into an ordinary file
    // and left the real one out of date.
    QVERIFY(QFileInfo(file()).isSymLink());
    QFile f(real);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The new key goes at the end of its section, after the line already there.
    QCOMPARE(f.readAll(), QByteArray("[Properties]\nSettings=2400,n,8,1\nCommPort=5\n"));
}

void TestUserSettingsStore::modeIsKept()
{
    QVERIFY(write("[Properties]\nSettings=2400,n,8,1\n"));
    // 0600 is narrower than what a new file gets under the common umask of 022, which is 0644, so
    // a replacement file that did not take over the mode would be noticed.
    QVERIFY(QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(m_store->save(app, properties, settingsKey, s("9600,n,8,1")).ok());
    struct stat info{};
    QCOMPARE(::stat(QFile::encodeName(file()).constData(), &info), 0);
    // The mask drops the file type bits from st_mode and keeps the permission bits.
    QCOMPARE(info.st_mode & 07777, mode_t(0600));
}

void TestUserSettingsStore::lockHeldElsewhereFailsInTime()
{
    QVERIFY(write("[Properties]\nSettings=2400,n,8,1\n"));
    // Lives until the end of the function, so the folder stays locked during the whole save. Lock
    // and save are in the same process, and the save must still be refused.
    const SettingsFile::FolderLock held(folder());
    QVERIFY(held.error().ok());
    QElapsedTimer timer;
    timer.start();
    const Error e = m_store->save(app, properties, settingsKey, s("9600,n,8,1"));
    // Read before the checks, so that their own time is not counted.
    const qint64 ms = timer.elapsed();
    QCOMPARE(e.code, int(Error::StoreFailed));
    QVERIFY2(e.description.contains(s("in uso da un altro programma")), qPrintable(e.description));
    // The lower limit shows that the save waits for the lock, for about a second, before it gives
    // up; the upper one shows that the wait has an end.
    QVERIFY2(ms >= 900 && ms < 5000, qPrintable(QString::number(ms)));
    // contents() takes no lock, so the file can be compared while the folder is still held.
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
    // Permission bits do not stop root, so for root the folder is made immutable instead.
    const bool root = ::geteuid() == 0;
    if (root) {
        if (!setImmutable(folder(), true))
            QSKIP("root writes into any folder, and this file system refuses the immutable attribute");
    } else {
        QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
    }
    const Error e = m_store->save(app, properties, settingsKey, s("19200,e,7,2"));
    // Both ways of closing the folder are undone before the checks. The attribute comes off first,
    // because permissions cannot be changed while it is set.
    setImmutable(folder(), false);
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(e.code, int(Error::StoreFailed));
    // A read-only folder and an immutable one must lead to the same message.
    QVERIFY2(e.description.contains(s("permesso negato")), qPrintable(e.description));
    QCOMPARE(m_store->get(app, properties, settingsKey, QString()), s("9600,n,8,1"));
    // Hidden files are listed too, so a temporary file left behind by the failed save would be
    // found even if its name starts with a dot.
    QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{s("Morvane.conf")});
}

QTEST_GUILESS_MAIN(TestUserSettingsStore)
#include "test_usersettingsstore.moc"
