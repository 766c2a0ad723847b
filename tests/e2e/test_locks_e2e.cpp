// The lock rule through the real programs: morvane-ctl and the panel (in a process of its
// own) against the board simulator, with every form of lock file the serial tools write,
// flock(2) on the device, and things at the lock path that are no lock at all. Each run is
// killed if it has not ended in time. The suite runs only where /run/lock is a tmpfs of its
// own (tests/private-lockdir.sh gives every test one), so that nothing it lays or removes
// is the system's. Each row's expectation columns are also its row in docs/faults.md: a
// case that passed prints them in words (see reportFault).

#include "e2e/faultrig.h"
#include "e2e/simprocess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTest>

#include <fcntl.h>
#include <grp.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString lockFolder = QStringLiteral("/run/lock");

// Why this process may not lay anything in the lock folders, or empty when they are a
// tmpfs of its own: /run/lock on another file system than the system's, and empty, and
// /var/lock the same folder or one of the same kind.
QString privateLockFolders()
{
    QByteArray system = qgetenv("MORVANE_HOST_LOCK_DEVICE");
    struct stat outside {};
    if (system.isEmpty() && ::stat("/proc/1/root/run/lock", &outside) == 0)
        system = QByteArray::number(qulonglong(outside.st_dev));
    if (system.isEmpty() || system == "none")
        return s("the system's /run/lock is not known, so a folder of this test's own cannot be told from it: "
                 "run the suite through ctest, which runs it in a private mount namespace "
                 "(tests/private-lockdir.sh)");
    const QString runLock = QFileInfo(lockFolder).canonicalFilePath();
    for (const QString &folder : {lockFolder, s("/var/lock")}) {
        const QString real = QFileInfo(folder).canonicalFilePath();
        if (folder != lockFolder && (real.isEmpty() || real == runLock))
            continue;
        struct stat st {};
        struct statfs fs {};
        const QByteArray path = QFile::encodeName(real);
        const bool own = !real.isEmpty() && ::stat(path.constData(), &st) == 0 && ::statfs(path.constData(), &fs) == 0
                      && fs.f_type == TMPFS_MAGIC && QByteArray::number(qulonglong(st.st_dev)) != system
                      && QDir(real).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        if (!own)
            return s("%1 is not an empty tmpfs of this test's own: the suite lays and removes lock files, so it "
                     "runs only in a private mount namespace (tests/private-lockdir.sh, which needs root or user "
                     "namespaces)")
                .arg(folder);
    }
    return {};
}

// The most memory any program this test started and waited for has held, in MB.
long childrenPeakMb()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

// What a row lays at the device's lock path, or beside the device.
enum class Entry {
    Pid,             // "%10d\n", as minicom 2.8 writes it
    PidProgramUser,  // "%10d minicom user\n", the older form
    QLockFileLines,  // pid, program and host on lines of their own
    OtherHost,       // QLockFile's lines naming another computer
    Flock,           // no file: flock(2) on the device by another process
    Fifo,
    LinkToFifo,
    LinkToZero,
    Sparse,          // 2 GB, taking no room
    EmptyFolder,
    FullFolder,
    Garbage,         // older than a lock still being written
    EmptyFile,       // the same
};

// Who the lock names: a process alive until the row ends, one that has exited, or a
// number no process here needs to be (another host's).
enum class Holder { None, Live, Dead };

// One row's world: a settings folder whose Com1 is the board, bound through the
// simulator's link; the device's lock path; and whoever holds the device.
class LockRig
{
public:
    LockRig() = default;
    ~LockRig()
    {
        if (m_holder.state() != QProcess::NotRunning) {
            m_holder.closeWriteChannel();
            m_holder.kill();
            m_holder.waitForFinished(5000);
        }
    }
    LockRig(const LockRig &) = delete;
    LockRig &operator=(const LockRig &) = delete;

    // Empty on success, else why not.
    QString start(const QStringList &simArgs = QStringList())
    {
        if (!layout.isValid())
            return s("no temporary folder");
        home = QFileInfo(layout.config()).path();
        link = home + s("/board");
        if (!sim.start(simArgs + QStringList{s("--link"), link}))
            return sim.errorOutput();
        pty = sim.devicePath();
        if (!pty.startsWith(s("/dev/")))
            return s("the simulator's line is not under /dev: ") + pty;
        lock = lockFolder + s("/LCK..") + pty.mid(5).replace(u'/', u'_');
        return layout.layOut("[Ports]\nCOM1=" + QFile::encodeName(link) + "\n", QString());
    }

    // Lays entry at the lock path; empty on success, "skip: why" when this system cannot.
    QString lay(Entry entry, Holder holder)
    {
        if (holder == Holder::Live && entry != Entry::Flock) {
            m_holder.start(s("sleep"), {s("60")});
            if (!m_holder.waitForStarted(10000))
                return s("cannot start sleep: ") + m_holder.errorString();
            pid = m_holder.processId();
        } else if (holder == Holder::Dead) {
            QProcess gone;
            gone.start(s("true"), {});
            if (!gone.waitForStarted(10000))
                return s("cannot start true: ") + gone.errorString();
            pid = gone.processId();
            if (!gone.waitForFinished(10000))
                return s("true did not end");
        }
        const QByteArray path = QFile::encodeName(lock);
        const QByteArray padded = QByteArray::number(pid).rightJustified(10, ' ');
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        switch (entry) {
        case Entry::Pid:
            return write(padded + "\n");
        case Entry::PidProgramUser:
            return write(padded + " minicom user\n");
        case Entry::QLockFileLines:
            return write(QByteArray::number(pid) + "\nminicom\n" + host + "\n");
        case Entry::OtherHost:
            return write("4242\nminicom\nother-host\n");
        case Entry::Flock: {
            if (QStandardPaths::findExecutable(s("flock")).isEmpty())
                return s("skip: flock (util-linux) is not installed");
            // -o: the lock stays flock's own, not the shell's, which waits for stdin's end.
            m_holder.start(s("flock"), {s("-o"), pty, s("sh"), s("-c"), s("echo held; read line")});
            if (!m_holder.waitForStarted(10000) || !QTest::qWaitFor([this] { return m_holder.canReadLine(); }, 10000))
                return s("flock did not take the device: ") + QString::fromLocal8Bit(m_holder.readAllStandardError());
            if (m_holder.readLine().trimmed() != "held")
                return s("flock said something else");
            pid = m_holder.processId();
            return {};
        }
        case Entry::Fifo:
            return ::mkfifo(path.constData(), 0644) == 0 ? QString() : s("cannot make a FIFO");
        case Entry::LinkToFifo:
            fifo = home + s("/fifo");
            return ::mkfifo(QFile::encodeName(fifo).constData(), 0644) == 0
                        && ::symlink(QFile::encodeName(fifo).constData(), path.constData()) == 0
                ? QString()
                : s("cannot make a link to a FIFO");
        case Entry::LinkToZero:
            return ::symlink("/dev/zero", path.constData()) == 0 ? QString() : s("cannot make a link");
        case Entry::Sparse: {
            QFile f(lock);
            if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(2) << 30))
                return s("cannot make a 2 GB sparse file");
            f.close();
            return age();
        }
        case Entry::EmptyFolder:
            return ::mkdir(path.constData(), 0755) == 0 ? QString() : s("cannot make a folder");
        case Entry::FullFolder:
            return ::mkdir(path.constData(), 0755) == 0 && QFile(lock + s("/x")).open(QIODevice::WriteOnly)
                ? QString()
                : s("cannot make a folder with a file");
        case Entry::Garbage:
        case Entry::EmptyFile: {
            const QString written = write(entry == Entry::Garbage ? QByteArray("garbage\n") : QByteArray());
            return written.isEmpty() ? age() : written;
        }
        }
        return s("unknown entry");
    }

    // What the lock folder holds, each entry with its kind and what it says, for showing
    // that a run left it as it was.
    QStringList folder() const
    {
        QStringList entries;
        const QDir dir(lockFolder);
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                                                 QDir::Name)) {
            const QString path = dir.filePath(name);
            QString entry = name + s(": ") + kindOf(path);
            const QFileInfo info(path);
            if (info.isSymLink()) {
                entry += s(" to ") + info.symLinkTarget();
            } else if (info.isFile()) {
                QFile f(path);
                if (f.open(QIODevice::ReadOnly))
                    entry += s(" \"") + QString::fromUtf8(f.read(256).toHex()) + u'"';
            } else if (info.isDir()) {
                entry += s(" holding ") + QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u',');
            }
            entries << entry;
        }
        return entries;
    }

    // A program's words with the row's own names put back as the table writes them.
    QString words(QString text) const
    {
        text.replace(lock, s("<lock>")).replace(link, s("<link>")).replace(pty, s("<pty>"));
        if (pid > 0)
            text.replace(s("processo %1").arg(pid), s("processo <pid>"));
        return text;
    }

    SettingsLayout layout;
    SimProcess sim;
    QString home;
    QString link;
    QString pty;
    QString lock;
    QString fifo;  // the FIFO a link at the lock path leads to, if any
    qint64 pid = 0;

private:
    QString write(const QByteArray &bytes) const
    {
        QFile f(lock);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? QString() : s("cannot write the lock");
    }
    // Older than a lock another program is still writing.
    QString age() const
    {
        const timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(lock).constData(), times, AT_SYMLINK_NOFOLLOW) == 0
            ? QString()
            : s("cannot age the lock");
    }

    QProcess m_holder;
};

// Com1's line of "morvane-ctl ports", blanks run together.
QString com1Line(const QString &out)
{
    for (const QString &line : out.split(u'\n')) {
        if (line.mid(2).startsWith(s("Com1 ")))
            return line.simplified();
    }
    return QString();
}

// morvane-ctl's refusal of a held port, after its tries.
QString busy(const char *holder)
{
    return s("morvane-ctl: La porta Com1 (<link>) è occupata da un altro programma (%1) (riprovato per 2 s)\n")
        .arg(s(holder));
}

QString tooltipFor(const char *holder)
{
    return s("La porta Com1 (<link>) è occupata da un altro programma (%1)").arg(s(holder));
}

// The same when only a lock file tells of the holder: its note says it all.
QString busyByNote(const QString &note)
{
    return s("morvane-ctl: La porta Com1 (<link>) è occupata: %1 (riprovato per 2 s)\n").arg(note);
}

QString tooltipForNote(const QString &note)
{
    return s("La porta Com1 (<link>) è occupata: %1").arg(note);
}

// What a row leaves at the lock path.
const QString kept = s("kept");        // what stood there stays as it was
const QString removed = s("removed");  // it is gone, and no lock of ours is left
const QString none = s("none");        // nothing stood there, and no lock of ours is left

QString afterWords(const QString &after)
{
    if (after == kept)
        return s("what stood at the lock path stays as it was");
    if (after == removed)
        return s("what stood at the lock path is removed, and no lock of ours is left");
    return s("no lock file is left");
}

const QString notALock = s("il file di blocco <lock> non è valido e questo utente non può toglierlo");

} // namespace

Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(Holder)

class TestLocksE2E : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void ctlAgainstLocks_data();
    void ctlAgainstLocks();
    void ctlAsAnotherUser_data();
    void ctlAsAnotherUser();
    void oursKeepsOthersOut_data();
    void oursKeepsOthersOut();
    void panelAgainstLocks_data();
    void panelAgainstLocks();
    void portWindowRefreshOverAFifo_data();
    void portWindowRefreshOverAFifo();

private:
    bool m_private = false;
};

void TestLocksE2E::initTestCase()
{
    const QString why = privateLockFolders();
    if (!why.isEmpty())
        QSKIP(qPrintable(why));
    m_private = true;
}

// Whatever a failed row left in the lock folder goes with it; only in a folder of our own.
void TestLocksE2E::cleanup()
{
    if (!m_private)
        return;
    const QDir dir(lockFolder);
    for (const QFileInfo &info :
         dir.entryInfoList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (info.isDir() && !info.isSymLink())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

void TestLocksE2E::ctlAgainstLocks_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<Holder>("holder");
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("com1");   // Com1's state in "morvane-ctl ports"
    QTest::addColumn<int>("status");     // of "morvane-ctl 1 on"
    QTest::addColumn<QString>("err");    // its whole stderr; <link>, <lock>, <pid> as the row has them
    QTest::addColumn<bool>("sent");      // L11 reaches the board
    QTest::addColumn<QString>("after");  // kept, removed or none

    const QString busySleep = busy("sleep, processo <pid>");
    const QString heldBySleep = s("occupato da sleep, processo <pid>");
    const QString present = s("presente");
    QTest::newRow("minicom 2.8's lock (%10d) of a live process")
        << Entry::Pid << Holder::Live << heldBySleep << 3 << busySleep << false << kept;
    QTest::newRow("the older lock (%10d minicom user) of a live process")
        << Entry::PidProgramUser << Holder::Live << heldBySleep << 3 << busySleep << false << kept;
    QTest::newRow("QLockFile's lock of a live process")
        << Entry::QLockFileLines << Holder::Live << heldBySleep << 3 << busySleep << false << kept;
    QTest::newRow("minicom 2.8's lock (%10d) of a dead process")
        << Entry::Pid << Holder::Dead << present << 0 << QString() << true << removed;
    QTest::newRow("the older lock (%10d minicom user) of a dead process")
        << Entry::PidProgramUser << Holder::Dead << present << 0 << QString() << true << removed;
    QTest::newRow("QLockFile's lock of a dead process")
        << Entry::QLockFileLines << Holder::Dead << present << 0 << QString() << true << removed;
    QTest::newRow("QLockFile's lock naming another host")
        << Entry::OtherHost << Holder::None << s("occupato da minicom, processo 4242, sul computer other-host") << 3
        << busy("minicom, processo 4242, sul computer other-host") << false << kept;
    QTest::newRow("flock(2) on the device by another process (flock -o)")
        << Entry::Flock << Holder::Live << s("occupato da flock, processo <pid>") << 3
        << busy("flock, processo <pid>") << false << none;
    QTest::newRow("a FIFO at the lock path") << Entry::Fifo << Holder::None << present << 0 << QString() << true
                                             << removed;
    QTest::newRow("a link to a FIFO at the lock path")
        << Entry::LinkToFifo << Holder::None << present << 0 << QString() << true << removed;
    QTest::newRow("a link to /dev/zero at the lock path")
        << Entry::LinkToZero << Holder::None << present << 0 << QString() << true << removed;
    QTest::newRow("a 2 GB sparse file at the lock path")
        << Entry::Sparse << Holder::None << present << 0 << QString() << true << removed;
    QTest::newRow("an empty folder at the lock path")
        << Entry::EmptyFolder << Holder::None << present << 0 << QString() << true << removed;
    QTest::newRow("a folder with a file in it at the lock path")
        << Entry::FullFolder << Holder::None << s("occupato: ") + notALock << 3
        << busyByNote(notALock) << false << kept;
    QTest::newRow("garbage at the lock path, older than 2 s")
        << Entry::Garbage << Holder::None << present << 0 << QString() << true << removed;
    QTest::newRow("an empty file at the lock path, older than 2 s")
        << Entry::EmptyFile << Holder::None << present << 0 << QString() << true << removed;
}

void TestLocksE2E::ctlAgainstLocks()
{
    QFETCH(Entry, entry);
    QFETCH(Holder, holder);
    QFETCH(QString, com1);
    QFETCH(int, status);
    QFETCH(QString, err);
    QFETCH(bool, sent);
    QFETCH(QString, after);

    LockRig rig;
    const QString started = rig.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QString laid = rig.lay(entry, holder);
    if (laid.startsWith(s("skip: ")))
        QSKIP(qPrintable(laid.mid(6)));
    QVERIFY2(laid.isEmpty(), qPrintable(laid));
    const QStringList before = rig.folder();
    QCOMPARE(before.isEmpty(), after == none);

    const QString ctl = QStringLiteral(MORVANE_CTL);
    const ProcessRun ports = runProcess(ctl, {s("ports")}, rig.layout.environment(), 20);
    const QStringList afterPorts = rig.folder();
    const ProcessRun on = runProcess(ctl, {s("1"), s("on")}, rig.layout.environment(), 20);
    if (sent)
        QVERIFY(rig.sim.waitForReceived(1));
    else
        QTest::qWait(300);  // time for a command to reach the board, had one been sent
    const QStringList afterOn = rig.folder();

    QVERIFY2(ports.ended && ports.exitCode == 0, qPrintable(ports.trouble()));
    QCOMPARE(rig.words(com1Line(ports.out)), s("* Com1 <link> %1 (-> <pty>)").arg(com1));
    QCOMPARE(ports.err, QString());
    // Looking removes nothing.
    QCOMPARE(afterPorts, before);

    QVERIFY2(on.ended, qPrintable(on.trouble()));
    QVERIFY2(on.ms < 10000, qPrintable(QString::number(on.ms)));
    QCOMPARE(on.exitCode, status);
    QCOMPARE(rig.words(on.err), err);
    QCOMPARE(on.out, sent ? s("LED1=1 LED2=0 LED3=0 LED4=0\n") : QString());
    QCOMPARE(rig.sim.received().size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(SimProcess::commandOf(rig.sim.received().at(0)), s("L11"));
    QVERIFY(rig.sim.junk().isEmpty());
    QCOMPARE(afterOn, after == kept ? before : QStringList());
    if (!rig.fifo.isEmpty())
        QCOMPARE(kindOf(rig.fifo), s("special"));  // a link's target is not the lock
    QVERIFY2(childrenPeakMb() < 256, qPrintable(QString::number(childrenPeakMb())));

    reportFault(QStringLiteral("Lock files"),
                {QStringLiteral("morvane-ctl ports: Com1 \"%1\"").arg(com1),
                 QStringLiteral("morvane-ctl 1 on: exit %1").arg(status),
                 err.isEmpty() ? QStringLiteral("nothing on stderr")
                               : QStringLiteral("stderr \"%1\"").arg(err.trimmed()),
                 sent ? QStringLiteral("L11 reaches the board") : QStringLiteral("nothing reaches the board"),
                 afterWords(after)});
}

void TestLocksE2E::ctlAsAnotherUser_data()
{
    QTest::addColumn<Entry>("entry");
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("com1");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");
    // A FIFO root made in the sticky lock folder: nobody may remove it, nor read it.
    QTest::newRow("a FIFO at the lock path, morvane-ctl run as nobody")
        << Entry::Fifo << s("occupato: ") + notALock << 3
        << busyByNote(notALock);
}

void TestLocksE2E::ctlAsAnotherUser()
{
    QFETCH(Entry, entry);
    QFETCH(QString, com1);
    QFETCH(int, status);
    QFETCH(QString, err);

    if (::geteuid() != 0)
        QSKIP("needs root, to lay what another user cannot remove and to run morvane-ctl as nobody");
    if (QStandardPaths::findExecutable(s("setpriv")).isEmpty())
        QSKIP("setpriv (util-linux) is not installed");
    if (!::getpwnam("nobody") || !::getgrnam("nogroup"))
        QSKIP("this system has no user nobody or no group nogroup");

    LockRig rig;
    const QString started = rig.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QVERIFY2(rig.lay(entry, Holder::None).isEmpty(), "cannot lay the entry");
    // nobody reaches the settings, the link and the line.
    for (const QString &path : {rig.home, rig.layout.config(), rig.layout.config() + s("/Morvane")})
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(rig.pty).constData(), 0666) == 0);
    const QStringList before = rig.folder();

    const auto asNobody = [&](const QStringList &args) {
        return runProcess(s("setpriv"),
                          QStringList{s("--reuid=nobody"), s("--regid=nogroup"), s("--clear-groups"),
                                      QStringLiteral(MORVANE_CTL)} + args,
                          rig.layout.environment(), 20);
    };
    const ProcessRun ports = asNobody({s("ports")});
    if (ports.exitCode == 126 || ports.exitCode == 127)
        QSKIP(qPrintable(s("nobody cannot run morvane-ctl here: ") + ports.err.trimmed()));
    const ProcessRun on = asNobody({s("1"), s("on")});
    QTest::qWait(300);

    QVERIFY2(ports.ended && ports.exitCode == 0, qPrintable(ports.trouble()));
    QCOMPARE(rig.words(com1Line(ports.out)), s("* Com1 <link> %1 (-> <pty>)").arg(com1));
    QVERIFY2(on.ended, qPrintable(on.trouble()));
    QVERIFY2(on.ms < 10000, qPrintable(QString::number(on.ms)));
    QCOMPARE(on.exitCode, status);
    QCOMPARE(rig.words(on.err), err);
    QCOMPARE(on.out, QString());
    QVERIFY(rig.sim.received().isEmpty());
    QVERIFY(rig.sim.junk().isEmpty());
    QCOMPARE(rig.folder(), before);
    QVERIFY2(childrenPeakMb() < 256, qPrintable(QString::number(childrenPeakMb())));

    reportFault(QStringLiteral("Lock files"),
                {QStringLiteral("morvane-ctl ports: Com1 \"%1\"").arg(com1),
                 QStringLiteral("morvane-ctl 1 on: exit %1").arg(status),
                 QStringLiteral("stderr \"%1\"").arg(err.trimmed()), QStringLiteral("nothing reaches the board"),
                 afterWords(kept)});
}

void TestLocksE2E::oursKeepsOthersOut_data()
{
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("qlockfile");  // what a QLockFile on our lock gets
    QTest::addColumn<int>("flock");          // the status of flock -n on the device
    // A silent board keeps the exchange, and so the line, open for more than a second.
    QTest::newRow("while morvane-ctl 1 on holds the line") << s("refused") << 1;
}

void TestLocksE2E::oursKeepsOthersOut()
{
    QFETCH(QString, qlockfile);
    QFETCH(int, flock);
    if (QStandardPaths::findExecutable(s("flock")).isEmpty())
        QSKIP("flock (util-linux) is not installed");

    LockRig rig;
    const QString started = rig.start({s("--silent")});
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QProcessEnvironment environment = rig.layout.environment();
    const auto lockBytes = [&rig] {
        QFile f(rig.lock);
        return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
    };

    QProcess ctl;
    ctl.setProcessEnvironment(environment);
    ctl.start(QStringLiteral(MORVANE_CTL), {s("1"), s("on")});
    QVERIFY(ctl.waitForStarted(10000));
    const QByteArray pid = QByteArray::number(ctl.processId());
    const bool taken = QTest::qWaitFor([&] { return lockBytes().split('\n').value(0) == pid; }, 10000);
    const QByteArray ours = lockBytes();
    const ProcessRun qt = runProcess(QStringLiteral(MORVANE_PORT_HOLDER), {s("qlockfile"), rig.lock}, environment, 10);
    const ProcessRun tool = runProcess(s("flock"), {s("-n"), rig.pty, s("true")}, environment, 10);
    // Both were tried while the line was still ours.
    const bool heldThroughout = ctl.state() == QProcess::Running && lockBytes() == ours;
    if (!ctl.waitForFinished(20000))
        ctl.kill();
    ctl.waitForFinished(5000);
    const QStringList left = rig.folder();
    // And once it has gone, both get in.
    const ProcessRun qtAfter = runProcess(QStringLiteral(MORVANE_PORT_HOLDER), {s("qlockfile"), rig.lock},
                                          environment, 10);
    const ProcessRun toolAfter = runProcess(s("flock"), {s("-n"), rig.pty, s("true")}, environment, 10);

    QVERIFY2(taken, qPrintable(QString::fromUtf8(ours)));
    // QLockFile's lines: the pid, the program, this host.
    const QList<QByteArray> lines = ours.split('\n');
    QCOMPARE(lines.value(1), QByteArray("morvane-ctl"));
    QCOMPARE(QString::fromUtf8(lines.value(2)), QSysInfo::machineHostName());
    QVERIFY2(qt.ended, qPrintable(qt.trouble()));
    QCOMPARE(qt.out.trimmed(), qlockfile);
    QVERIFY2(tool.ended, qPrintable(tool.trouble()));
    // Root opens the line past TIOCEXCL and meets the flock; anyone else is kept out at the open.
    if (::geteuid() == 0)
        QCOMPARE(tool.exitCode, flock);
    else
        QVERIFY2(tool.exitCode != 0, qPrintable(tool.trouble()));
    QVERIFY(heldThroughout);
    QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
    QCOMPARE(ctl.exitCode(), 1);  // the silent board
    QVERIFY(rig.sim.waitForReceived(1));
    QCOMPARE(rig.sim.received().size(), 1);
    QCOMPARE(SimProcess::commandOf(rig.sim.received().at(0)), s("L11"));
    QVERIFY(rig.sim.junk().isEmpty());
    QCOMPARE(left, QStringList());
    QCOMPARE(qtAfter.out.trimmed(), s("locked"));
    QCOMPARE(toolAfter.exitCode, 0);

    reportFault(QStringLiteral("Lock files"),
                {QStringLiteral("our lock holds QLockFile's lines (pid, morvane-ctl, this host)"),
                 QStringLiteral("QLockFile::tryLock on it: %1").arg(qlockfile),
                 QStringLiteral("flock -n on the device: exit %1").arg(flock),
                 QStringLiteral("once morvane-ctl has ended, no lock is left and both get in")});
}

void TestLocksE2E::panelAgainstLocks_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<Holder>("holder");
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("com1");     // Com1's state in the port window
    QTest::addColumn<QString>("boxes");    // the click's boxes
    QTest::addColumn<QString>("lamps");    // after the click
    QTest::addColumn<QString>("tooltip");  // the status tooltip after the click, whole
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("after");

    QTest::newRow("a click with minicom 2.8's lock (%10d) of a live process")
        << Entry::Pid << Holder::Live << s("occupato da sleep, processo <pid>") << s("no box") << s("0000")
        << tooltipFor("sleep, processo <pid>") << false << kept;
    QTest::newRow("a click with a folder with a file in it at the lock path")
        << Entry::FullFolder << Holder::None << s("occupato: ") + notALock << s("no box") << s("0000")
        << tooltipForNote(notALock) << false << kept;
    QTest::newRow("a click with a FIFO at the lock path")
        << Entry::Fifo << Holder::None << s("presente") << s("no box") << s("1000") << QString() << true << removed;
}

// The panel in a process of its own (morvane-startup-probe): the port window opened, then
// a click on ON of LED 1.
void TestLocksE2E::panelAgainstLocks()
{
    QFETCH(Entry, entry);
    QFETCH(Holder, holder);
    QFETCH(QString, com1);
    QFETCH(QString, boxes);
    QFETCH(QString, lamps);
    QFETCH(QString, tooltip);
    QFETCH(bool, sent);
    QFETCH(QString, after);

    LockRig rig;
    const QString started = rig.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const QString laid = rig.lay(entry, holder);
    QVERIFY2(laid.isEmpty(), qPrintable(laid));
    const QStringList before = rig.folder();

    const ProcessRun run = runProcess(QStringLiteral(MORVANE_STARTUP_PROBE), {s("--ports"), s("--click")},
                                      rig.layout.environment(), 30);
    if (sent)
        QVERIFY(rig.sim.waitForReceived(1));
    else
        QTest::qWait(300);

    QVERIFY2(run.ended && run.exitCode == 0, qPrintable(run.trouble()));
    QVERIFY2(run.found.value(s("startup-ms")).toInt() < 5000, qPrintable(run.out));
    QCOMPARE(rig.words(run.found.value(s("ports-com1-state"))), com1);
    QCOMPARE(rig.words(run.found.value(s("click-boxes"))), boxes);
    QCOMPARE(run.found.value(s("lamps")), lamps);
    QCOMPARE(rig.words(run.found.value(s("tooltip"))), tooltip);
    QCOMPARE(run.found.value(s("idle")), s("yes"));
    QVERIFY2(run.found.value(s("peak-kb")).toInt() < 512 * 1024, qPrintable(run.out));
    QCOMPARE(rig.sim.received().size(), sent ? 1 : 0);
    if (sent)
        QCOMPARE(SimProcess::commandOf(rig.sim.received().at(0)), s("L11"));
    QVERIFY(rig.sim.junk().isEmpty());
    QCOMPARE(rig.folder(), after == kept ? before : QStringList());

    reportFault(QStringLiteral("Lock files"),
                {QStringLiteral("the port window: Com1 \"%1\"").arg(com1),
                 QStringLiteral("the click: %1").arg(boxes),
                 sent ? QStringLiteral("L11 reaches the board") : QStringLiteral("nothing reaches the board"),
                 QStringLiteral("lamps show %1").arg(lamps),
                 tooltip.isEmpty() ? QStringLiteral("no status tooltip")
                                   : QStringLiteral("status tooltip \"%1\"").arg(tooltip),
                 afterWords(after)});
}

void TestLocksE2E::portWindowRefreshOverAFifo_data()
{
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("com1Before");  // while a live process holds the lock
    QTest::addColumn<QString>("com1After");   // once a FIFO stands in its place
    QTest::addColumn<QString>("lamps");       // after a click with the FIFO there
    QTest::newRow("the port window refreshing with a FIFO at the lock path, then a click")
        << s("occupato da sleep, processo <pid>") << s("presente") << s("1000");
}

// The port window open in the panel's own process, as the user watches it: the lock is
// swapped for a FIFO under it, and its next refresh, then a click, find the FIFO.
void TestLocksE2E::portWindowRefreshOverAFifo()
{
    QFETCH(QString, com1Before);
    QFETCH(QString, com1After);
    QFETCH(QString, lamps);

    LockRig rig;
    const QString started = rig.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    QVERIFY2(rig.lay(Entry::Pid, Holder::Live).isEmpty(), "cannot lay the lock");

    QProcess probe;
    probe.setProcessEnvironment(rig.layout.environment());
    probe.start(QStringLiteral(MORVANE_STARTUP_PROBE), {s("--ports"), s("--await-change"), s("10000"), s("--click")});
    QVERIFY(probe.waitForStarted(10000));
    QByteArray out;
    const bool shown = QTest::qWaitFor([&] {
        out += probe.readAllStandardOutput();
        return out.contains("ports-com1-state=") && out.endsWith('\n');
    }, 30000);
    // In one step, so that no refresh finds the path empty in between.
    const QByteArray fifo = QFile::encodeName(rig.lock + s(".new"));
    bool swapped = false;
    if (shown)
        swapped = ::mkfifo(fifo.constData(), 0644) == 0
               && ::rename(fifo.constData(), QFile::encodeName(rig.lock).constData()) == 0;
    const bool ended = probe.waitForFinished(30000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished(5000);
    }
    out += probe.readAllStandardOutput();
    QMap<QString, QString> found;
    for (const QString &line : QString::fromUtf8(out).split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && !found.contains(line.left(equals)))
            found.insert(line.left(equals), line.mid(equals + 1));
    }
    const QString trouble = QString::fromUtf8(out) + QString::fromUtf8(probe.readAllStandardError());

    QVERIFY2(shown, qPrintable(trouble));
    QVERIFY(swapped);
    QVERIFY2(ended && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
             qPrintable(s("HANG or crash:\n") + trouble));
    QCOMPARE(rig.words(found.value(s("ports-com1-state"))), com1Before);
    QVERIFY2(found.value(s("refresh-ms")).toInt() >= 0, qPrintable(trouble));
    QCOMPARE(found.value(s("refresh-com1-state")), com1After);
    QCOMPARE(found.value(s("click-boxes")), s("no box"));
    QCOMPARE(found.value(s("lamps")), lamps);
    QCOMPARE(found.value(s("idle")), s("yes"));
    QVERIFY2(found.value(s("peak-kb")).toInt() < 512 * 1024, qPrintable(trouble));
    QVERIFY(rig.sim.waitForReceived(1));
    QCOMPARE(rig.sim.received().size(), 1);
    QCOMPARE(SimProcess::commandOf(rig.sim.received().at(0)), s("L11"));
    QVERIFY(rig.sim.junk().isEmpty());
    QCOMPARE(rig.folder(), QStringList());

    reportFault(QStringLiteral("Lock files"),
                {QStringLiteral("the port window shows Com1 \"%1\", and at its next refresh \"%2\"")
                     .arg(com1Before, com1After),
                 QStringLiteral("the click: no box, L11 reaches the board, lamps show %1").arg(lamps),
                 afterWords(removed)});
}

QTEST_MAIN(TestLocksE2E)
#include "test_locks_e2e.moc"
