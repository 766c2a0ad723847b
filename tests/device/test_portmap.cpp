// What a port number opens: the port map's entry, else /dev/ttyS(n-1) where the kernel's
// tree (a fake one here, laid out by each row) reports a UART that is not the console.
#include "base/appinfo.h"
#include "device/defaultport.h"
#include "device/portmap.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString s(const char *text)
{
    // The literals hold letters such as "è" in UTF-8, so they must be decoded as UTF-8; read as
    // Latin-1 each would turn into two wrong characters.
    return QString::fromUtf8(text);
}

QString howTo(int port)
{
    // Ends each long reason for a port that opens nothing. One arg() call fills both %1 marks with
    // the same number, so howTo(11) names Com11 and also gives "map 11" as the command.
    return s(": la porta Com%1 non apre nulla finché non è assegnata a un dispositivo (morvane-ctl map %1 "
             "DISPOSITIVO, o la finestra \"Porte seriali\" del pannello)")
        .arg(port);
}

// Puts what a row asks for at root/relative: "file" (content), "none", "fifo", "link"
// (to a file holding content), "folder". Empty on success, else what failed.
QString layOut(FakeSysfs &sysfs, const QString &relative, const QString &kind, const QByteArray &content)
{
    const QString path = sysfs.path(relative);
    // The parent folder is made for every kind, "none" included, so a missing file is tested on
    // its own and not together with a missing folder.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return s("no folder for ") + relative;
    if (kind == QLatin1String("none"))
        return QString();
    if (kind == QLatin1String("file"))
        return sysfs.write(relative, content) ? QString() : s("cannot write ") + relative;
    // A plain blocking open for reading waits on a named pipe until a writer comes, and none ever
    // does here. Code that opened the path without looking at its type first would hang the test.
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 ? QString() : s("no fifo at ") + relative;
    if (kind == QLatin1String("folder"))
        return QDir().mkpath(path) ? QString() : s("no folder at ") + relative;
    if (kind == QLatin1String("link")) {
        // The real file lies beside the link with sound content, so when a row expects a refusal
        // the link itself is the cause and not what it leads to.
        const QString aside = relative + s(".real");
        if (!sysfs.write(aside, content))
            return s("cannot write ") + aside;
        return QFile::link(sysfs.path(aside), path) ? QString() : s("no link at ") + relative;
    }
    // A misspelt kind in a row fails the test here, where it would otherwise pass for a file that
    // is missing.
    return s("unknown kind ") + kind;
}

} // namespace

class TestPortMap : public QObject
{
    Q_OBJECT
private slots:
    void rule_data();
    void rule();
    void onlyItsOwnUartOpens_data();
    void onlyItsOwnUartOpens();
    void isConsole_data();
    void isConsole();
};

void TestPortMap::rule_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("activeKind");  // console/active: file, none, fifo, link
    QTest::addColumn<QByteArray>("active");
    QTest::addColumn<QString>("typeKind");    // ttyS(port-1)/type: file, none, fifo, link, folder
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("bound");       // the port map's entry, if any
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shortReason");

    // The reasons name the device by its own number and the port by one more: Com1 stands for
    // ttyS0. Rows for other ports build their own text, as the Com11 row does with ttyS10.
    const QString console0 = s("/dev/ttyS0 è la console del sistema") + howTo(1);
    const QString noUart0 = s("Dietro /dev/ttyS0 non c'è una porta seriale") + howTo(1);
    const QString unknown0 = s("Non si sa se /dev/ttyS0 sia la console del sistema") + howTo(1);
    const QString isConsole = s("non assegnata: console del sistema");
    const QString noUart = s("non assegnata: nessuna porta seriale");
    const QString maybe = s("non assegnata: forse la console");
    // The type content used wherever a row wants a UART, ending in a line feed. The "type 4" row
    // gives the same digit without one, and both must be read alike.
    const QByteArray uart = "4\n";

    QTest::newRow("console lists ttyS0 last") << 1 << s("file") << QByteArray("tty0 ttyS0\n") << s("file") << uart
                                              << QString() << QString() << console0 << isConsole;
    // Together with the row before, this shows that a name's place in the list does not matter:
    // being listed is enough to keep the port closed.
    QTest::newRow("console lists ttyS0 first") << 1 << s("file") << QByteArray("ttyS0 tty0\n") << s("file") << uart
                                               << QString() << QString() << console0 << isConsole;
    QTest::newRow("console lists tty0 only") << 1 << s("file") << QByteArray("tty0\n") << s("file") << uart
                                             << QString() << s("/dev/ttyS0") << QString() << QString();
    // A list that was read and names nothing is an answer, so the port opens. This differs from a
    // list that cannot be read, which gives the "maybe" reason further down.
    QTest::newRow("console lists nothing") << 1 << s("file") << QByteArray("\n") << s("file") << uart << QString()
                                           << s("/dev/ttyS0") << QString() << QString();
    QTest::newRow("console on ttyS1, Com1 free") << 1 << s("file") << QByteArray("ttyS1\n") << s("file") << uart
                                                 << QString() << s("/dev/ttyS0") << QString() << QString();
    QTest::newRow("console on ttyS10, Com11") << 11 << s("file") << QByteArray("tty0 ttyS10\n") << s("file") << uart
                                              << QString() << QString()
                                              << s("/dev/ttyS10 è la console del sistema") + howTo(11) << isConsole;
    // "ttyS1" is the start of "ttyS10", so names must be compared whole. A search for a piece of
    // text would mix up Com2 and Com11.
    QTest::newRow("console on ttyS1, Com11 free") << 11 << s("file") << QByteArray("ttyS1\n") << s("file") << uart
                                                  << QString() << s("/dev/ttyS10") << QString() << QString();
    QTest::newRow("type 0") << 1 << s("file") << QByteArray("tty0\n") << s("file") << QByteArray("0\n")
                            << QString() << QString() << noUart0 << noUart;
    QTest::newRow("type 4") << 1 << s("file") << QByteArray("tty0\n") << s("file") << QByteArray("4")
                            << QString() << s("/dev/ttyS0") << QString() << QString();
    QTest::newRow("type file missing") << 1 << s("file") << QByteArray("tty0\n") << s("none") << QByteArray()
                                       << QString() << QString() << noUart0 << noUart;
    QTest::newRow("type not a number") << 1 << s("file") << QByteArray("tty0\n") << s("file") << QByteArray("x\n")
                                       << QString() << QString() << noUart0 << noUart;
    // The content is 301 bytes and would read as 4 once trimmed, so it is the length alone that
    // makes it no UART.
    QTest::newRow("type longer than an attribute")
        << 1 << s("file") << QByteArray("tty0\n") << s("file") << QByteArray("4") + QByteArray(300, ' ')
        << QString() << QString() << noUart0 << noUart;
    QTest::newRow("type a named pipe") << 1 << s("file") << QByteArray("tty0\n") << s("fifo") << QByteArray()
                                       << QString() << QString() << noUart0 << noUart;
    QTest::newRow("type a link to a 4") << 1 << s("file") << QByteArray("tty0\n") << s("link") << uart
                                        << QString() << QString() << noUart0 << noUart;
    QTest::newRow("type a folder") << 1 << s("file") << QByteArray("tty0\n") << s("folder") << QByteArray()
                                   << QString() << QString() << noUart0 << noUart;
    // With no readable list the port might be the console, so it is not opened. The reason says
    // that this is unknown and does not claim that it is the console.
    QTest::newRow("console file missing") << 1 << s("none") << QByteArray() << s("file") << uart << QString()
                                          << QString() << unknown0 << maybe;
    QTest::newRow("console a named pipe") << 1 << s("fifo") << QByteArray() << s("file") << uart << QString()
                                          << QString() << unknown0 << maybe;
    QTest::newRow("console a link to tty0") << 1 << s("link") << QByteArray("tty0\n") << s("file") << uart
                                            << QString() << QString() << unknown0 << maybe;
    // These 305 bytes do not name ttyS0, yet a list that is too long counts as unread: a name
    // could stand in the part that was cut off.
    QTest::newRow("console longer than an attribute")
        << 1 << s("file") << QByteArray("tty0 ") + QByteArray(300, 'x') << s("file") << uart << QString()
        << QString() << unknown0 << maybe;
    // Both reasons would apply here. The missing UART is told first, since then it no longer
    // matters whether the device is the console.
    QTest::newRow("console and type missing") << 1 << s("none") << QByteArray() << s("none") << QByteArray()
                                              << QString() << QString() << noUart0 << noUart;
    // An entry in the port map is the user's own choice and skips both checks, even for a device
    // that is listed as the console.
    QTest::newRow("bound port wins over the console")
        << 1 << s("file") << QByteArray("tty0 ttyS0\n") << s("file") << uart << s("/dev/ttyS0") << s("/dev/ttyS0")
        << QString() << QString();
    // By the rule Com4 would be /dev/ttyS3, which has no type file here. The entry decides
    // instead, with the blanks around it removed.
    QTest::newRow("bound port wins over no UART") << 4 << s("file") << QByteArray("tty0\n") << s("none")
                                                  << QByteArray() << s(" /dev/rfcomm0 ") << s("/dev/rfcomm0")
                                                  << QString() << QString();
    // An entry of blanks only counts as no entry, so Com1 goes back to the rule and is refused as
    // the console.
    QTest::newRow("bound to blanks, the rule") << 1 << s("file") << QByteArray("ttyS0\n") << s("file") << uart
                                               << s("   ") << QString() << console0 << isConsole;
    QTest::newRow("Com16") << 16 << s("file") << QByteArray("tty0\n") << s("file") << uart << QString()
                           << s("/dev/ttyS15") << QString() << QString();
}

void TestPortMap::rule()
{
    QFETCH(int, port);
    QFETCH(QString, activeKind);
    QFETCH(QByteArray, active);
    QFETCH(QString, typeKind);
    QFETCH(QByteArray, type);
    QFETCH(QString, bound);
    QFETCH(QString, device);
    QFETCH(QString, reason);
    QFETCH(QString, shortReason);

    FakeSysfs sysfs;
    QVERIFY(sysfs.isValid());
    // Each call gives an empty text on success, so the joined text is empty only when both files
    // were laid out, and otherwise says which one failed.
    const QString laid = layOut(sysfs, s("class/tty/console/active"), activeKind, active)
                         + layOut(sysfs, s("class/tty/ttyS%1/type").arg(port - 1), typeKind, type);
    QVERIFY2(laid.isEmpty(), qPrintable(laid));
    FakeStore store;
    // A null text means that the map has no entry. A text of blanks is not null and is stored, as
    // the "bound to blanks" row needs.
    if (!bound.isNull())
        store.put(AppInfo::portsSection, s("COM%1").arg(port), bound);

    // In each row the target has either a device and no reasons, or both reasons and no device.
    // All three are compared, so a leftover reason beside a device is noticed.
    const PortTarget target = portTarget(store, qint16(port), sysfs.root());
    QCOMPARE(target.device, device);
    QCOMPARE(target.reason, reason);
    QCOMPARE(target.shortReason, shortReason);
}

// A tree where only ttyS(n-1) is a UART: Com n opens it, and no other number does.
void TestPortMap::onlyItsOwnUartOpens_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");
    for (int n = 1; n <= 16; ++n)
        QTest::addRow("Com%d", n) << n << s("/dev/ttyS%1").arg(n - 1);
}

void TestPortMap::onlyItsOwnUartOpens()
{
    QFETCH(int, port);
    QFETCH(QString, device);
    FakeSysfs sysfs;
    // The console is on tty0, so no serial port is refused for being the console and the type
    // files alone decide.
    QVERIFY(sysfs.console("tty0\n"));
    // For port 3 only ttyS2 gets type 4, while the other fifteen get 0.
    for (int i = 0; i < 16; ++i)
        QVERIFY(sysfs.uart(i, i == port - 1 ? "4\n" : "0\n"));
    const FakeStore store;
    for (int n = 1; n <= 16; ++n) {
        const PortTarget target = portTarget(store, qint16(n), sysfs.root());
        // Asks for all sixteen ports in the one tree, so a rule that is off by one shows up twice:
        // the right port stays closed and a neighbour opens.
        QCOMPARE(target.device, n == port ? device : QString());
        QCOMPARE(target.reason.isEmpty(), n == port);
    }
}

void TestPortMap::isConsole_data()
{
    QTest::addColumn<QString>("activeKind");
    QTest::addColumn<QByteArray>("active");
    QTest::addColumn<QString>("device");  // <link> for a link in a folder of the test's to /dev/console
    QTest::addColumn<bool>("console");

    QTest::newRow("ttyS0, listed last") << s("file") << QByteArray("tty0 ttyS0\n") << s("/dev/ttyS0") << true;
    QTest::newRow("tty0, listed first") << s("file") << QByteArray("tty0 ttyS0\n") << s("/dev/tty0") << true;
    QTest::newRow("ttyS1, not listed") << s("file") << QByteArray("tty0 ttyS0\n") << s("/dev/ttyS1") << false;
    QTest::newRow("ttyS10, ttyS1 listed") << s("file") << QByteArray("ttyS1\n") << s("/dev/ttyS10") << false;
    QTest::newRow("a USB adapter") << s("file") << QByteArray("ttyS0\n") << s("/dev/ttyUSB0") << false;
    // /dev/console is the console by its name, so no list is needed.
    QTest::newRow("/dev/console") << s("none") << QByteArray() << s("/dev/console") << true;
    QTest::newRow("a link to /dev/console") << s("file") << QByteArray("tty0\n") << s("<link>") << true;
    // Without a list the answer is no, while portTarget refuses the same device with the "maybe"
    // reason. Whoever calls isConsole cannot tell "not the console" from "not known".
    QTest::newRow("ttyS0, the list unreadable") << s("fifo") << QByteArray() << s("/dev/ttyS0") << false;
    // The last part of the path matches a listed name, but only a device under /dev may count.
    QTest::newRow("outside /dev") << s("file") << QByteArray("ttyS0\n") << s("/tmp/ttyS0") << false;
}

void TestPortMap::isConsole()
{
    QFETCH(QString, activeKind);
    QFETCH(QByteArray, active);
    QFETCH(QString, device);
    QFETCH(bool, console);

    FakeSysfs sysfs;
    const QString laid = layOut(sysfs, s("class/tty/console/active"), activeKind, active);
    QVERIFY2(laid.isEmpty(), qPrintable(laid));
    // The link's path is known only once this run's tree exists, so the table holds a mark that is
    // replaced here.
    if (device == QLatin1String("<link>")) {
        if (!QFileInfo::exists(s("/dev/console")))
            QSKIP("this system has no /dev/console");
        device = sysfs.path(s("board"));
        QVERIFY(QFile::link(s("/dev/console"), device));
    }
    QCOMPARE(DefaultPort::isConsole(device, sysfs.root()), console);
}

QTEST_MAIN(TestPortMap)
#include "test_portmap.moc"
