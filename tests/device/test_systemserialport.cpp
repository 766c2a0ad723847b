// The real port (termios on POSIX), against a pseudo-terminal whose master side the test
// plays itself.

#include "device/portmap.h"
#include "device/systemserialport.h"
#include "support/fakes.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

class Pty
{
public:
    Pty()
    {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = QString::fromLocal8Bit(name);
            termios raw{};
            ::tcgetattr(master, &raw);
            ::cfmakeraw(&raw);
            ::tcsetattr(master, TCSANOW, &raw);
            ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pty()
    {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // Everything the port has sent so far; accumulates, since QTRY_COMPARE reads twice.
    const QByteArray &received()
    {
        char buf[256];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            got.append(buf, n);
        return got;
    }
    void write(const QByteArray &bytes) { QCOMPARE(::write(master, bytes.data(), bytes.size()), bytes.size()); }
    termios line() const
    {
        termios tio{};
        ::tcgetattr(master, &tio);  // a pty's master reports the slave's settings
        return tio;
    }

    QByteArray got;
    int master = -1;
    int slave = -1;  // held so that the line survives the port closing between exchanges
    QString path;
};

// The port map over a fake store, as the program hands it to the port.
SystemSerialPort::DeviceLookup portMapOf(const FakeStore &store)
{
    return [&store](qint16 number) { return portTarget(store, number); };
}

struct Rig
{
    Pty pty;
    FakeStore store;
    SystemSerialPort port{portMapOf(store)};
    Rig() { store.put(QStringLiteral("Ports"), QStringLiteral("COM1"), pty.path); }
};

// Another reader of the same line, which takes what has arrived just as the port is told
// that something has: it sees every notifier activation in the program before its
// notifier does, and reads the line dry first, so that the port's read finds nothing.
class OtherReader : public QObject
{
public:
    explicit OtherReader(int descriptor) : fd(descriptor)
    {
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            line = st.st_rdev;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~OtherReader() override { QCoreApplication::instance()->removeEventFilter(this); }

    int fd;
    dev_t line = 0;
    QByteArray taken;
    int before = 0;  // activations of the port's read notifier that it went before

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *notifier = event->type() == QEvent::SockAct ? qobject_cast<QSocketNotifier *>(watched) : nullptr;
        struct stat st {};
        if (notifier && notifier->type() == QSocketNotifier::Read && notifier->socket() != fd
            && ::fstat(int(notifier->socket()), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == line) {
            char buffer[256];
            for (int i = 0; i < 64; ++i) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                taken.append(buffer, n);
            }
            ++before;
        }
        return false;
    }
};

} // namespace

class TestSystemSerialPort : public QObject
{
    Q_OBJECT
private slots:
    void initialConfiguration();
    void refusedWrites_data();
    void refusedWrites();
    void portNumberOnlyChangesWhileClosed();
    void missingDevice();
    void configurationReachesTheLine_data();
    void configurationReachesTheLine();
    void changeWhileOpenTakesEffect();
    void sendAndReceive();
    void outputReachesTheLineBeforeClose();
    void staleBytesAreDiscardedOnOpen();
    void lineLossClosesThePort();
    void bytesTakenByAnotherReaderAreNoLostLine_data();
    void bytesTakenByAnotherReaderAreNoLostLine();
    void portMap();
    void oneLockWhateverTheName();
    void flockHolderIsNamed();
    void exclusiveOnlyWhileOpen();
};

void TestSystemSerialPort::initialConfiguration()
{
    FakeStore store;
    SystemSerialPort port(portMapOf(store));
    QCOMPARE(port.commPort(), qint16(1));
    QCOMPARE(port.settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(port.handshaking(), 0);
    QVERIFY(!port.portOpen());
}

void TestSystemSerialPort::refusedWrites_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("code");
    QTest::newRow("nonsense settings") << "Settings" << "fast,q,9,3" << int(Error::BadSettings);
    QTest::newRow("empty parity field") << "Settings" << "9600,,8,1" << int(Error::BadSettings);
    QTest::newRow("blanks") << "Settings" << "9600, n, 8, 1" << int(Error::BadSettings);
    QTest::newRow("4 data bits") << "Settings" << "9600,n,4,1" << int(Error::Unsupported);
    QTest::newRow("1.5 stop bits with 8 data") << "Settings" << "9600,n,8,1.5" << int(Error::Unsupported);
    QTest::newRow("port 0") << "CommPort" << "0" << int(Error::BadPortNumber);
    QTest::newRow("negative port") << "CommPort" << "-4" << int(Error::BadPortNumber);
    QTest::newRow("mode 4") << "Handshaking" << "4" << int(Error::BadHandshaking);
    QTest::newRow("mode -1") << "Handshaking" << "-1" << int(Error::BadHandshaking);
}

void TestSystemSerialPort::refusedWrites()
{
    QFETCH(QString, property);
    QFETCH(QString, value);
    QFETCH(int, code);
    for (bool open : {false, true}) {
        Rig rig;
        QVERIFY(rig.port.setPortOpen(open).ok());
        Error e;
        if (property == QLatin1String("Settings"))
            e = rig.port.setSettings(value);
        else if (property == QLatin1String("CommPort"))
            e = rig.port.setCommPort(qint16(value.toInt()));
        else
            e = rig.port.setHandshaking(value.toInt());
        QCOMPARE(e.code, code);
        QVERIFY(!e.description.isEmpty());
        // The previous value stays, and an open port stays open.
        QCOMPARE(rig.port.settings(), QStringLiteral("9600,n,8,1"));
        QCOMPARE(rig.port.commPort(), qint16(1));
        QCOMPARE(rig.port.handshaking(), 0);
        QCOMPARE(rig.port.portOpen(), open);
    }
}

void TestSystemSerialPort::portNumberOnlyChangesWhileClosed()
{
    Rig rig;
    QVERIFY(rig.port.setPortOpen(true).ok());
    QCOMPARE(rig.port.setCommPort(3).code, int(Error::PortAlreadyOpen));
    QCOMPARE(rig.port.commPort(), qint16(1));
    QVERIFY(rig.port.setPortOpen(false).ok());
    QVERIFY(rig.port.setCommPort(3).ok());
    QCOMPARE(rig.port.commPort(), qint16(3));
}

void TestSystemSerialPort::missingDevice()
{
    FakeStore store;
    store.put(QStringLiteral("Ports"), QStringLiteral("COM2"), QStringLiteral("/dev/morvane-no-such-device"));
    SystemSerialPort port(portMapOf(store));
    QVERIFY(port.setCommPort(2).ok());
    const Error e = port.setPortOpen(true);
    QCOMPARE(e.code, int(Error::DeviceMissing));
    QVERIFY2(e.description.contains(QStringLiteral("/dev/morvane-no-such-device")), qPrintable(e.description));
    QVERIFY(!port.portOpen());
}

void TestSystemSerialPort::configurationReachesTheLine_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("speed");
    QTest::addColumn<bool>("twoStop");
    QTest::addColumn<bool>("rtscts");
    QTest::addColumn<bool>("xonxoff");
    QTest::newRow("default") << "9600,n,8,1" << 0 << int(B9600) << false << false << false;
    QTest::newRow("19200 2 stop RTS") << "19200,n,8,2" << 2 << int(B19200) << true << true << false;
    QTest::newRow("xon/xoff") << "115200,n,8,1" << 1 << int(B115200) << false << false << true;
    QTest::newRow("both flow controls") << "38400,n,8,1" << 3 << int(B38400) << false << true << true;
    QTest::newRow("1.5 stop with 5 data bits") << "1200,n,5,1.5" << 0 << int(B1200) << true << false << false;
}

void TestSystemSerialPort::configurationReachesTheLine()
{
    QFETCH(QString, settings);
    QFETCH(int, mode);
    QFETCH(int, speed);
    QFETCH(bool, twoStop);
    QFETCH(bool, rtscts);
    QFETCH(bool, xonxoff);
    Rig rig;
    QVERIFY(rig.port.setSettings(settings).ok());
    QVERIFY(rig.port.setHandshaking(mode).ok());
    QCOMPARE(rig.port.settings(), settings);
    QVERIFY(rig.port.setPortOpen(true).ok());
    const termios tio = rig.pty.line();
    QCOMPARE(int(cfgetospeed(&tio)), speed);
    QCOMPARE(bool(tio.c_cflag & CSTOPB), twoStop);
    QCOMPARE(bool(tio.c_cflag & CRTSCTS), rtscts);
    QCOMPARE(bool(tio.c_iflag & IXON), xonxoff);
    QCOMPARE(bool(tio.c_iflag & IXOFF), xonxoff);
}

void TestSystemSerialPort::changeWhileOpenTakesEffect()
{
    Rig rig;
    QVERIFY(rig.port.setPortOpen(true).ok());
    QVERIFY(rig.port.setSettings(QStringLiteral("57600,n,8,2")).ok());
    QVERIFY(rig.port.setHandshaking(3).ok());
    termios tio = rig.pty.line();
    QCOMPARE(int(cfgetospeed(&tio)), int(B57600));
    QVERIFY(tio.c_cflag & CSTOPB);
    QVERIFY(tio.c_cflag & CRTSCTS);
    QVERIFY(tio.c_iflag & IXON);
    // A later change must not lose the half of mode 3 that QSerialPort does not know about.
    QVERIFY(rig.port.setSettings(QStringLiteral("9600,n,8,1")).ok());
    tio = rig.pty.line();
    QCOMPARE(int(cfgetospeed(&tio)), int(B9600));
    QVERIFY(tio.c_cflag & CRTSCTS);
    QVERIFY(tio.c_iflag & IXON);
}

void TestSystemSerialPort::sendAndReceive()
{
    Rig rig;
    QVERIFY(rig.port.setPortOpen(true).ok());
    QVERIFY(rig.port.output("L31").ok());
    QTRY_COMPARE(rig.pty.received(), QByteArray("L31"));
    rig.pty.write("5\r\n");
    QTRY_COMPARE(rig.port.inBufferCount(), 3);
    QCOMPARE(rig.port.input(), QByteArray("5\r\n"));
    QCOMPARE(rig.port.inBufferCount(), 0);
    QCOMPARE(rig.port.input(), QByteArray());
}

void TestSystemSerialPort::outputReachesTheLineBeforeClose()
{
    Rig rig;
    QVERIFY(rig.port.setPortOpen(true).ok());
    QVERIFY(rig.port.output("L20").ok());
    QVERIFY(rig.port.setPortOpen(false).ok());  // no event loop in between
    QTRY_COMPARE(rig.pty.received(), QByteArray("L20"));
}

void TestSystemSerialPort::staleBytesAreDiscardedOnOpen()
{
    Rig rig;
    rig.pty.write("late answer\r\n");
    QTest::qWait(50);
    QVERIFY(rig.port.setPortOpen(true).ok());
    QTest::qWait(100);
    QCOMPARE(rig.port.inBufferCount(), 0);
    QCOMPARE(rig.port.input(), QByteArray());
    rig.pty.write("9\r\n");
    QTRY_COMPARE(rig.port.inBufferCount(), 3);
    QCOMPARE(rig.port.input(), QByteArray("9\r\n"));
}

void TestSystemSerialPort::lineLossClosesThePort()
{
    Rig rig;
    // The port opens the pty through a link that goes with it, as a pulled adapter's
    // device node does; the pty's own number may be handed to another process at once.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("ttyPulled"));
    QVERIFY(QFile::link(rig.pty.path, link));
    rig.store.put(QStringLiteral("Ports"), QStringLiteral("COM1"), link);
    QVERIFY(rig.port.setPortOpen(true).ok());
    ::close(rig.pty.slave);
    rig.pty.slave = -1;
    rig.pty.closeMaster();
    QVERIFY(QFile::remove(link));
    QTRY_VERIFY(!rig.port.portOpen());
    QTest::qWait(100);
    const Error error = rig.port.lineError();
    QCOMPARE(error.code, int(Error::LineLost));
    // Plain words, not whatever errno Qt happened to find.
    QVERIFY2(error.description.contains(QStringLiteral("adattatore scollegato")), qPrintable(error.description));
    // Opening again fails plainly: the device is gone.
    QVERIFY(!rig.port.setPortOpen(true).ok());
    QVERIFY(!rig.port.portOpen());
}

// A raw line read when another reader has just taken what was there reads nothing, as a
// line with nothing waiting does: the port stays open and nothing is lost. A hang-up still
// is a lost line.
void TestSystemSerialPort::bytesTakenByAnotherReaderAreNoLostLine_data()
{
    QTest::addColumn<bool>("openedAgain");
    // Root opens the line past TIOCEXCL, as a second program run as root does.
    QTest::newRow("the line opened again by root") << true;
    // The descriptor the pseudo-terminal came with, opened before the port's TIOCEXCL.
    QTest::newRow("a descriptor opened before the port") << false;
}

void TestSystemSerialPort::bytesTakenByAnotherReaderAreNoLostLine()
{
    QFETCH(bool, openedAgain);
    if (openedAgain && ::geteuid() != 0)
        QSKIP("needs root: TIOCEXCL keeps every other open of the line out");
    Rig rig;
    QVERIFY(rig.port.setPortOpen(true).ok());
    const int other = openedAgain ? ::open(QFile::encodeName(rig.pty.path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC)
                                  : rig.pty.slave;
    QVERIFY(other >= 0);
    {
        OtherReader reader(other);
        rig.pty.write("7\r\n");
        QTRY_COMPARE(reader.taken, QByteArray("7\r\n"));
        QVERIFY(reader.before >= 1);
        // Passes of the event loop after it, in which a false loss would close the port.
        QTest::qWait(200);
        QVERIFY(rig.port.portOpen());
        QCOMPARE(rig.port.lineError().code, 0);
        QCOMPARE(rig.port.input(), QByteArray());
        // The line still carries what comes next, both ways.
        QVERIFY(rig.port.output("L11").ok());
        QTRY_COMPARE(rig.pty.received(), QByteArray("L11"));
    }
    rig.pty.write("5\r\n");
    QTRY_COMPARE(rig.port.inBufferCount(), 3);
    QCOMPARE(rig.port.input(), QByteArray("5\r\n"));

    // The far end going away is a lost line, with the other reader still open.
    rig.pty.closeMaster();
    QTRY_VERIFY(!rig.port.portOpen());
    QCOMPARE(rig.port.lineError().code, int(Error::LineLost));
    QVERIFY2(rig.port.lineError().description.contains(QStringLiteral("adattatore scollegato")),
             qPrintable(rig.port.lineError().description));
    if (openedAgain)
        ::close(other);
}

void TestSystemSerialPort::portMap()
{
    FakeStore store;
    store.put(QStringLiteral("Ports"), QStringLiteral("COM3"), QStringLiteral("/dev/rfcomm0"));
    // Defaults of a machine whose ttyS0 and ttyS15 are UARTs, none the console.
    FakeSysfs sysfs;
    QVERIFY(sysfs.uart(0) && sysfs.uart(15) && sysfs.console("tty0\n"));
    SystemSerialPort port([&](qint16 number) { return portTarget(store, number, sysfs.root()); });
    QCOMPARE(port.deviceName(), QStringLiteral("/dev/ttyS0"));
    QVERIFY(port.setCommPort(3).ok());
    QCOMPARE(port.deviceName(), QStringLiteral("/dev/rfcomm0"));
    QVERIFY(port.setCommPort(16).ok());
    QCOMPARE(port.deviceName(), QStringLiteral("/dev/ttyS15"));
}

// The panel may reach the board through a link and morvane-ctl through the device itself:
// while one has the port open, the other must not get in (root passes TIOCEXCL, so for it
// the lock file is the only guard).
void TestSystemSerialPort::oneLockWhateverTheName()
{
    Rig rig;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("board"));
    QVERIFY(QFile::link(rig.pty.path, link));
    FakeStore linked;
    linked.put(QStringLiteral("Ports"), QStringLiteral("COM1"), link);
    SystemSerialPort throughLink(portMapOf(linked));

    QVERIFY(throughLink.setPortOpen(true).ok());
    const Error refused = rig.port.setPortOpen(true);
    QVERIFY(!rig.port.portOpen());
    QCOMPARE(refused.code, int(Error::DeviceBusy));
    QVERIFY(throughLink.setPortOpen(false).ok());
    QVERIFY(rig.port.setPortOpen(true).ok());
    QVERIFY(!throughLink.setPortOpen(true).ok());
    QVERIFY(!throughLink.portOpen());
}

// A program that keeps no lock file but takes flock(2) on the device is named as the
// holder: not this program, whose own lock file is already there when flock(2) refuses.
void TestSystemSerialPort::flockHolderIsNamed()
{
    Rig rig;
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const QByteArray device = QFile::encodeName(rig.pty.path);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY);
        const char byte = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        (void)::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    const bool held = ::read(ready[0], &byte, 1) == 1 && byte == 'y';
    const Error refused = held ? rig.port.setPortOpen(true) : Error();
    const bool open = rig.port.portOpen();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    QVERIFY(held);
    QVERIFY(!open);
    QCOMPARE(refused.code, int(Error::DeviceBusy));
    QCOMPARE(refused.description, QStringLiteral("La porta Com1 (%1) è occupata da un altro programma "
                                                 "(test_systemserialport, processo %2)")
                                      .arg(rig.pty.path)
                                      .arg(child));
    // Once it has gone, the line opens.
    QVERIFY(rig.port.setPortOpen(true).ok());
}

// The terminal is exclusive while the port has it open, and not after: the flag is the
// terminal's and would outlive the port while the other end keeps the terminal, keeping
// every later open but root's out, the port's own next one included.
void TestSystemSerialPort::exclusiveOnlyWhileOpen()
{
#ifdef TIOCGEXCL
    Rig rig;
    const auto exclusive = [&rig] {
        int flag = -1;
        return ::ioctl(rig.pty.slave, TIOCGEXCL, &flag) == 0 ? flag : -1;
    };
    QCOMPARE(exclusive(), 0);
    QVERIFY(rig.port.setPortOpen(true).ok());
    QCOMPARE(exclusive(), 1);
    QVERIFY(rig.port.setPortOpen(false).ok());
    QCOMPARE(exclusive(), 0);
    // The next exchange's open takes it again.
    QVERIFY(rig.port.setPortOpen(true).ok());
    QCOMPARE(exclusive(), 1);
    QVERIFY(rig.port.setPortOpen(false).ok());
    QCOMPARE(exclusive(), 0);
#else
    QSKIP("this system cannot tell whether a terminal is exclusive (no TIOCGEXCL)");
#endif
}

QTEST_GUILESS_MAIN(TestSystemSerialPort)
#include "test_systemserialport.moc"
