// The board simulator, driven the way a serial port would drive it: through the pty's
// slave side with plain termios, so that the panel's e2e tests can trust what it does.

#include "e2e/simprocess.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The kernel's termios: only termios2 can set a rate that has no B-constant.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <limits>
#include <poll.h>
#include <unistd.h>

namespace {

// Each string goes on as one argument just as written, so "\\q" in a row reaches the simulator as
// a backslash and a q.
QStringList args(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *a : list)
        result.append(QString::fromLatin1(a));
    return result;
}

// The panel's end of the line, opened raw at 9600 8N1 with no flow control.
class Line
{
public:
    // O_NONBLOCK leaves all waiting to the poll() calls below, each under a deadline. O_NOCTTY
    // keeps the pty from becoming this process's controlling terminal, and O_CLOEXEC keeps the
    // descriptor out of programs started later. A failed open leaves m_fd at -1, so callers check
    // isOpen() before they use the line.
    explicit Line(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        setUp([](termios2 &) {});
    }
    ~Line()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The object owns the descriptor; a copy would close the same number a second time.
    Line(const Line &) = delete;
    Line &operator=(const Line &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    // Raw line, then whatever change sets on top of it.
    template<typename Change>
    bool setUp(Change change)
    {
        // The line's present settings are read first and then changed bit by bit, so fields not
        // named here keep their values. A line that is not open gives false.
        termios2 t {};
        if (m_fd < 0 || ::ioctl(m_fd, TCGETS2, &t) != 0)
            return false;
        // Input bytes must arrive as they were sent: with ICRNL, for one, the answer "4\r\n" would
        // be read as "4\n\n".
        t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON
                               | IXOFF);
        // With output processing on, a line feed written here could reach the simulator as two
        // bytes and upset the junk counts.
        t.c_oflag &= ~tcflag_t(OPOST);
        // ECHO would send the simulator's answers back to it as input, and ICANON would hold back
        // an answer that has no line end, such as the lone "1" of --one-byte.
        t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        // CBAUD and CSIZE are fields that hold codes, not single flags, so they are emptied before
        // the new codes are or-ed in.
        t.c_cflag &= ~tcflag_t(CBAUD | CSIZE | PARENB | CSTOPB | CRTSCTS);
        t.c_cflag |= B9600 | CS8 | CREAD | CLOCAL;
        // With at least one byte asked for, a non-blocking read of an empty line fails with
        // EAGAIN. A result of 0 is thereby left to mean that the line has gone, which read() and
        // waitForHangup() rely on.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        // Runs last, so that it can override the 9600 8N1 set above, as reportsLineSettings()
        // does.
        change(t);
        return ::ioctl(m_fd, TCSETS2, &t) == 0;
    }

    // Returns true once the kernel has taken every byte, which does not yet mean that the
    // simulator has read them. A full line is waited for, and the 10 seconds cover the whole call,
    // not each wait.
    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        QDeadlineTimer deadline(10000);
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN)
                return false;
            pollfd p {m_fd, POLLOUT, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                return false;
        }
        return true;
    }

    // Reads until count bytes have come, the time is up or the line is gone.
    QByteArray read(qsizetype count, int timeoutMs)
    {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        while (got.size() < count) {
            pollfd p {m_fd, POLLIN, 0};
            // Once the time is up the remaining time is 0 and poll() still looks once without
            // waiting, so read() with a timeout of 0 returns what is already there.
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                break;
            char buffer[4096];
            // Asks for no more than is still missing, so that bytes beyond count stay in the line
            // for the next call. For a count of 6000, a first read of 4096 bytes leaves at most
            // 1904 to ask for.
            const size_t want = size_t(qMin<qsizetype>(qsizetype(sizeof buffer), count - got.size()));
            const ssize_t n = ::read(m_fd, buffer, want);
            if (n > 0)
                got.append(buffer, n);
            else if (n == 0 || errno != EAGAIN)
                break;
        }
        // May be shorter than count, after a timeout or a hang-up; callers find out by comparing
        // it with what they expect.
        return got;
    }

    // Whatever arrives within the time: for checking that nothing (more) comes.
    QByteArray readFor(int ms) { return read(std::numeric_limits<qsizetype>::max(), ms); }

    // Input that arrives meanwhile is read and thrown away, since unread bytes would make every
    // poll() return at once. The hang-up shows as POLLHUP, which poll() reports without being
    // asked, or as a read of 0 bytes.
    bool waitForHangup(int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            pollfd p {m_fd, POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                return false;
            if (p.revents & POLLHUP)
                return true;
            char buffer[256];
            if (::read(m_fd, buffer, sizeof buffer) == 0)
                return true;
        }
        return false;
    }

private:
    // Owned by this object; -1 if the open failed.
    int m_fd;
};

// CPU time the process has used so far, in clock ticks; -1 if it cannot be read.
long long cpuTicks(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The command name may hold blanks; the fields after it may not.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The split starts at the third field of the stat line, the process state, as index 0. The
    // 14th and 15th fields are therefore at 11 and 12, and at least 13 entries are needed.
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();  // utime + stime
}

// Keeps the order and any repeats, so a comparison with the expected list also catches a command
// too many or out of turn.
QStringList commandsOf(const QStringList &rxLines)
{
    QStringList commands;
    for (const QString &line : rxLines)
        commands.append(SimProcess::commandOf(line));
    return commands;
}

} // namespace

// Qt Test runs the private slots in the order declared here, and calls a slot once for each row of
// the _data slot of the same name. Simulators, lines and temporary folders are locals of the
// tests, so no test depends on what an earlier one left behind.
class TestBoardSim : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void delayedAnswerLetsLaterCommandsIn();
    void floodDoesNotStopReading();
    void portReopenedBetweenExchanges();
    void hangupTakesTheLineAway();
    void exits_data();
    void exits();
    void reportsLineSettings_data();
    void reportsLineSettings();
    void refusesBadArguments_data();
    void refusesBadArguments();
    void helpInTheLocalesLanguage_data();
    void helpInTheLocalesLanguage();
    void answersHelpAndVersion_data();
    void answersHelpAndVersion();
    void linkLeadsToTheLineWhileItRuns_data();
    void linkLeadsToTheLineWhileItRuns();
    void linkNeverReplacesAFile();
    void linkTakenOverIsLeftAlone();
};

void TestBoardSim::answers_data()
{
    // Each entry of writes goes out as a write of its own. The reply is the exact run of bytes
    // expected back, and junk is every byte the simulator reports as no part of a command. An
    // answer is the state of the four outputs as a decimal number, output n counting 2^(n-1): L31
    // switches output 3 on and gives 4.
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArrayList>("writes");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QByteArray>("junk");

    const QByteArray none;
    QTest::newRow("channel 3 on") << QStringList() << QByteArrayList{"L31"} << QByteArray("4\r\n")
                                  << args({"L31"}) << none;
    QTest::newRow("command split over three writes")
        << QStringList() << QByteArrayList{"L", "4", "1"} << QByteArray("8\r\n") << args({"L41"})
        << none;
    QTest::newRow("two commands in one write")
        << QStringList() << QByteArrayList{"L11L31"} << QByteArray("1\r\n5\r\n")
        << args({"L11", "L31"}) << none;
    // The junk on both sides of the command is joined: "x\r\n" before it and "\r\n" after it.
    QTest::newRow("junk around a command ignored")
        << QStringList() << QByteArrayList{"x\r\nL21\r\n"} << QByteArray("2\r\n") << args({"L21"})
        << QByteArray("x\r\n\r\n");
    // L5 breaks off because there is no output 5, and L2 because an L follows where 0 or 1 should.
    // The third L is kept until the next write brings 31, so only L5L2 counts as junk.
    QTest::newRow("broken commands resync on the next L")
        << QStringList() << QByteArrayList{"L5L2L", "31"} << QByteArray("4\r\n") << args({"L31"})
        << QByteArray("L5L2");
    // 15 has all four outputs on; taking away output 2, worth 2, leaves 13.
    QTest::newRow("off clears only its own output")
        << args({"--initial", "15"}) << QByteArrayList{"L20"} << QByteArray("13\r\n")
        << args({"L20"}) << none;
    // 5 is outputs 1 and 3. L10 takes away 1 and leaves 4, then L41 adds 8 and gives 12.
    QTest::newRow("state carries from command to command")
        << args({"--initial", "5"}) << QByteArrayList{"L10", "L41"} << QByteArray("4\r\n12\r\n")
        << args({"L10", "L41"}) << none;
    // The command must still be reported as received; only the answer is missing.
    QTest::newRow("silent") << args({"--silent"}) << QByteArrayList{"L31"} << none
                            << args({"L31"}) << none;
    // 10 with output 3 added is 14, of which only the first digit may come.
    QTest::newRow("one byte of a two-digit answer")
        << args({"--initial", "10", "--one-byte"}) << QByteArrayList{"L31"} << QByteArray("1")
        << args({"L31"}) << none;
    // The expected bytes need their length of 9 given, since they hold two zero bytes and a plain
    // C string would end at the first.
    QTest::newRow("reply with escapes")
        << args({"--reply", "7\\t\\x00\\xFF\\0z\\\\\\r\\n"}) << QByteArrayList{"L31"}
        << QByteArray("7\t\0\xff\0z\\\r\n", 9) << args({"L31"}) << none;
}

void TestBoardSim::answers()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArrayList, writes);
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, commands);
    QFETCH(QByteArray, junk);

    SimProcess sim;
    QVERIFY2(sim.start(options), qPrintable(sim.errorOutput()));
    Line line(sim.devicePath());
    QVERIFY(line.isOpen());

    for (const QByteArray &bytes : writes) {
        QVERIFY(line.write(bytes));
        QTest::qWait(50);  // lets each write reach the simulator as a read of its own
    }
    QVERIFY(sim.waitForReceived(int(commands.size())));
    // Takes just the expected length, so that anything extra is left for the next check to find.
    QCOMPARE(line.read(reply.size(), 10000), reply);
    // Nothing follows the answer; silence gets the longer look.
    QCOMPARE(line.readFor(reply.isEmpty() ? 1000 : 300), QByteArray());
    // Polled, because the report of the junk need not be in by the time the answer has been read.
    QTRY_COMPARE_WITH_TIMEOUT(sim.junk(), junk, 10000);
    QCOMPARE(commandsOf(sim.received()), commands);
}

void TestBoardSim::delayedAnswerLetsLaterCommandsIn()
{
    SimProcess sim;
    QVERIFY2(sim.start(args({"--delay", "2000"})), qPrintable(sim.errorOutput()));
    Line line(sim.devicePath());
    QVERIFY(line.isOpen());

    // Started before the first write, so the time measured covers the whole delay.
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    QVERIFY(line.write("L11"));
    QVERIFY(sim.waitForReceived(1));
    QVERIFY(line.write("L21"));
    // The second command is taken while the first answer still waits.
    QVERIFY(sim.waitForReceived(2));
    // A timeout of 0 looks without waiting: neither answer may be in the line yet.
    QCOMPARE(line.readFor(0), QByteArray());

    // Six bytes are both answers: output 1 alone gives 1, and output 2 added to it gives 3.
    QCOMPARE(line.read(6, 10000), QByteArray("1\r\n3\r\n"));
    // The lower limit is a little under the 2000 ms asked for. There is no upper one here, as a
    // busy machine can only make it longer.
    QVERIFY2(sinceFirst.elapsed() >= 1900, qPrintable(QString::number(sinceFirst.elapsed())));
}

void TestBoardSim::floodDoesNotStopReading()
{
    // Far more than a pty holds, so the simulator must wait for room to write.
    const int flood = 200000;
    SimProcess sim;
    // The number must stay the same as flood above, from which the expected sizes are worked out.
    QVERIFY2(sim.start(args({"--flood", "200000"})), qPrintable(sim.errorOutput()));
    Line line(sim.devicePath());
    QVERIFY(line.isOpen());

    QVERIFY(line.write("L11"));
    QVERIFY(sim.waitForReceived(1));
    // Gives the simulator time to fill the line while nobody reads. L21 must then be taken
    // although the first answer is still stuck.
    QTest::qWait(200);
    QVERIFY(line.write("L21"));
    QVERIFY(sim.waitForReceived(2));

    const QByteArray got = line.read(2 * flood, 30000);
    QCOMPARE(got.size(), 2 * flood);
    const QByteArray pattern("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    QVERIFY(got.startsWith(pattern));
    // The second answer starts the pattern afresh. 200000 is 5555 times 36 and 20 over, so a
    // pattern that simply ran on would have K here instead of 0.
    QVERIFY(got.mid(flood).startsWith(pattern));
    // Checks only that no foreign byte got in, not the order of the characters.
    QVERIFY(std::all_of(got.cbegin(), got.cend(), [&](char c) { return pattern.contains(c); }));
    QCOMPARE(line.readFor(300), QByteArray());
}

void TestBoardSim::portReopenedBetweenExchanges()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));

    // The test's own copy of the board's state, from which each expected answer is worked out.
    unsigned state = 0;
    for (int i = 0; i < 20; ++i) {
        // Rounds 0 to 3 switch outputs 1 to 4 on and rounds 4 to 7 switch them off, so the answers
        // run 1, 3, 7, 15, 14, 12, 8, 0 and start over. The 20 rounds end after switching on, with
        // 15.
        const int channel = i % 4 + 1;
        const bool on = (i / 4) % 2 == 0;
        state = on ? state | (1u << (channel - 1)) : state & ~(1u << (channel - 1));
        const QByteArray expected = QByteArray::number(state) + "\r\n";

        // Declared inside the loop so that the port is closed at the end of each round and opened
        // anew in the next.
        Line line(sim.devicePath());
        QVERIFY2(line.isOpen(), qPrintable(QString::number(i)));
        QVERIFY(line.write("L" + QByteArray::number(channel) + (on ? "1" : "0")));
        QCOMPARE(line.read(expected.size(), 10000), expected);
    }
    QVERIFY(sim.waitForReceived(20));

    // With the port closed the simulator must sleep, not spin on a hung-up master.
    const long long before = cpuTicks(sim.process().processId());
    QVERIFY(before >= 0);
    QTest::qWait(1000);
    const long long used = cpuTicks(sim.process().processId()) - before;
    // Less than half a second of CPU time in the one second waited: at 100 ticks a second, fewer
    // than 50.
    QVERIFY2(used < sysconf(_SC_CLK_TCK) / 2, qPrintable(QString::number(used)));

    Line again(sim.devicePath());
    // Output 3, worth 4, goes off: 15 becomes 11. This also shows that the state outlived the time
    // with the port closed.
    const QByteArray expected = QByteArray::number(state & ~4u) + "\r\n";
    QVERIFY(again.write("L30"));
    QCOMPARE(again.read(expected.size(), 10000), expected);
}

void TestBoardSim::hangupTakesTheLineAway()
{
    SimProcess sim;
    QVERIFY2(sim.start(args({"--hangup-after", "2"})), qPrintable(sim.errorOutput()));
    Line line(sim.devicePath());
    QVERIFY(line.isOpen());

    QVERIFY(line.write("L11"));
    QCOMPARE(line.read(3, 10000), QByteArray("1\r\n"));
    QVERIFY(line.write("L21"));
    QVERIFY(line.waitForHangup(10000));
    // Written directly, since Line::write() gives only true or false and the error code matters
    // here. errno is copied at once, before another call can change it.
    const ssize_t written = ::write(line.fd(), "L31", 3);
    const int error = errno;
    QCOMPARE(written, ssize_t(-1));
    QCOMPARE(error, EIO);

    // Nothing tells the simulator to stop: the hang-up itself must lead to a normal exit with
    // status 0.
    QVERIFY(sim.waitForExit());
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
    QCOMPARE(commandsOf(sim.received()), args({"L11", "L21"}));
}

void TestBoardSim::exits_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("after the last command's answer is read") << QStringLiteral("exit-after");
    QTest::newRow("stdin closed") << QStringLiteral("stdin");
    QTest::newRow("SIGTERM") << QStringLiteral("terminate");
}

void TestBoardSim::exits()
{
    QFETCH(QString, how);

    SimProcess sim;
    // Only the first row needs an option; the other two end the simulator from outside.
    QVERIFY2(sim.start(how == QLatin1String("exit-after") ? args({"--exit-after", "2"})
                                                          : QStringList()),
             qPrintable(sim.errorOutput()));
    Line line(sim.devicePath());
    QVERIFY(line.isOpen());
    QVERIFY(line.write("L11"));
    QCOMPARE(line.read(3, 10000), QByteArray("1\r\n"));

    if (how == QLatin1String("exit-after")) {
        QVERIFY(line.write("L21"));
        // A slow reader still gets the last answer: the simulator must not take the line
        // down (and the queued answer with it) until it has been read.
        QVERIFY(sim.waitForReceived(2));
        QTest::qWait(300);
        QCOMPARE(line.read(3, 10000), QByteArray("3\r\n"));
    } else if (how == QLatin1String("stdin")) {
        // The simulator sees the end of its standard input.
        sim.process().closeWriteChannel();
    } else {
        sim.process().terminate();
    }

    QVERIFY(sim.waitForExit());
    // A process killed by the signal would count as a crash, so the SIGTERM row passes only if the
    // simulator handles the signal and exits by itself.
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
}

void TestBoardSim::reportsLineSettings_data()
{
    QTest::addColumn<uint>("baudCode");
    QTest::addColumn<uint>("rate");  // with BOTHER
    QTest::addColumn<uint>("cflag");
    QTest::addColumn<uint>("iflag");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QString>("crtscts");
    // Stands for both directions: the test compares it with ixon and with ixoff.
    QTest::addColumn<QString>("xon");

    const auto s = [](const char *text) { return QString::fromLatin1(text); };
    QTest::newRow("9600, 1 stop bit, no flow control")
        << uint(B9600) << 0u << 0u << 0u << s("9600") << s("1") << s("0") << s("0");
    QTest::newRow("19200, 2 stop bits")
        << uint(B19200) << 0u << uint(CSTOPB) << 0u << s("19200") << s("2") << s("0") << s("0");
    QTest::newRow("RTS/CTS") << uint(B9600) << 0u << uint(CRTSCTS) << 0u << s("9600") << s("1")
                             << s("1") << s("0");
    QTest::newRow("XON/XOFF") << uint(B9600) << 0u << 0u << uint(IXON | IXOFF) << s("9600")
                              << s("1") << s("0") << s("1");
    QTest::newRow("115200 with RTS/CTS and XON/XOFF")
        << uint(B115200) << 0u << uint(CRTSCTS) << uint(IXON | IXOFF) << s("115200") << s("1")
        << s("1") << s("1");
    // BOTHER in the speed field tells the kernel to take the rate from the number in c_ospeed
    // instead of from a code.
    QTest::newRow("14400, a rate with no B-constant")
        << uint(BOTHER) << 14400u << 0u << 0u << s("14400") << s("1") << s("0") << s("0");
    QTest::newRow("256000, a rate with no B-constant, 2 stop bits")
        << uint(BOTHER) << 256000u << uint(CSTOPB) << 0u << s("256000") << s("2") << s("0")
        << s("0");
}

void TestBoardSim::reportsLineSettings()
{
    QFETCH(uint, baudCode);
    QFETCH(uint, rate);
    QFETCH(uint, cflag);
    QFETCH(uint, iflag);
    QFETCH(QString, speed);
    QFETCH(QString, stop);
    QFETCH(QString, crtscts);
    QFETCH(QString, xon);

    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    Line line(sim.devicePath());
    QVERIFY(line.isOpen());
    // The speed code replaces the B9600 that setUp() has put in; or-ing it on top would mix two
    // codes into a third. The numeric rate counts only with BOTHER, so the other rows leave it at
    // 0.
    QVERIFY(line.setUp([&](termios2 &t) {
        t.c_cflag = (t.c_cflag & ~tcflag_t(CBAUD)) | baudCode | cflag;
        t.c_iflag |= iflag;
        t.c_ispeed = t.c_ospeed = rate;
    }));
    // The settings come with the report of a received command, so they must be in force before
    // this write.
    QVERIFY(line.write("L11"));
    QVERIFY(sim.waitForReceived(1));

    const QMap<QString, QString> settings = SimProcess::lineSettingsOf(sim.received().first());
    // QMap returns its keys sorted, hence the alphabetical list; a setting missing or added fails
    // here.
    QCOMPARE(settings.keys(), args({"crtscts", "data", "ixoff", "ixon", "parity", "speed", "stop"}));
    QCOMPARE(settings.value(QStringLiteral("speed")), speed);
    QCOMPARE(settings.value(QStringLiteral("stop")), stop);
    QCOMPARE(settings.value(QStringLiteral("crtscts")), crtscts);
    QCOMPARE(settings.value(QStringLiteral("ixon")), xon);
    QCOMPARE(settings.value(QStringLiteral("ixoff")), xon);
}

void TestBoardSim::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("state above 15") << args({"--initial", "16"});
    QTest::newRow("negative delay") << args({"--delay", "-1"});
    QTest::newRow("delay not a number") << args({"--delay", "5ms"});
    QTest::newRow("empty flood") << args({"--flood", "0"});
    QTest::newRow("count missing") << args({"--exit-after"});
    QTest::newRow("unknown escape") << args({"--reply", "\\q"});
    QTest::newRow("one hex digit") << args({"--reply", "\\x4"});
    QTest::newRow("unknown option") << args({"--loud"});
    QTest::newRow("link without a path") << args({"--link"});
}

void TestBoardSim::refusesBadArguments()
{
    QFETCH(QStringList, options);

    SimProcess sim;
    // A refused start must give false, and the exit status 2 below tells bad arguments from other
    // failures.
    QVERIFY(!sim.start(options));
    QVERIFY(sim.waitForExit());
    QCOMPARE(sim.process().exitCode(), 2);
    QVERIFY(sim.errorOutput().contains(QLatin1String("morvane-board-sim:")));
}

void TestBoardSim::helpInTheLocalesLanguage_data()
{
    // LANGUAGE, LC_ALL, LC_MESSAGES, LANG (empty: not set) and the help's first lines.
    QTest::addColumn<QStringList>("locale");
    QTest::addColumn<QString>("start");
    const QString italian = QStringLiteral("NOME\n    morvane-board-sim - sostituto della scheda");
    const QString english = QStringLiteral("NAME\n    morvane-board-sim - stand-in for the");
    // Unset and C both lead to Italian, while a language the simulator has no help in leads to
    // English. LC_ALL wins over LC_MESSAGES, and that over LANG.
    QTest::newRow("nothing set") << args({"", "", "", ""}) << italian;
    QTest::newRow("C") << args({"C", "", "", "C"}) << italian;
    QTest::newRow("it_IT") << args({"it_IT.UTF-8", "", "", "it_IT.UTF-8"}) << italian;
    QTest::newRow("en_US") << args({"en_US.UTF-8", "", "", "en_US.UTF-8"}) << english;
    QTest::newRow("LANGUAGE under C is not read") << args({"en", "", "", "C.UTF-8"}) << italian;
    QTest::newRow("LC_ALL=C over English") << args({"", "C", "", "en_US.UTF-8"}) << italian;
    QTest::newRow("LC_MESSAGES over LANG") << args({"", "", "en_GB", "it_IT.UTF-8"}) << english;
    // German is skipped as unknown and Italian comes next, so the English after it is not reached.
    QTest::newRow("LANGUAGE list, first known") << args({"de:it:en", "", "", "de_DE.UTF-8"}) << italian;
    QTest::newRow("another language") << args({"", "", "", "de_DE.UTF-8"}) << english;
}

void TestBoardSim::helpInTheLocalesLanguage()
{
    QFETCH(QStringList, locale);
    QFETCH(QString, start);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const char *names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    for (int i = 0; i < 4; ++i) {
        // Removed even where the row sets nothing, or the locale of whoever runs the tests would
        // decide the outcome.
        env.remove(QLatin1String(names[i]));
        if (!locale.at(i).isEmpty())
            env.insert(QLatin1String(names[i]), locale.at(i));
    }
    QProcess sim;
    sim.setProcessEnvironment(env);
    // Started without SimProcess, since the help ends the program at once and the row's
    // environment has to be passed on.
    sim.start(SimProcess::program(), {QStringLiteral("--help")});
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitCode(), 0);
    const QString help = QString::fromUtf8(sim.readAllStandardOutput());
    QVERIFY2(help.startsWith(start), qPrintable(help.left(120)));
    // Every option is in either help.
    QVERIFY(help.contains(QLatin1String("--stdin-control")));
    QVERIFY(help.contains(QLatin1String("--version, -V")));
}

// Like the other programs: status 0 and the text on stdout, no line opened. The version
// is the build's, the same the other programs print.
void TestBoardSim::answersHelpAndVersion_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("firstLine");
    QTest::newRow("--version") << args({"--version"}) << QStringLiteral("morvane-board-sim 1.0.3");
    QTest::newRow("-V") << args({"-V"}) << QStringLiteral("morvane-board-sim 1.0.3");
    // The options before it are accepted, but no line is opened for them.
    QTest::newRow("--version after other options") << args({"--silent", "--initial", "5", "--version"})
                                                   << QStringLiteral("morvane-board-sim 1.0.3");
    // The tests run under C: the simulator's own Italian.
    QTest::newRow("--help") << args({"--help"}) << QStringLiteral("NOME");
    QTest::newRow("-h") << args({"-h"}) << QStringLiteral("NOME");
}

void TestBoardSim::answersHelpAndVersion()
{
    QFETCH(QStringList, options);
    QFETCH(QString, firstLine);

    QProcess run;
    run.start(SimProcess::program(), options);
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(run.exitCode(), 0);
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    // Only the first line is compared, because the help goes on after its heading.
    QCOMPARE(out.section(u'\n', 0, 0), firstLine);
    QCOMPARE(QString::fromUtf8(run.readAllStandardError()), QString());
}

void TestBoardSim::linkLeadsToTheLineWhileItRuns_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("SIGTERM") << QStringLiteral("terminate");
    QTest::newRow("stdin closed") << QStringLiteral("stdin");
    QTest::newRow("stale link replaced") << QStringLiteral("stale");
}

void TestBoardSim::linkLeadsToTheLineWhileItRuns()
{
    QFETCH(QString, how);
    // Declared before the simulator and so destroyed after it: the folder is still there for the
    // simulator to remove its link from.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("board"));
    // A link that names nothing must not keep the simulator from starting.
    if (how == QLatin1String("stale"))  // left by a simulator that was killed
        QVERIFY(QFile::link(QStringLiteral("/dev/pts/999999"), link));

    SimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--link"), link, QStringLiteral("--stdin-control")}),
             qPrintable(sim.errorOutput()));
    QCOMPARE(QFile::symLinkTarget(link), sim.devicePath());
    // Opened by the link's name, as a user would, to show that it leads to a working line.
    Line line(link);
    QVERIFY(line.isOpen());
    QVERIFY(line.write("L41"));
    QCOMPARE(line.read(3, 10000), QByteArray("8\r\n"));

    // The stale row ends by SIGTERM too; only its beginning differs.
    if (how == QLatin1String("stdin"))
        sim.process().closeWriteChannel();
    else
        sim.process().terminate();
    QVERIFY(sim.waitForExit());
    QCOMPARE(sim.process().exitCode(), 0);
    // Both checks are needed: exists() follows the link and is false for one that names nothing,
    // so a dangling link would slip past it.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(link));
    // Nothing else may be left in the folder either. QDir::System makes the list include broken
    // links, which it would otherwise leave out.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList());
}

void TestBoardSim::linkNeverReplacesAFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("keep me") == 7);
    file.close();

    SimProcess sim;
    QVERIFY(!sim.start({QStringLiteral("--link"), path}));
    QVERIFY(sim.waitForExit());
    // Status 1, not the 2 of bad arguments: the command line is well formed, but the path cannot
    // be used.
    QCOMPARE(sim.process().exitCode(), 1);
    QVERIFY2(sim.errorOutput().contains(QLatin1String("not a symbolic link")), qPrintable(sim.errorOutput()));
    // The file must still be there with its contents unchanged, not merely be mentioned in the
    // message.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep me"));
}

// A second simulator took the name over: the first one's exit must not take it away.
void TestBoardSim::linkTakenOverIsLeftAlone()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("board"));
    SimProcess first;
    QVERIFY2(first.start({QStringLiteral("--link"), link}), qPrintable(first.errorOutput()));
    SimProcess second;
    // The link of a simulator that is still running is replaced as well, not just a stale one.
    QVERIFY2(second.start({QStringLiteral("--link"), link}), qPrintable(second.errorOutput()));
    QCOMPARE(QFile::symLinkTarget(link), second.devicePath());
    first.process().terminate();
    QVERIFY(first.waitForExit());
    // The first simulator has ended, yet the link must still name the second one's line.
    QCOMPARE(QFile::symLinkTarget(link), second.devicePath());
    second.process().terminate();
    QVERIFY(second.waitForExit());
    // The second still removes the link at its own exit, since it is the one the link names.
    QVERIFY(!QFileInfo(link).isSymLink());
}

// Sets up an application object without a GUI: the waits and processes here need Qt's event
// handling but no display.
QTEST_GUILESS_MAIN(TestBoardSim)
#include "test_boardsim.moc"
