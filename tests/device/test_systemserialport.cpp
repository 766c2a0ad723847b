// The real port over QSerialPort, against a pseudo-terminal whose master side the test
// plays itself.

#include "device/portmap.h"
#include "device/systemserialport.h"
#include "support/fakes.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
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
    void portMap();
    void oneLockWhateverTheName();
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

QTEST_GUILESS_MAIN(TestSystemSerialPort)
#include "test_systemserialport.moc"
