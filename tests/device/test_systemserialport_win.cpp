// The real port on Windows: its names, what it takes while closed that POSIX refuses, and,
// when MORVANE_TEST_COM1 says that COM1 leads to the board simulator (scripts/
// test-windows.sh runs these under Wine with COM1 on a pseudo-terminal), the line itself.

#include "device/devicelister.h"
#include "device/portmap.h"
#include "device/systemserialport.h"
#include "settings/comsetchoice.h"
#include "support/fakes.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

SystemSerialPort::DeviceLookup portMapOf(const FakeStore &store)
{
    return [&store](qint16 number) { return portTarget(store, number); };
}

} // namespace

class TestSystemSerialPortWin : public QObject
{
    Q_OBJECT
private slots:
    void portMap();
    void closedPortTakesWhatWindowsCan_data();
    void closedPortTakesWhatWindowsCan();
    void missingPort();
    void portToolTipsNameComPorts();
    void portToolTipSeesCom1();
    void exchangeOnCom1_data();
    void exchangeOnCom1();
    void idleLineIsNotLost();
    void driverRefusesFourDataBits();

private:
    static void needCom1()
    {
        if (qEnvironmentVariableIntValue("MORVANE_TEST_COM1") != 1)
            QSKIP("COM1 leads to no simulator (set MORVANE_TEST_COM1=1 where it does)");
    }
};

void TestSystemSerialPortWin::portMap()
{
    FakeStore store;
    store.put(QStringLiteral("Ports"), QStringLiteral("COM3"), QStringLiteral("COM12"));
    SystemSerialPort port(portMapOf(store));
    QCOMPARE(port.deviceName(), QStringLiteral("COM1"));
    QVERIFY(port.setCommPort(3).ok());
    QCOMPARE(port.deviceName(), QStringLiteral("COM12"));
    QVERIFY(port.setCommPort(16).ok());
    QCOMPARE(port.deviceName(), QStringLiteral("COM16"));
}

void TestSystemSerialPortWin::closedPortTakesWhatWindowsCan_data()
{
    QTest::addColumn<QString>("settings");
    QTest::newRow("4 data bits") << QStringLiteral("9600,n,4,1");
    QTest::newRow("1.5 stop bits with 8 data bits") << QStringLiteral("9600,n,8,1.5");
    QTest::newRow("1.5 stop bits with 5 data bits") << QStringLiteral("2400,e,5,1.5");
}

// POSIX refuses these at once; on Windows they wait for the driver to say.
void TestSystemSerialPortWin::closedPortTakesWhatWindowsCan()
{
    QFETCH(QString, settings);
    FakeStore store;
    SystemSerialPort port(portMapOf(store));
    const Error e = port.setSettings(settings);
    QVERIFY2(e.ok(), qPrintable(e.description));
    QCOMPARE(port.settings(), settings);
}

void TestSystemSerialPortWin::missingPort()
{
    FakeStore store;
    SystemSerialPort port(portMapOf(store));
    QVERIFY(port.setCommPort(200).ok());
    const Error e = port.setPortOpen(true);
    QCOMPARE(e.code, int(Error::DeviceMissing));
    QCOMPARE(e.description, QStringLiteral("La porta Com200 (COM200) non esiste"));
    QVERIFY(!port.portOpen());
}

// Setup COM's tooltips say which COMn each number opens; Wine has no COM16 or COM250.
void TestSystemSerialPortWin::portToolTipsNameComPorts()
{
    FakeStore store;
    store.put(QStringLiteral("Ports"), QStringLiteral("COM3"), QStringLiteral("COM250"));
    const QStringList tips = ComSet::portToolTips(store, SystemDeviceLister());
    QCOMPARE(tips.size(), 16);
    QCOMPARE(tips[2], QStringLiteral("Apre COM250 (non trovato)"));
    QCOMPARE(tips[15], QStringLiteral("Apre COM16 (non trovato)"));
}

void TestSystemSerialPortWin::portToolTipSeesCom1()
{
    needCom1();
    FakeStore store;
    QCOMPARE(ComSet::portToolTips(store, SystemDeviceLister()).value(0), QStringLiteral("Apre COM1 (presente)"));
}

void TestSystemSerialPortWin::exchangeOnCom1_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("answer");
    // The simulator starts with all outputs off and keeps them between rows.
    QTest::newRow("1.5 stop bits") << QStringLiteral("1200,n,8,1.5") << 0 << QByteArray("L11") << QByteArray("1\r\n");
    QTest::newRow("RTS/CTS with XON/XOFF") << QStringLiteral("19200,n,8,1") << 3 << QByteArray("L41") << QByteArray("9\r\n");
}

void TestSystemSerialPortWin::exchangeOnCom1()
{
    needCom1();
    QFETCH(QString, settings);
    QFETCH(int, mode);
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, answer);
    FakeStore store;
    SystemSerialPort port(portMapOf(store));
    QVERIFY(port.setSettings(settings).ok());
    QVERIFY(port.setHandshaking(mode).ok());
    const Error opened = port.setPortOpen(true);
    QVERIFY2(opened.ok(), qPrintable(opened.description));
    QVERIFY(port.output(command).ok());
    QTRY_COMPARE_WITH_TIMEOUT(port.inBufferCount(), int(answer.size()), 5000);
    QCOMPARE(port.input(), answer);
    QVERIFY(port.portOpen());
    QVERIFY2(port.lineError().ok(), qPrintable(port.lineError().description));
    QVERIFY(port.setPortOpen(false).ok());
}

// Wine's serial layer fails the modem-status and line-status requests on a pseudo-terminal;
// an open port left waiting must not take that for the line going away.
void TestSystemSerialPortWin::idleLineIsNotLost()
{
    needCom1();
    FakeStore store;
    SystemSerialPort port(portMapOf(store));
    QVERIFY(port.setPortOpen(true).ok());
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1500)
        QTest::qWait(50);
    QVERIFY(port.portOpen());
    QVERIFY2(port.lineError().ok(), qPrintable(port.lineError().description));
    QVERIFY(port.setPortOpen(false).ok());
}

// Wine's driver, like a 16550's, has no 4-bit characters: it refuses the line at open, and
// the port says so in its own words rather than sending 8-bit characters instead.
void TestSystemSerialPortWin::driverRefusesFourDataBits()
{
    needCom1();
    FakeStore store;
    SystemSerialPort port(portMapOf(store));
    QVERIFY(port.setSettings(QStringLiteral("9600,n,4,1")).ok());
    const Error e = port.setPortOpen(true);
    QCOMPARE(e.code, int(Error::Unsupported));
    QCOMPARE(e.description, QStringLiteral("Il driver della porta Com1 rifiuta le impostazioni 9600,n,4,1"));
    QVERIFY(!port.portOpen());
}

QTEST_GUILESS_MAIN(TestSystemSerialPortWin)
#include "test_systemserialport_win.moc"
