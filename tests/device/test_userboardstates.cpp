// The board's record in folders of the test's own: what one program records the others
// read, whole, and hear of; what another user or a stray file could put there reads as no
// record.

#include "device/userboardstates.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString s(const char *text)
{
    // Decoding as UTF-8 fits the whole program's literals, and a plain function also takes the
    // probe's path macro.
    return QString::fromUtf8(text);
}

// True only when the file opened and took every byte. An existing file is truncated first, and the
// bytes are flushed when f goes out of scope, so the caller can look at the file straight after
// the call.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty one, so a comparison with
// non-empty content also proves that the file is still there.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The form is UTC with milliseconds and a closing Z, such as 2026-01-01T10:00:00.000Z. Rows that
// must fail for some other reason need a current time, because a record older than the machine's
// start is refused for its age alone.
QByteArray nowText(qint64 offsetMs = 0)
{
    return QDateTime::currentDateTimeUtc().addMSecs(offsetMs).toString(Qt::ISODateWithMs).toLatin1();
}

// A record as the programs write it.
QByteArray validRecord(const QByteArray &status = "5")
{
    // Three lines in a fixed order, each with its line end. Rows that cut or extend this text
    // therefore break just one rule at a time.
    return "status=" + status + "\nupdated=" + nowText() + "\nprogram=morvane-ctl\n";
}

// Gives the probe's exit code, or -1 when it did not start, crashed or ran out of time. The wait
// blocks without running this program's event loop, so a folder watch here delivers nothing until
// the caller spins the loop.
int runProbe(const QStringList &args, int timeoutMs = 60000)
{
    QProcess probe;
    probe.start(QStringLiteral(MORVANE_BOARDSTATE_PROBE), args);
    if (!probe.waitForFinished(timeoutMs)) {
        probe.kill();
        // The second wait collects the killed process before the QProcess is destroyed.
        probe.waitForFinished();
        return -1;
    }
    // After a crash the exit code means nothing, so it is not passed on.
    return probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
}

} // namespace

// Qt Test runs the private slots in turn, and calls a slot ending in _data first to get the rows
// for its namesake. Every test makes its own temporary folder, so none depends on what another
// left behind.
class TestUserBoardStates : public QObject
{
    Q_OBJECT

private slots:
    void emptyUntilAnAnswerIsRecorded();
    void eachComHasItsOwnRecord();
    void lastCommandPerOutput();
    void hostileFileReadsAsNoRecord_data();
    void hostileFileReadsAsNoRecord();
    void unsafeFolderIsNotUsed_data();
    void unsafeFolderIsNotUsed();
    void userFolderInTheRuntimeFolder();
    void replaceIsAtomicForAnotherProcess();
    void changedFromAnotherProcessWrite();
};

void TestUserBoardStates::emptyUntilAnAnswerIsRecorded()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Two objects on one folder stand in for two programs: what one records, the other can be seen
    // to read.
    UserBoardStates panel(s("morvane"), dir.path());
    UserBoardStates ctl(s("morvane-ctl"), dir.path());
    // QTemporaryDir creates its folder with mode 0700, which is why it is accepted here while the
    // folders of unsafeFolderIsNotUsed are not.
    QCOMPARE(panel.folder(), dir.path());

    const BoardState empty = panel.state(3);
    QCOMPARE(empty.com, qint16(3));
    // An absent value, not a special number, means no record: -1 is a status that can be recorded,
    // as happens further down.
    QVERIFY(!empty.status);
    QVERIFY(!empty.updated.isValid());
    QVERIFY(empty.program.isEmpty());

    const QDateTime before = QDateTime::currentDateTimeUtc();
    ctl.record(3, 5);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const BoardState seen = panel.state(3);
    QCOMPARE(seen.com, qint16(3));
    QCOMPARE(seen.status, std::optional<qint16>(5));
    QCOMPARE(seen.program, s("morvane-ctl"));
    // Comparing two QDateTime values compares instants, so a local time would pass the range check
    // below; the UTC form needs its own check.
    QCOMPARE(seen.updated.timeSpec(), Qt::UTC);
    QVERIFY2(seen.updated >= before.addMSecs(-1) && seen.updated <= after,
             qPrintable(seen.updated.toString(Qt::ISODateWithMs)));
    // The file is private to the user.
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(dir.filePath(s("COM3"))).constData(), &st), 0);
    QCOMPARE(st.st_mode & 0777, mode_t(0600));

    // The roles are swapped now, so the record is replaced by the program that did not write it
    // first.
    panel.record(3, -1);
    QCOMPARE(ctl.state(3).status, std::optional<qint16>(-1));
    QCOMPARE(ctl.state(3).program, s("morvane"));
    // No temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{s("COM3")});
}

void TestUserBoardStates::eachComHasItsOwnRecord()
{
    QTemporaryDir dir;
    UserBoardStates states(s("morvane"), dir.path());
    states.record(1, 1);
    // COM1 is the beginning of COM12, so a lookup that matched only part of the name would mix the
    // two records up.
    states.record(12, 8);
    QCOMPARE(states.state(1).status, std::optional<qint16>(1));
    QCOMPARE(states.state(12).status, std::optional<qint16>(8));
    QVERIFY(!states.state(2).status);
}

void TestUserBoardStates::lastCommandPerOutput()
{
    QTemporaryDir dir;
    UserBoardStates panel(s("morvane"), dir.path());
    UserBoardStates ctl(s("morvane-ctl"), dir.path());
    // An invalid time means that no command was recorded for that pair of port and output.
    QVERIFY(!ctl.lastCommand(3, 2).isValid());
    const QDateTime before = QDateTime::currentDateTimeUtc();
    panel.recordCommand(3, 2);
    const QDateTime sent = ctl.lastCommand(3, 2);
    QVERIFY(sent.isValid());
    QVERIFY(sent >= before.addMSecs(-1) && sent <= QDateTime::currentDateTimeUtc());
    // The same port with another output, then another port with the same output: both halves of
    // the key must count.
    QVERIFY(!ctl.lastCommand(3, 1).isValid());
    QVERIFY(!ctl.lastCommand(4, 2).isValid());
    // A command is no answer.
    QVERIFY(!ctl.state(3).status);
}

void TestUserBoardStates::hostileFileReadsAsNoRecord_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");

    // The length is given because the data holds a zero byte: taken as a C string it would end
    // after two bytes instead of six.
    QTest::newRow("garbage") << s("file") << QByteArray("\x01\xff\x00zz\n", 6);
    QTest::newRow("empty") << s("file") << QByteArray();
    // Only the final line end is gone and every field is still readable, yet the record counts as
    // incomplete.
    QTest::newRow("cut before its last line end") << s("file") << validRecord().chopped(1);
    QTest::newRow("cut after status") << s("file") << QByteArray("status=5\n");
    // A qint16 ends at 32767. Narrowed without a check, 40000 would come out as -25536 and look
    // like a status.
    QTest::newRow("status out of range") << s("file")
                                         << "status=40000\nupdated=" + nowText() + "\nprogram=morvane\n";
    QTest::newRow("status not a number") << s("file") << "status=5x\nupdated=" + nowText() + "\nprogram=morvane\n";
    QTest::newRow("status with a blank") << s("file") << "status= 5\nupdated=" + nowText() + "\nprogram=morvane\n";
    QTest::newRow("time not in UTC") << s("file")
                                     << QByteArray("status=5\nupdated=2026-01-01T10:00:00.000+01:00\nprogram=morvane\n");
    QTest::newRow("time before the machine started")
        << s("file") << QByteArray("status=5\nupdated=2000-01-01T10:00:00.000Z\nprogram=morvane\n");
    QTest::newRow("impossible date") << s("file")
                                     << QByteArray("status=5\nupdated=2026-02-31T10:00:00.000Z\nprogram=morvane\n");
    QTest::newRow("program with a control character")
        << s("file") << "status=5\nupdated=" + nowText() + "\nprogram=mor\x1b[2Jvane\n";
    // Forty letters are too many, while the eleven of morvane-ctl are accepted elsewhere in these
    // tests.
    QTest::newRow("program too long") << s("file")
                                      << "status=5\nupdated=" + nowText() + "\nprogram=" + QByteArray(40, 'a') + '\n';
    QTest::newRow("fields in another order")
        << s("file") << "updated=" + nowText() + "\nstatus=5\nprogram=morvane\n";
    QTest::newRow("a line more") << s("file") << validRecord() + "status=6\n";
    // The beginning is a sound record, so a reader that looks at a limited number of bytes must
    // still notice that more follows.
    QTest::newRow("a record and then 5000 bytes") << s("file") << validRecord() + QByteArray(5000, '\n');
    QTest::newRow("sparse file of 1 GB") << s("sparse") << validRecord();
    QTest::newRow("link to a sound record elsewhere") << s("symlink") << validRecord();
    QTest::newRow("another user's sound record") << s("foreign") << validRecord();
    QTest::newRow("named pipe") << s("fifo") << QByteArray();
    QTest::newRow("folder") << s("folder") << QByteArray();
}

void TestUserBoardStates::hostileFileReadsAsNoRecord()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString path = dir.filePath(s("COM3"));
    const QByteArray cpath = QFile::encodeName(path);
    const QString outside = elsewhere.filePath(s("planted"));

    if (kind == s("file")) {
        QVERIFY(writeFile(path, content));
    } else if (kind == s("sparse")) {
        QVERIFY(writeFile(path, content));
        // Growing the file to 1,073,741,824 bytes leaves a hole that reads as zeros and takes
        // almost no disk space. The sound record at its start must not be enough.
        QCOMPARE(::truncate(cpath.constData(), off_t(1) << 30), 0);
    } else if (kind == s("symlink")) {
        QVERIFY(writeFile(outside, content));
        QVERIFY(QFile::link(outside, path));
    } else if (kind == s("foreign")) {
        QVERIFY(writeFile(path, content));
        // Only root can give a file away, so without root the row is skipped.
        if (::geteuid() != 0 || ::chown(cpath.constData(), 65534, 65534) != 0)
            QSKIP("another user's file needs root");
    } else if (kind == s("fifo")) {
        // Opening a pipe for reading normally waits for a writer, and none ever comes here: a
        // reader that waited would hang the test. Mode 0600 keeps the permissions from being the
        // reason for the refusal.
        QCOMPARE(::mkfifo(cpath.constData(), 0600), 0);
    } else if (kind == s("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(s("COM3")));
    }

    UserBoardStates states(s("morvane"), dir.path());
    const BoardState state = states.state(3);
    QCOMPARE(state.com, qint16(3));
    // Nothing half read may show: in the row cut after the status, the 5 is legible but must not
    // be reported.
    QVERIFY(!state.status);
    QVERIFY(!state.updated.isValid());
    QVERIFY(state.program.isEmpty());

    // The next answer replaces what stands there, the link and not what it leads to.
    if (kind != s("folder")) {
        // The folder is left out because a file cannot be renamed over a directory.
        states.record(3, 9);
        QCOMPARE(states.state(3).status, std::optional<qint16>(9));
    }
    if (kind == s("symlink"))
        QCOMPARE(readFile(outside), content);
}

void TestUserBoardStates::unsafeFolderIsNotUsed_data()
{
    QTest::addColumn<QString>("kind");
    // Others can read this folder but not write to it, and it is refused all the same.
    QTest::newRow("open to the group and others") << s("mode 0755");
    QTest::newRow("writable by the group") << s("mode 0770");
    QTest::newRow("link to a private folder") << s("symlink");
    QTest::newRow("another user's folder") << s("foreign");
    QTest::newRow("missing") << s("missing");
}

void TestUserBoardStates::unsafeFolderIsNotUsed()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString folder = dir.filePath(s("record"));
    QVERIFY(QDir(dir.path()).mkdir(s("record")));
    const QByteArray cfolder = QFile::encodeName(folder);
    if (kind == s("mode 0755")) {
        QCOMPARE(::chmod(cfolder.constData(), 0755), 0);
    } else if (kind == s("mode 0770")) {
        QCOMPARE(::chmod(cfolder.constData(), 0770), 0);
    } else if (kind == s("symlink")) {
        // Mode 0700 leaves the link itself as the only ground for refusal.
        QCOMPARE(::chmod(cfolder.constData(), 0700), 0);
        folder = dir.filePath(s("link"));
        QVERIFY(QFile::link(dir.filePath(s("record")), folder));
    } else if (kind == s("foreign")) {
        QCOMPARE(::chmod(cfolder.constData(), 0700), 0);
        if (::geteuid() != 0 || ::chown(cfolder.constData(), 65534, 65534) != 0)
            QSKIP("another user's folder needs root");
    } else {
        folder = dir.filePath(s("none"));
    }
    // What another user would have planted in it.
    if (kind != s("missing"))
        QVERIFY(writeFile(dir.filePath(s("record/COM3")), validRecord()));

    UserBoardStates states(s("morvane"), folder);
    // An empty folder name is how the object shows that it has no usable folder; reads then find
    // nothing, even though a sound record was planted.
    QVERIFY(states.folder().isEmpty());
    QVERIFY(!states.state(3).status);
    // Port 4 is used because COM3 is already planted: any COM4 file would have to come from these
    // calls, which must simply do nothing.
    states.record(4, 1);
    states.recordCommand(4, 1);
    QVERIFY(!QFile::exists(dir.filePath(s("record/COM4"))));
    QVERIFY(!QFile::exists(dir.filePath(s("record/COM4.L1"))));
}

void TestUserBoardStates::userFolderInTheRuntimeFolder()
{
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QCOMPARE(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    // The three results are compared only after the variable is put back, since a failed
    // comparison leaves the function at once and later tests would inherit the temporary path.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString folder = UserBoardStates::userFolder();
    // The same folder for a second program, not another.
    const QString again = UserBoardStates::userFolder();
    // A runtime folder open to others is passed over, for a folder of the user's elsewhere.
    QCOMPARE(::chmod(QFile::encodeName(runtime.path()).constData(), 0755), 0);
    const QString passedOver = UserBoardStates::userFolder();
    qputenv("XDG_RUNTIME_DIR", saved);

    QCOMPARE(folder, runtime.filePath(s("morvane")));
    QCOMPARE(again, folder);
    struct stat st;
    // lstat does not follow links, so a link to a folder would fail the next check.
    QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    QVERIFY(S_ISDIR(st.st_mode));
    QCOMPARE(st.st_mode & 0777, mode_t(0700));
    QVERIFY2(!passedOver.startsWith(runtime.path()), qPrintable(passedOver));
    // Which folder comes next depends on the machine. It may be none at all, one ending in
    // /morvane, or the one under /tmp named after the user, such as /tmp/morvane-1000 for user
    // 1000.
    QVERIFY2(passedOver.isEmpty() || passedOver.endsWith(s("/morvane"))
                 || passedOver == s("/tmp/morvane-%1").arg(::geteuid()),
             qPrintable(passedOver));
}

void TestUserBoardStates::replaceIsAtomicForAnotherProcess()
{
    QTemporaryDir dir;
    UserBoardStates reader(s("morvaned"), dir.path());
    constexpr int writes = 4000;
    QProcess probe;
    // Started directly and not through runProbe, which would wait for the end, while the reads
    // here must run beside the writes.
    probe.start(s(MORVANE_BOARDSTATE_PROBE), {dir.path(), s("3"), s("flip"), QString::number(writes)});
    QVERIFY(probe.waitForStarted());

    // Every read while the other process writes is a whole record, its status and program
    // those of one write: once a record stands, none reads as missing or mixed.
    int reads = 0;
    int whole = 0;
    // Until the first write lands, finding no record is right; after it, a missing record would
    // mean that a replacement left a gap.
    bool seenOne = false;
    QElapsedTimer timer;
    timer.start();
    while (probe.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
        const BoardState state = reader.state(3);
        ++reads;
        if (!state.status) {
            QVERIFY2(!seenOne, qPrintable(s("read %1 found no record after a whole one").arg(reads)));
        } else {
            seenOne = true;
            ++whole;
            // Each status belongs to one program name, so a mix of two writes, such as 5 with
            // morvane-ctl, matches neither pair.
            const bool first = *state.status == 5 && state.program == s("morvane");
            const bool second = *state.status == 10 && state.program == s("morvane-ctl");
            QVERIFY2(first || second, qPrintable(s("status %1 by %2").arg(*state.status).arg(state.program)));
        }
        // A wait of zero only polls. No event loop runs here, so this is what lets QProcess notice
        // the exit; without it the loop would go on to its time limit.
        probe.waitForFinished(0);
    }
    if (probe.state() != QProcess::NotRunning) {
        // QFAIL leaves the function, so the writer has to be stopped before it.
        probe.kill();
        probe.waitForFinished();
        QFAIL("the writer did not end within 60 s");
    }
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), 0);
    qInfo("%d reads beside the writes, %d of a whole record", reads, whole);
    // The last write stands.
    QCOMPARE(reader.state(3).status, std::optional<qint16>(10));
    QCOMPARE(reader.state(3).program, s("morvane-ctl"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{s("COM3")});
}

void TestUserBoardStates::changedFromAnotherProcessWrite()
{
    QTemporaryDir dir;
    UserBoardStates daemon(s("morvaned"), dir.path());
    daemon.record(5, 1);  // stands before the watch: no change to tell
    QSignalSpy spy(&daemon, &BoardStates::changed);
    QVERIFY(spy.isValid());

    QCOMPARE(runProbe({dir.path(), s("7"), s("9"), s("morvane-ctl")}), 0);
    // Told within a second; the margin is for a loaded machine.
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 10000);
    QCOMPARE(spy.at(0).at(0).value<qint16>(), qint16(7));
    QCOMPARE(daemon.state(7).status, std::optional<qint16>(9));

    // Replaced by another write: the watch on the folder still sees it.
    QCOMPARE(runProbe({dir.path(), s("7"), s("12"), s("morvane")}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 10000);
    QCOMPARE(spy.at(1).at(0).value<qint16>(), qint16(7));
    QCOMPARE(daemon.state(7).program, s("morvane"));

    // Its own record is told at once, and once: the watch's later look finds nothing new.
    daemon.record(5, 2);
    // Compared without spinning the event loop, so the signal must come from within record()
    // itself.
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).value<qint16>(), qint16(5));
    // Another program's write makes the watch look at the folder again, where the new COM5 record
    // also stands. Telling of port 5 a second time would spoil the count or the port number
    // checked below.
    QCOMPARE(runProbe({dir.path(), s("8"), s("3"), s("morvane-ctl")}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 4, 10000);
    QCOMPARE(spy.at(3).at(0).value<qint16>(), qint16(8));
    // Leaves time for a late duplicate, which the first match on 4 would have missed.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 4);
}

// Supplies a QCoreApplication without any display; its event loop is what the folder watch and the
// QTRY checks run on.
QTEST_GUILESS_MAIN(TestUserBoardStates)
#include "test_userboardstates.moc"
