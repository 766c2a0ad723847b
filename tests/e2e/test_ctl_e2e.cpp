// morvane-ctl end to end: the real program in a process of its own, against the board
// simulator on a pseudo-terminal, with the settings file the panel uses.

#include "e2e/serviceprocess.h"
#include "e2e/simprocess.h"

#include "device/userboardstates.h"
#include "support/testapp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <thread>

namespace {

// Every literal in the tables and checks below goes through here as UTF-8, so accented text such
// as "parità" compares equal to what finished() decodes from the program's output, which is read
// as UTF-8 too.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// What one run of morvane-ctl left behind. status stays -1 unless the process ended by itself, so
// no expected exit status in this document can match a run that crashed or was killed; ms counts
// from the start of the timer the caller passed.
struct Run
{
    int status = -1;
    QString out;
    QString err;
    qint64 ms = 0;
};

// Expects a process that has already ended: reading earlier would take only the output written so
// far. The caller starts the timer before the process, so ms includes the program's own start-up
// and the time the test spent waiting for it.
Run finished(QProcess &ctl, const QElapsedTimer &timer)
{
    Run r;
    r.ms = timer.elapsed();
    // A process ended by a signal counts as -1 here, while one that catches the signal and exits
    // by itself keeps its code. pulseCutShortStillSwitchesOff() depends on that difference to
    // expect 128 plus the signal number.
    r.status = ctl.exitStatus() == QProcess::NormalExit ? ctl.exitCode() : -1;
    r.out = QString::fromUtf8(ctl.readAllStandardOutput());
    r.err = QString::fromUtf8(ctl.readAllStandardError());
    return r;
}

// Blocks this process until the run ends, so the test's own event loop does not turn meanwhile.
// Tests that must act while morvane-ctl is running start their own QProcess and call finished()
// afterwards.
Run runCtl(const QStringList &args, int timeoutMs = 20000)
{
    QProcess ctl;
    QElapsedTimer timer;
    timer.start();
    ctl.start(QStringLiteral(MORVANE_CTL), args);
    // A run that overstays is killed and then waited for, so no process outlives the call. The
    // result then carries status -1, and the caller's comparison of the status fails instead of
    // the test hanging.
    if (!ctl.waitForFinished(timeoutMs)) {
        ctl.kill();
        ctl.waitForFinished();
        qWarning("morvane-ctl %s did not finish", qPrintable(args.join(u' ')));
    }
    return finished(ctl, timer);
}

// The same file that QSettings("Morvane", "Morvane") uses on Linux: save() writes through
// QSettings, while init(), fileBytes() and writeFile() go by this path. If the two came apart, the
// checks that nothing was written would be looking at the wrong file.
QString configPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Morvane/Morvane.conf");
}

// A file that cannot be opened gives an empty array, the same as an empty file. The tests that
// compare before and after put content in the file first, so a file that vanished would show as a
// difference.
QByteArray fileBytes()
{
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts exact bytes in the file, for the tests about comments and spacing. QSettings cannot prepare
// such a file, since it writes its own layout and drops comments.
void writeFile(const QByteArray &bytes)
{
    // init() removes the file but does not make its folder, and opening a file for writing creates
    // no missing folders.
    QDir().mkpath(QFileInfo(configPath()).path());
    QFile file(configPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// What the panel would have saved: key=value under "Properties" (or "Ports/COMn").
void save(const QMap<QString, QString> &values)
{
    // A key with a slash names its own section and is used as it stands; other keys go under
    // "Properties". So "Ports/COM1" stays "Ports/COM1", and "CommPort" becomes
    // "Properties/CommPort". Values already in the file stay, but init() has removed the file
    // before each test.
    QSettings settings(QStringLiteral("Morvane"), QStringLiteral("Morvane"));
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key().contains(u'/') ? it.key() : QStringLiteral("Properties/") + it.key(), it.value());
    // Written out now, because morvane-ctl is another process and can read only what is on disk.
    settings.sync();
}

// The data tables are built before any simulator runs, so they hold the mark <pty> and each test
// puts the device path in once its simulator has started. Text without the mark comes back
// unchanged.
QString filledIn(QString text, const SimProcess &sim)
{
    return text.replace(QStringLiteral("<pty>"), sim.devicePath());
}


// Someone else holding the device, as another program would.
class Holder
{
public:
    // Returns true only after the helper has printed "held", so from then on the caller can count
    // on the device being taken. A started process alone would not prove it, as the helper may not
    // have opened the device yet.
    bool start(const QString &device)
    {
        m_process.start(QStringLiteral(MORVANE_PORT_HOLDER), {QStringLiteral("qt"), device});
        if (!m_process.waitForStarted() || !m_process.waitForReadyRead(10000))
            return false;
        return m_process.readLine().trimmed() == "held";
    }
    // The end of its standard input tells the helper to finish. Waiting for it to end matters: the
    // device is free again once the process is gone, not when the channel closes.
    void release()
    {
        m_process.closeWriteChannel();
        m_process.waitForFinished();
    }
    // Also covers a check that fails and returns early from a test, so that the device is not left
    // held for the next one. After an explicit release() the process is no longer running and
    // nothing is done.
    ~Holder()
    {
        if (m_process.state() != QProcess::NotRunning)
            release();
    }

private:
    QProcess m_process;
};

} // namespace

// Qt Test runs the slots in the order declared here. A slot ending in _data fills the table for
// its namesake, which then runs once per row, with init() before each row; rows therefore share no
// saved settings and can be run on their own.
class TestCtlE2E : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void exitStatus_data();
    void exitStatus();
    void busyPortIsTriedAgain();
    void jsonOutput();
    void helpAndVersion();
    void savedSettingsReachTheLine_data();
    void savedSettingsReachTheLine();
    void options_data();
    void options();
    void mapAndUnmapKeepTheRestOfTheFile_data();
    void mapAndUnmapKeepTheRestOfTheFile();
    void refusedMapWritesNothing_data();
    void refusedMapWritesNothing();
    void pulse_data();
    void pulse();
    void pulseCutShortStillSwitchesOff_data();
    void pulseCutShortStillSwitchesOff();
    void sharesTheBoardWithThePanel();
    void threeProgramsShareTheBoard();
    void ports();
    void severalOutputsInOneRun();
    void stateIsSharedByThePrograms();
};

void TestCtlE2E::init()
{
    // The result is ignored on purpose of the order: before the first test there may be no file,
    // and then remove() returns false, which is just as good a start.
    QFile::remove(configPath());
}

// Every status but the busy one, which waits (below), and the pulse's signal statuses.
void TestCtlE2E::exitStatus_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("ctlArgs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");  // what stderr must hold; <pty> is the simulator's device

    // The status is a bit mask with LED1 as bit 0. The board starts at 1, output 3 adds 4, and 5
    // reads as LED1 and LED3 lit.
    QTest::newRow("0: answered") << strings({"--initial", "1"}) << strings({"3", "on"}) << 0
                                 << s("LED1=1 LED2=0 LED3=1 LED4=0\n") << QString();
    QTest::newRow("0: a reply that begins with a letter reads as 0")
        << strings({"--reply", "A7\\r\\n"}) << strings({"1", "on"}) << 0 << s("LED1=0 LED2=0 LED3=0 LED4=0\n")
        << QString();
    // A negative status is read by its two's complement bits: -2 ends in 1110, so LED1 is off and
    // LED2 to LED4 are on, although the command was for output 2 alone.
    QTest::newRow("0: a negative reply reads its bits") << strings({"--reply", "-2\\r\\n"}) << strings({"2", "on"})
                                                        << 0 << s("LED1=0 LED2=1 LED3=1 LED4=1\n") << QString();
    QTest::newRow("1: no answer") << strings({"--silent"}) << strings({"2", "on"}) << 1 << QString()
                                  << s("morvane-ctl: Com1 (<pty>): Nessuna risposta dal BX24 o dal modulo Bluetooth\n");
    QTest::newRow("2: usage") << QStringList() << strings({"5", "on"}) << 2 << QString()
                              << s("morvane-ctl: uscita non valida: \"5\" (ammesse da 1 a 4)\n"
                                   "\"morvane-ctl --help\" spiega l'uso.\n");
    QTest::newRow("3: missing device") << QStringList() << strings({"--device", "/dev/morvane-none", "1", "on"}) << 3
                                       << QString()
                                       << s("morvane-ctl: La porta Com1 (/dev/morvane-none) non esiste");
    QTest::newRow("4: line lost") << strings({"--hangup-after", "1"}) << strings({"1", "on"}) << 4 << QString()
                                  << s("morvane-ctl: La linea della porta Com1 (<pty>) si è interrotta");
    // 40000 is a well-formed number but lies above 32767, the top of the signed 16-bit range. The
    // expected message also shows the reply's line end written as \x0d\x0a, so the quoted text
    // stays on one line.
    QTest::newRow("5: reply out of range") << strings({"--reply", "40000\\r\\n"}) << strings({"4", "off"}) << 5
                                           << QString()
                                           << s("morvane-ctl: Com1 (<pty>): la risposta \"40000\\x0d\\x0a\" non "
                                                "contiene un valore di stato (da -32768 a 32767)\n");
    QTest::newRow("5: control bytes are quoted, not written")
        << strings({"--reply", "9e9\\x1b[2J"}) << strings({"4", "off"}) << 5 << QString()
        << s("morvane-ctl: Com1 (<pty>): la risposta \"9e9\\x1b[2J\" non contiene un valore di stato (da -32768 a "
             "32767)\n");
}

void TestCtlE2E::exitStatus()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, ctlArgs);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    SimProcess sim;
    QVERIFY2(sim.start(simArgs), qPrintable(sim.errorOutput()));
    // Binds Com1 to this simulator for the rows that give no device themselves. The row with
    // --device names another path and so checks that the binding is passed over.
    save({{s("Ports/COM1"), sim.devicePath()}});

    const Run r = runCtl(ctlArgs);
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, out);
    // An empty expectation means standard error must be empty, while a filled one is compared by
    // its beginning. Rows such as the missing device give just the start of a longer message;
    // those that end in a line end pin the whole first line.
    if (err.isEmpty())
        QCOMPARE(r.err, QString());
    else
        QVERIFY2(withPty(r.err, sim.devicePath()).startsWith(err), qPrintable(r.err));
}

void TestCtlE2E::busyPortIsTriedAgain()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    save({{s("Ports/COM1"), sim.devicePath()}});

    // Held throughout: refused after the retries, with status 3.
    {
        // The inner block ends this holder before the second one starts; two holders on the same
        // device would get in each other's way.
        Holder holder;
        QVERIFY(holder.start(sim.devicePath()));
        const Run r = runCtl({s("2"), s("on")});
        QCOMPARE(r.status, 3);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.contains(s("occupata")) && r.err.contains(s("(riprovato per 2 s)")), qPrintable(r.err));
        // The message speaks of 2 s of retries. The bound is a little lower to leave room for
        // timer rounding, yet high enough to fail if the program gave up at the first refusal.
        QVERIFY2(r.ms >= 1900, qPrintable(QString::number(r.ms)));
        QVERIFY(sim.received().isEmpty());
    }

    // Let go after half a second: the command goes through then.
    Holder holder;
    QVERIFY(holder.start(sim.devicePath()));
    QProcess ctl;
    QElapsedTimer timer;
    timer.start();
    ctl.start(QStringLiteral(MORVANE_CTL), {s("2"), s("on")});
    QTest::qWait(500);
    // Half a second lies well inside the 2 s of retries. Still running at this point means the
    // program met the busy port and is waiting; had it got through or given up, the release below
    // would prove nothing.
    QCOMPARE(ctl.state(), QProcess::Running);
    holder.release();
    QVERIFY(ctl.waitForFinished(10000));
    const Run r = finished(ctl, timer);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, s("LED1=0 LED2=1 LED3=0 LED4=0\n"));
    QVERIFY(sim.waitForReceived(1));
    QCOMPARE(SimProcess::commandOf(sim.received().at(0)), s("L21"));
}

void TestCtlE2E::jsonOutput()
{
    SimProcess sim;
    // The board starts at 5, outputs 1 and 3. Switching on output 2 adds 2, which gives the status
    // 7 and the first three LED fields at 1. The device is given on the command line, so no
    // settings file is needed.
    QVERIFY2(sim.start({s("--initial"), s("5")}), qPrintable(sim.errorOutput()));
    const Run r = runCtl({s("--json"), s("--device"), sim.devicePath(), s("2"), s("on")});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, s("{\"status\":7,\"LED1\":1,\"LED2\":1,\"LED3\":1,\"LED4\":0}\n"));
    QCOMPARE(r.err, QString());
}

void TestCtlE2E::helpAndVersion()
{
    const Run help = runCtl({s("--help")});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.startsWith(s("Uso: morvane-ctl [OPZIONI] N on|off [N on|off]...\n")));
    QVERIFY(help.out.contains(s("Stato di uscita:\n  0       la scheda ha risposto\n")));
    QCOMPARE(help.err, QString());

    const Run version = runCtl({s("--version")});
    QCOMPARE(version.status, 0);
    QCOMPARE(version.out, s("morvane-ctl 1.0.3\n"));
}

// What the panel saved is what goes on the line, as the simulator sees it while the port
// is open; and nothing is saved back. A pseudo-terminal always runs 8 data bits without
// parity, whatever it is told, so the speed, the stop bits and the flow control show.
void TestCtlE2E::savedSettingsReachTheLine_data()
{
    QTest::addColumn<QString>("settings");     // empty: nothing saved
    QTest::addColumn<QString>("handshaking");  // empty: nothing saved
    QTest::addColumn<QString>("line");
    QTest::newRow("nothing saved") << QString() << QString()
                                   << s("speed=9600 data=8 parity=n stop=1 crtscts=0 ixon=0 ixoff=0");
    QTest::newRow("19200,n,8,2 and RTS/CTS") << s("19200,n,8,2") << s("2")
                                             << s("speed=19200 data=8 parity=n stop=2 crtscts=1 ixon=0 ixoff=0");
    QTest::newRow("2400,n,8,1 and XON/XOFF") << s("2400,n,8,1") << s("1")
                                             << s("speed=2400 data=8 parity=n stop=1 crtscts=0 ixon=1 ixoff=1");
    QTest::newRow("speed alone") << s("57600,n,8,1") << QString()
                                 << s("speed=57600 data=8 parity=n stop=1 crtscts=0 ixon=0 ixoff=0");
    // Flow control 3 turns on both kinds: it sets crtscts as mode 2 does, and ixon with ixoff as
    // mode 1 does. The capital N checks that the parity letter is taken in either case.
    QTest::newRow("115200,N,8,2 and both") << s("115200,N,8,2") << s("3")
                                           << s("speed=115200 data=8 parity=n stop=2 crtscts=1 ixon=1 ixoff=1");
}

void TestCtlE2E::savedSettingsReachTheLine()
{
    QFETCH(QString, settings);
    QFETCH(QString, handshaking);
    QFETCH(QString, line);
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    // Com3 rather than Com1, so that the device is found only if the saved port number is read and
    // then looked up in the map. With Com1 a program that ignored CommPort could pass as well.
    QMap<QString, QString> saved{{s("CommPort"), s("3")}, {s("Ports/COM3"), sim.devicePath()}};
    if (!settings.isEmpty())
        saved.insert(s("Settings"), settings);
    if (!handshaking.isEmpty())
        saved.insert(s("Handshaking"), handshaking);
    save(saved);
    // Taken after save(), so it holds the layout QSettings wrote. Comparing bytes at the end also
    // catches a rewrite that keeps the values but changes their order or spacing.
    const QByteArray before = fileBytes();

    const Run r = runCtl({s("1"), s("on")});
    QCOMPARE(r.status, 0);
    QVERIFY(sim.waitForReceived(1));
    QCOMPARE(sim.received().at(0), s("rx L11 ") + line);
    QCOMPARE(fileBytes(), before);
}

void TestCtlE2E::options_data()
{
    QTest::addColumn<QStringList>("saved");  // key=value
    QTest::addColumn<QStringList>("ctlArgs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("line");  // what the simulator receives; empty: nothing
    QTest::addColumn<QString>("err");

    // Com1 is saved as the port in use but leads to a device that does not exist. The row can pass
    // only if --port 2 wins over the saved number, since falling back to Com1 would end with
    // status 3.
    QTest::newRow("--port over the saved number")
        << strings({"CommPort=1", "Ports/COM1=/dev/morvane-none", "Ports/COM2=<pty>"})
        << strings({"--port", "2", "3", "on"}) << 0
        << s("rx L31 speed=9600 data=8 parity=n stop=1 crtscts=0 ixon=0 ixoff=0") << QString();
    QTest::newRow("--device past the map")
        << strings({"Ports/COM1=/dev/morvane-none"}) << strings({"--device", "<pty>", "4", "on"}) << 0
        << s("rx L41 speed=9600 data=8 parity=n stop=1 crtscts=0 ixon=0 ixoff=0") << QString();
    QTest::newRow("--settings over the saved ones")
        << strings({"Settings=19200,n,8,1", "Ports/COM1=<pty>"}) << strings({"--settings", "4800,N,8,2", "2", "off"})
        << 0 << s("rx L20 speed=4800 data=8 parity=n stop=2 crtscts=0 ixon=0 ixoff=0") << QString();
    QTest::newRow("--settings refused by the panel's parser")
        << strings({"Ports/COM1=<pty>"}) << strings({"--settings", "9600,n,9,1", "1", "on"}) << 2 << QString()
        << s("morvane-ctl: Impostazioni della porta non valide \"9600,n,9,1\": i bit di dati devono essere da 4 a 8\n"
             "\"morvane-ctl --help\" spiega l'uso.\n");
    // This text passes the parser, and it is the line that cannot do 1.5 stop bits with 8 data
    // bits. As it came from the command line, the status is 2, just as for text the parser
    // refuses.
    QTest::newRow("--settings the line cannot do")
        << strings({"Ports/COM1=<pty>"}) << strings({"--settings", "9600,n,8,1.5", "1", "on"}) << 2 << QString()
        << s("morvane-ctl: La linea non gestisce 1,5 bit di stop con 8 bit di dati su questa piattaforma (solo con "
             "5)\n");
    // The same kind of mistake as in the rows above, but in the saved settings: it ends with 3
    // instead of 2 and without the pointer to --help, because the command line itself was right.
    QTest::newRow("saved settings refused")
        << strings({"Settings=9600,x,8,1", "Ports/COM1=<pty>"}) << strings({"1", "on"}) << 3 << QString()
        << s("morvane-ctl: Impostazioni della porta non valide \"9600,x,8,1\": la parità deve essere n, e, o, m "
             "oppure s\n");
    QTest::newRow("saved port number refused")
        << strings({"CommPort=tre", "Ports/COM1=<pty>"}) << strings({"1", "on"}) << 3 << QString()
        << s("morvane-ctl: Numero di porta salvato non valido: \"tre\"\n");
    QTest::newRow("saved flow control refused")
        << strings({"Handshaking=7", "Ports/COM1=<pty>"}) << strings({"1", "on"}) << 3 << QString()
        << s("morvane-ctl: Controllo di flusso non valido: 7 (ammessi da 0 a 3)\n");
}

void TestCtlE2E::options()
{
    QFETCH(QStringList, saved);
    QFETCH(QStringList, ctlArgs);
    QFETCH(int, status);
    QFETCH(QString, line);
    QFETCH(QString, err);
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    QMap<QString, QString> values;
    // Splits at the first equals sign and keeps the rest whole, so a value could hold another one.
    // "Ports/COM2=<pty>" gives the key "Ports/COM2" and the simulator's path as its value.
    for (const QString &entry : saved)
        values.insert(entry.section(u'=', 0, 0), filledIn(entry.section(u'=', 1), sim));
    save(values);
    for (QString &arg : ctlArgs)
        arg = filledIn(arg, sim);

    const Run r = runCtl(ctlArgs);
    QCOMPARE(r.status, status);
    QCOMPARE(r.err, err);
    if (line.isEmpty()) {
        // Nothing can be waited for when nothing should arrive, so a command sent by mistake gets
        // 200 ms to reach the simulator before the list is checked.
        QTest::qWait(200);
        QVERIFY(sim.received().isEmpty());
    } else {
        QVERIFY(sim.waitForReceived(1));
        QCOMPARE(sim.received().at(0), line);
    }
}

// A file the user has written by hand, comments and spacing included.
void TestCtlE2E::mapAndUnmapKeepTheRestOfTheFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QStringList>("ctlArgs");
    QTest::addColumn<QByteArray>("after");  // <pty> is the simulator's device
    // Holds what a rewrite through QSettings would lose or change: a comment, blank lines, spaces
    // around an equals sign and an unquoted comma. The rows that edit it work on a copy, since
    // replace() changes the array it is called on.
    const QByteArray handWritten = "; the board on the shelf\n"
                                   "[Properties]\n"
                                   "Settings=19200,e,7,2\n"
                                   "CommPort=3\n"
                                   "\n"
                                   "[Ports]\n"
                                   "COM1=/dev/rfcomm0\n"
                                   "COM3=/dev/ttyUSB9\n"
                                   "\n"
                                   "[Notes]\n"
                                   "Who = the lab, room 2\n";
    QTest::newRow("map an entry that is there")
        << handWritten << strings({"--force", "map", "3", "<pty>"})
        << QByteArray(handWritten).replace("COM3=/dev/ttyUSB9", "COM3=<pty>");
    QTest::newRow("unmap an entry")
        << handWritten << strings({"unmap", "1"}) << QByteArray(handWritten).replace("COM1=/dev/rfcomm0\n", "");
    // Removing what is not there counts as success: the test expects status 0 for this row too,
    // with the file the same to the byte.
    QTest::newRow("unmap an entry that is not there") << handWritten << strings({"unmap", "7"}) << handWritten;
    // Here [Ports] is the last section, so the new entry belongs at the very end of the file. The
    // comment naming Com5 stands in another section and must not be mistaken for an entry to
    // change.
    const QByteArray portsLast = "[Properties]\n"
                                 "CommPort=5\n"
                                 "; Com5 is the board\n"
                                 "[Ports]\n"
                                 "COM1=/dev/rfcomm0\n";
    QTest::newRow("map a new entry at the end of its section")
        << portsLast << strings({"--force", "map", "5", "<pty>"}) << portsLast + "COM5=<pty>\n";
}

void TestCtlE2E::mapAndUnmapKeepTheRestOfTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(QStringList, ctlArgs);
    QFETCH(QByteArray, after);
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    const QByteArray pty = sim.devicePath().toLocal8Bit();
    writeFile(before);
    for (QString &arg : ctlArgs)
        arg = filledIn(arg, sim);

    const Run r = runCtl(ctlArgs);
    QCOMPARE(r.status, 0);
    QCOMPARE(r.err, QString());
    // Must be worked out before --force is taken away, though either way the map rows do not begin
    // with "unmap". Those rows start as {"--force", "map", "3", device}.
    const bool removing = ctlArgs.first() == s("unmap");
    // With --force gone the port number is at index 1 in every row: {"map", "3", device} gives
    // "3", which the run below passes to --port.
    ctlArgs.removeAll(s("--force"));
    // The binding works at once, whatever the file looks like.
    if (!removing) {
        // This run comes before the file is compared, so the comparison also shows that using the
        // new binding writes nothing. It still sends a real command, which proves the entry can be
        // read back by the program and not just by eye.
        const Run used = runCtl({s("--port"), ctlArgs.at(1), s("1"), s("on")});
        QCOMPARE(used.status, 0);
        QVERIFY(sim.waitForReceived(1));
    }
    // Comments, blank lines, spacing and order stay: only the entry's own line changes.
    QCOMPARE(fileBytes(), QByteArray(after).replace("<pty>", pty));
}

void TestCtlE2E::refusedMapWritesNothing_data()
{
    QTest::addColumn<QStringList>("ctlArgs");
    QTest::addColumn<QString>("err");
    QTest::newRow("Com17") << strings({"map", "17", "/dev/null"})
                           << s("morvane-ctl: numero di porta non valido: \"17\" (ammessi da 1 a 16)\n");
    QTest::newRow("relative path") << strings({"map", "2", "dev/null"})
                                   << s("morvane-ctl: Com2 non associata: Il dispositivo deve essere un percorso "
                                        "assoluto, come /dev/rfcomm0: \"dev/null\"\n");
    // Com2 already has an entry in the file the test prepares, so these rows also check that a
    // refused device does not cost the user the binding that was there.
    QTest::newRow("missing device") << strings({"map", "2", "/dev/morvane-none"})
                                    << s("morvane-ctl: Com2 non associata: Il dispositivo /dev/morvane-none non esiste\n");
    QTest::newRow("a regular file") << strings({"map", "2", "<file>"})
                                    << s("morvane-ctl: Com2 non associata: <file> non è un dispositivo a caratteri, "
                                         "come una porta seriale\n");
    QTest::newRow("a link to a regular file") << strings({"map", "2", "<link to file>"})
                                              << s("morvane-ctl: Com2 non associata: <link to file> non è un "
                                                   "dispositivo a caratteri, come una porta seriale\n");
    QTest::newRow("a folder") << strings({"map", "2", "/dev"})
                              << s("morvane-ctl: Com2 non associata: /dev non è un dispositivo a caratteri, come una "
                                   "porta seriale\n");
    QTest::newRow("a line end in the name")
        << strings({"map", "2", "/dev/tty\nS0"})
        << s("morvane-ctl: Com2 non associata: Il nome del dispositivo contiene caratteri non ammessi");
    // A terminal that goes to the next program to open one, once the simulator ends.
    QTest::newRow("a pseudo-terminal without --force")
        << strings({"map", "2", "<pty>"})
        << s("morvane-ctl: Com2 non associata: <pty> è un terminale virtuale, che alla chiusura del programma");
}

void TestCtlE2E::refusedMapWritesNothing()
{
    QFETCH(QStringList, ctlArgs);
    QFETCH(QString, err);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(s("plain"));
    const QString link = dir.filePath(s("link"));
    QFile plain(file);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QVERIFY(QFile::link(file, link));
    SimProcess sim;
    // One row needs a live pseudo-terminal; the others test names that are refused without one. In
    // those rows the mark <pty> does not occur, so the device path of the simulator that was not
    // started is never put anywhere.
    if (ctlArgs.contains(s("<pty>")))
        QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    // Used for the arguments and for the expected message alike, since the messages quote the
    // device as the user gave it. For the link row that is the link's own path, not the file it
    // leads to.
    const auto substituted = [&](QString text) {
        return text.replace(s("<link to file>"), link).replace(s("<file>"), file).replace(s("<pty>"), sim.devicePath());
    };
    const QByteArray before = "[Ports]\nCOM2=/dev/rfcomm0\n";
    writeFile(before);
    for (QString &arg : ctlArgs)
        arg = substituted(arg);

    const Run r = runCtl(ctlArgs);
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.startsWith(substituted(err)), qPrintable(r.err));
    QCOMPARE(r.out, QString());
    QCOMPARE(fileBytes(), before);
}

// On, the wait, off: the two commands in order, the final state printed.
void TestCtlE2E::pulse_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<int>("atLeastMs");
    // The board starts at 8. On makes it 10, off brings it back to 8, so LED4 alone stays lit and
    // shows that the pulse leaves other outputs as they were. The pulse lasts 0.4 s, hence at
    // least 400 ms.
    QTest::newRow("answered") << strings({"--initial", "8"}) << 0 << s("LED1=0 LED2=0 LED3=0 LED4=1\n") << 400;
    // The first command may have reached the board although no answer came back.
    QTest::newRow("no answer to on: off all the same")
        << strings({"--initial", "8", "--silent", "--faulty", "1"}) << 1 << s("LED1=0 LED2=0 LED3=0 LED4=1\n") << 0;
}

void TestCtlE2E::pulse()
{
    QFETCH(QStringList, simArgs);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(int, atLeastMs);
    SimProcess sim;
    QVERIFY2(sim.start(simArgs), qPrintable(sim.errorOutput()));
    save({{s("Ports/COM1"), sim.devicePath()}});

    const Run r = runCtl({s("pulse"), s("2"), s("0.4")});
    QCOMPARE(r.status, status);
    QCOMPARE(r.out, out);
    // A lower bound only, because a slow machine may take longer. The row without an answer sets
    // it to 0 and so makes no claim about the wait.
    QVERIFY(r.ms >= atLeastMs);
    QVERIFY(sim.waitForReceived(2));
    QCOMPARE(SimProcess::commandOf(sim.received().at(0)), s("L21"));
    QCOMPARE(SimProcess::commandOf(sim.received().at(1)), s("L20"));
    // Two commands have arrived by now; the pause gives a third, such as a repeated off, the time
    // to show up before the exact count is checked.
    QTest::qWait(100);
    QCOMPARE(sim.received().size(), 2);
}

void TestCtlE2E::pulseCutShortStillSwitchesOff_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
    QTest::newRow("SIGXCPU") << int(SIGXCPU);
    // The real-time signals are values the C library may supply at run time rather than constants,
    // which a table filled at run time can take. The first and the last stand for the ends of that
    // range.
    QTest::newRow("SIGRTMIN") << int(SIGRTMIN);
    QTest::newRow("SIGRTMAX") << int(SIGRTMAX);
}

void TestCtlE2E::pulseCutShortStillSwitchesOff()
{
    QFETCH(int, signal);
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    save({{s("Ports/COM1"), sim.devicePath()}});

    QProcess ctl;
    // At its default action, whatever this test inherited: one ignored at the start would
    // rightly stay ignored.
    ctl.setChildProcessModifier([signal] { ::signal(signal, SIG_DFL); });
    QElapsedTimer timer;
    timer.start();
    // The pulse is set to 60 s, far longer than the test allows, so an end within the limits below
    // can come only from the signal.
    ctl.start(QStringLiteral(MORVANE_CTL), {s("pulse"), s("3"), s("60")});
    // The signal must not be sent before the on command has reached the board. Earlier there would
    // be nothing to switch off, and the test could pass without touching the case it is about.
    QVERIFY(sim.waitForReceived(1));
    QCOMPARE(SimProcess::commandOf(sim.received().at(0)), s("L31"));
    QTest::qWait(200);  // into the wait
    QCOMPARE(ctl.state(), QProcess::Running);
    QVERIFY(::kill(pid_t(ctl.processId()), signal) == 0);
    QVERIFY(ctl.waitForFinished(10000));
    const Run r = finished(ctl, timer);

    // The program handles the signal, switches the output off and then exits by itself with 128
    // plus the number, so SIGINT, which is 2, gives 130. Had the signal killed it, finished()
    // would have given -1.
    QCOMPARE(r.status, 128 + signal);
    QVERIFY(r.ms < 30000);
    QVERIFY(sim.waitForReceived(2));
    QCOMPARE(SimProcess::commandOf(sim.received().at(1)), s("L30"));
    QCOMPARE(r.out, s("LED1=0 LED2=0 LED3=0 LED4=0\n"));
    QCOMPARE(r.err, s("morvane-ctl: pulse interrotto dal segnale %1: uscita 3 spenta\n").arg(signal));
}

// The panel and morvane-ctl switch the same board at the same time, over and over: the
// port's lock keeps the two programs' commands apart, and every command sent is answered
// to the program that sent it.
void TestCtlE2E::sharesTheBoardWithThePanel()
{
    SimProcess sim;
    // A short delay stretches each exchange, so the two programs meet often.
    QVERIFY2(sim.start({s("--delay"), s("30")}), qPrintable(sim.errorOutput()));
    LineApp panel;
    panel.mapDevice(sim.devicePath());
    panel.start();
    // Used as the sign of a refused click: its tooltip holds the reason when the port could not be
    // opened and is empty when the command went out. The counts below rest on it, so it is read
    // right after each click.
    auto *state = panel.find<QLabel>(s("StatusBar1_panel2"));
    // Every program's answers reach the one record: a third reader hears them all.
    UserBoardStates reader(s("morvaned"));
    QVERIFY(!reader.folder().isEmpty());
    QSet<QString> programs;
    // Collects who wrote to the record of Com1. Changes may reach the reader only while the event
    // loop turns, which it does in the short waits of the loop, so the set is checked at the end
    // with a time limit.
    connect(&reader, &BoardStates::changed, this, [&](qint16 com) {
        if (com == 1)
            programs << reader.state(1).program;
    });

    constexpr int ctlRuns = 40;
    int panelSent = 0;
    int panelRefused = 0;
    for (int i = 0; i < ctlRuns; ++i) {
        const int channel = 2 + i % 3;  // 2 to 4 for morvane-ctl, 1 for the panel
        // Switches outputs 2, 3 and 4 on in three runs, then off in the next three: runs 0 to 2
        // send on, runs 3 to 5 send off. Each run thus changes its output and its answer can be
        // told from an older one.
        const bool on = (i / 3) % 2 == 0;
        QProcess ctl;
        ctl.start(QStringLiteral(MORVANE_CTL), {QString::number(channel), on ? s("on") : s("off")});
        QVERIFY(ctl.waitForStarted());
        int clicks = 0;
        // Clicks for as long as morvane-ctl runs, and at least once even if it has already ended,
        // so every round has a click of the panel in it.
        while (ctl.state() != QProcess::NotRunning || clicks == 0) {
            // Refused clicks count too, so on and off take turns whatever happened to the click
            // before. A refused on is therefore followed by off, and the lamp check below looks at
            // the command just sent, not at a change.
            const bool panelOn = (panelSent + panelRefused) % 2 == 0;
            QTest::mouseClick(panel.button(s(panelOn ? "Command1_0" : "Command2_0")), Qt::LeftButton);
            ++clicks;
            // A click that could not open the port says why under the mouse and sent nothing.
            if (state->toolTip().isEmpty()) {
                ++panelSent;
                QCOMPARE(panel.lamps().left(1), panelOn ? s("1") : s("0"));
            } else {
                ++panelRefused;
            }
            QTest::qWait(3);
        }
        QVERIFY(ctl.state() == QProcess::NotRunning || ctl.waitForFinished(10000));
        QCOMPARE(ctl.exitStatus(), QProcess::NormalExit);
        QCOMPARE(ctl.exitCode(), 0);
        const QString out = QString::fromUtf8(ctl.readAllStandardOutput());
        // Looks at this run's own output alone. The other lamps in the line depend on which of the
        // panel's clicks came before, so they cannot be foreseen.
        QVERIFY2(out.contains(s("LED%1=%2").arg(channel).arg(on ? 1 : 0)), qPrintable(out));
        QCOMPARE(QString::fromUtf8(ctl.readAllStandardError()), QString());
    }

    QVERIFY(panel.boxes.shown.isEmpty());  // no click went unanswered
    QVERIFY(sim.waitForReceived(ctlRuns + panelSent));
    QTest::qWait(300);
    // The exact count matters in both directions: a command lost would leave it short, and one
    // sent twice or sent by a click counted as refused would push it over. The wait before it lets
    // latecomers in.
    QCOMPARE(sim.received().size(), ctlRuns + panelSent);
    // Matches one whole command and nothing around it. Bytes of two programs mixed on the line
    // would give something longer or out of shape, which fails here or turns up in the simulator's
    // junk.
    static const QRegularExpression command(s("^L[1-4][01]$"));
    for (const QString &line : sim.received())
        QVERIFY2(command.match(SimProcess::commandOf(line)).hasMatch(), qPrintable(line));
    QVERIFY(sim.junk().isEmpty());
    // They did meet: the panel found the port taken now and then.
    qInfo("panel: %d clicks sent, %d found the port taken", panelSent, panelRefused);
    QVERIFY(panelSent > 0);
    QTRY_VERIFY_WITH_TIMEOUT(programs.contains(s("morvane")) && programs.contains(s("morvane-ctl")), 10000);
    // The last answer stands, whoever read it: one more click, then one more run.
    const bool panelOn = panel.lamps().left(1) == s("0");
    QTest::mouseClick(panel.button(s(panelOn ? "Command1_0" : "Command2_0")), Qt::LeftButton);
    if (state->toolTip().isEmpty()) {
        const BoardState read = reader.state(1);
        QCOMPARE(read.program, s("morvane"));
        QVERIFY(read.status);
        // Bit 0 is output 1, the one just clicked; the other bits were left by morvane-ctl and are
        // not looked at.
        QCOMPARE((*read.status & 1) != 0, panelOn);
    }
    const Run last = runCtl({s("4"), s("on")});
    QCOMPARE(last.status, 0);
    QCOMPARE(reader.state(1).program, s("morvane-ctl"));
    // Output 4 is bit 3, so the mask is 8. The status is tested for presence first, as reading
    // through an empty one is not allowed.
    QVERIFY(reader.state(1).status && (*reader.state(1).status & 8) != 0);
}

// Several outputs on one open of the line, in the order given; a second command to one
// output waits its turn rather than being refused.
void TestCtlE2E::severalOutputsInOneRun()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    save({{s("Ports/COM1"), sim.devicePath()}});
    // The status goes from 1 to 5 and then to 4, so LED3 alone is lit in the single line printed.
    // One line for three commands means the output is the final state and not a report of each
    // step.
    const Run r = runCtl({s("1"), s("on"), s("3"), s("on"), s("1"), s("off")});
    QCOMPARE(r.status, 0);
    QCOMPARE(r.out, s("LED1=0 LED2=0 LED3=1 LED4=0\n"));
    QCOMPARE(r.err, QString());
    QVERIFY(sim.waitForReceived(3));
    QStringList commands;
    for (const QString &line : sim.received())
        commands << SimProcess::commandOf(line);
    QCOMPARE(commands, strings({"L11", "L31", "L10"}));
    // Output 1 twice: the second waited 100 ms after the first.
    QVERIFY2(r.ms >= 100, qPrintable(QString::number(r.ms)));

    // One that fails stops the rest: a board that does not answer.
    SimProcess silent;
    QVERIFY2(silent.start({s("--silent")}), qPrintable(silent.errorOutput()));
    // Com1 is still bound to the first simulator, so the device is named here to reach the silent
    // one. Output 2 gets no answer, and the command for output 4 must then not be sent.
    const Run stopped = runCtl({s("--device"), silent.devicePath(), s("2"), s("on"), s("4"), s("on")});
    QCOMPARE(stopped.status, 1);
    QCOMPARE(stopped.out, QString());
    QVERIFY(silent.waitForReceived(1));
    QTest::qWait(300);
    QCOMPARE(silent.received().size(), 1);
}

// What morvane-ctl reads the panel's record shows and the other way round, with the names;
// the panel still starts with its lamps off, and paints only its own answers.
void TestCtlE2E::stateIsSharedByThePrograms()
{
    // A runtime folder of its own gives the record a clean start, so the first query finds nothing
    // even if earlier tests have left a state for Com1. morvane-ctl inherits the variable and
    // looks in the same folder.
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // Runs on every way out, including a failed check that returns early. It is declared after the
    // folder and so runs before the folder is removed, which keeps the variable from pointing at a
    // path that is gone.
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", saved); });

    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    save({{s("Ports/COM1"), sim.devicePath()}});

    const Run none = runCtl({s("state")});
    QCOMPARE(none.status, 1);
    QCOMPARE(none.out, QString());
    QVERIFY2(none.err.contains(s("Com1: nessuno stato registrato")), qPrintable(none.err));

    QCOMPARE(runCtl({s("2"), s("on")}).status, 0);
    const Run ctlRead = runCtl({s("state")});
    QCOMPARE(ctlRead.status, 0);
    QVERIFY2(ctlRead.out.startsWith(s("LED1=0 LED2=1 LED3=0 LED4=0\n# Com1: letto da morvane-ctl ")),
             qPrintable(ctlRead.out));
    QCOMPARE(runCtl({s("name"), s("2"), s("Pompa")}).out, s("Com1: LED2 = Pompa\n"));
    const Run json = runCtl({s("--json"), s("state")});
    QVERIFY2(json.out.contains(s("\"program\":\"morvane-ctl\"")) && json.out.endsWith(s(",\"names\":{\"LED2\":\"Pompa\"}}\n")),
             qPrintable(json.out));

    LineApp panel;
    panel.mapDevice(sim.devicePath());
    panel.start();
    QCOMPARE(panel.lamps(), s("0000"));
    // The buttons are counted from 0 and the outputs from 1, so Command1_1 belongs to output 2 and
    // shows the name given to it above.
    QCOMPARE(panel.button(s("Command1_1"))->toolTip(), s("Pompa"));
    QTest::mouseClick(panel.button(s("Command1_0")), Qt::LeftButton);
    // The board already had output 2 on, and the click adds output 1: status 3, shown as "1100"
    // with output 1 first. The second lamp is lit by the panel's own answer, not by the record.
    QCOMPARE(panel.lamps(), s("1100"));
    const Run panelRead = runCtl({s("state")});
    QCOMPARE(panelRead.status, 0);
    // The space after the name is part of the check: without it "morvane" would also match
    // "morvane-ctl", and the test could not tell whose answer was recorded last.
    QVERIFY2(panelRead.out.startsWith(s("LED1=1 LED2=1 LED3=0 LED4=0\n# Com1: letto da morvane ")), qPrintable(panelRead.out));
    QVERIFY(panelRead.out.endsWith(s("\n# LED2 = Pompa\n")));
    // morvane-ctl's next answer is not painted: the panel shows only its own.
    QCOMPARE(runCtl({s("3"), s("on")}).status, 0);
    QTest::qWait(200);
    QCOMPARE(panel.lamps(), s("1100"));
    QCOMPARE(runCtl({s("-q"), s("4"), s("on")}).out, QString());
}

// Each Com number with the device it opens and the state that device is in, the panel's
// own port marked.
void TestCtlE2E::ports()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(s("board"));
    QVERIFY(QFile::link(sim.devicePath(), link));
    save({{s("CommPort"), s("2")},
          {s("Ports/COM2"), sim.devicePath()},
          {s("Ports/COM3"), s("/dev/morvane-none")},
          {s("Ports/COM4"), link}});
    const QByteArray before = fileBytes();
    // Finds a port's row in the listing. The first two characters are the column for the mark, and
    // the space after the number keeps "Com1" from matching "Com16". Padding is reduced to single
    // spaces; a port that is not listed gives an empty string, which fails the comparison.
    const auto lineOf = [](const QString &out, const QString &com) {
        for (const QString &line : out.split(u'\n')) {
            if (line.mid(2).startsWith(com + u' '))
                return line.simplified();
        }
        return QString();
    };

    const Run free = runCtl({s("ports")});
    QCOMPARE(free.status, 0);
    QCOMPARE(free.err, QString());
    QCOMPARE(lineOf(free.out, s("Com2")), s("* Com2 %1 presente").arg(sim.devicePath()));
    QCOMPARE(lineOf(free.out, s("Com3")), s("Com3 /dev/morvane-none non trovato"));
    // For a binding through a link the listing gives the link as saved and, in brackets, the
    // device behind it, which here is the same one as Com2's.
    QCOMPARE(lineOf(free.out, s("Com4")), s("Com4 %1 presente (-> %2)").arg(link, sim.devicePath()));
    // What an unbound port opens depends on the machine: test_companions_e2e lays one out.
    QVERIFY2(lineOf(free.out, s("Com16")).startsWith(s("Com16 ")), qPrintable(free.out));
    QVERIFY(free.out.contains(s("\nDispositivi seriali trovati:\n"))
            || free.out.contains(s("\nNessun dispositivo seriale trovato.\n")));

    // A plain process instead of Holder, because the listing must name the holder by its process
    // number and Holder does not give that out.
    QProcess holder;
    holder.start(QStringLiteral(MORVANE_PORT_HOLDER), {s("qt"), sim.devicePath()});
    QVERIFY(holder.waitForStarted() && holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("held"));
    const qint64 holderPid = holder.processId();
    const Run held = runCtl({s("ports")});
    // Let go before the checks, so a failing one does not leave the device held. The listing was
    // taken while it was held and is already in memory.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished());
    QVERIFY2(lineOf(held.out, s("Com2")).startsWith(s("* Com2 %1 occupato da").arg(sim.devicePath())),
             qPrintable(held.out));
    QVERIFY2(lineOf(held.out, s("Com2")).endsWith(s("processo %1").arg(holderPid)), qPrintable(held.out));
    QCOMPARE(fileBytes(), before);  // looking saves nothing
}

// The panel, morvane-ctl and morvaned on one board at once, each on outputs of its own:
// every command reaches the board whole, and every program's answers reach the record.
void TestCtlE2E::threeProgramsShareTheBoard()
{
    SimProcess sim;
    QVERIFY2(sim.start({s("--delay"), s("20")}), qPrintable(sim.errorOutput()));
    save({{s("Ports/COM1"), sim.devicePath()}});
    LineApp panel;
    panel.mapDevice(sim.devicePath());
    panel.start();
    auto *state = panel.find<QLabel>(s("StatusBar1_panel2"));
    ServiceProcess service;
    QVERIFY2(service.start({s("--port"), s("1")}), qPrintable(service.errorOutput()));
    UserBoardStates reader(s("morvane-test"));
    QSet<QString> programs;
    connect(&reader, &BoardStates::changed, this, [&](qint16 com) {
        if (com == 1)
            programs << reader.state(1).program;
    });

    // The service's requests come from a thread of their own, as a phone's would, for
    // output 4; morvane-ctl switches 2 and 3, the panel 1.
    constexpr int puts = 30;
    // Written by the phone thread and read by the test after it has joined. Each request lands in
    // exactly one of the three, so together they come to the number of puts.
    std::atomic<int> putsAnswered{0};
    std::atomic<int> putsBusy{0};
    std::atomic<int> putsOther{0};
    // The port number is copied on this thread before the other one starts, so the phone does not
    // touch the service object. It keeps no reference to the panel or the simulator either and
    // reports through the counters.
    std::thread phone([&, port = service.port()] {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5, 0);
        // Longer than the wait for a taken line, so that the service can still answer 503 itself.
        // A request without any response has no result to test and counts as other, which must
        // stay at 0.
        client.set_read_timeout(20, 0);
        for (int i = 0; i < puts; ++i) {
            const std::string body = i % 2 == 0 ? "{\"on\":true}" : "{\"on\":false}";
            const httplib::Result r = client.Put("/api/v1/boards/1/outputs/4", body, "application/json");
            if (r && r->status == 200)
                ++putsAnswered;
            else if (r && r->status == 503)
                ++putsBusy;  // the line stayed taken past the wait: nothing was sent
            else
                ++putsOther;
        }
    });

    constexpr int ctlRuns = 20;
    int panelSent = 0;
    for (int i = 0; i < ctlRuns; ++i) {
        const int channel = 2 + i % 2;
        const bool on = (i / 2) % 2 == 0;
        QProcess ctl;
        ctl.start(QStringLiteral(MORVANE_CTL), {QString::number(channel), on ? s("on") : s("off")});
        QVERIFY(ctl.waitForStarted());
        while (ctl.state() != QProcess::NotRunning) {
            // Refused clicks do not count here, unlike in the test with two programs: a refused on
            // is tried again as on until it goes out. The commands the panel really sends thus
            // alternate.
            const bool panelOn = panelSent % 2 == 0;
            QTest::mouseClick(panel.button(s(panelOn ? "Command1_0" : "Command2_0")), Qt::LeftButton);
            if (state->toolTip().isEmpty())
                ++panelSent;
            QTest::qWait(5);
        }
        QCOMPARE(ctl.exitCode(), 0);
    }
    phone.join();

    QCOMPARE(putsOther.load(), 0);
    QVERIFY2(putsAnswered.load() > 0, "no request of the service was answered");
    QVERIFY(panel.boxes.shown.isEmpty());
    // Requests answered with 503 are left out, since they sent nothing. With 20 runs of
    // morvane-ctl, 50 clicks sent and 28 requests answered, the simulator must have received 98
    // commands.
    const int sent = ctlRuns + panelSent + putsAnswered.load();
    QVERIFY(sim.waitForReceived(sent));
    QTest::qWait(300);
    QCOMPARE(sim.received().size(), sent);
    static const QRegularExpression command(s("^L[1-4][01]$"));
    for (const QString &line : sim.received())
        QVERIFY2(command.match(SimProcess::commandOf(line)).hasMatch(), qPrintable(line));
    QVERIFY(sim.junk().isEmpty());
    qInfo("panel %d, morvane-ctl %d, morvaned %d answered (%d found the line taken)", panelSent, ctlRuns,
          putsAnswered.load(), putsBusy.load());
    QTRY_VERIFY_WITH_TIMEOUT(programs.contains(s("morvane")) && programs.contains(s("morvane-ctl"))
                                 && programs.contains(s("morvaned")),
                             10000);
    // The service is stopped last, after its name has been seen in the record, and must end in
    // good order with status 0.
    QCOMPARE(service.stop(), 0);
}

// Builds a main() with an application object, which the panel's widgets need. The include after it
// brings in the meta-object code for the class declared in this source; without it the slots could
// not be found and the program would not link.
QTEST_MAIN(TestCtlE2E)
#include "test_ctl_e2e.moc"
