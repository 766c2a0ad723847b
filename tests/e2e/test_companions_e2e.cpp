// morvane-ctl and the "Porte seriali" window through the faults the panel meets in its
// settings file and on its line: odd things at the lock and fallback paths, QSettings'
// forms of values that are not texts, a file of 1 GB, a port map of 1 MB, a line that
// hangs up during a pulse, both saving at once, and a port whose default name is the
// system's console. Each program runs in a process of its own and is killed if it does
// not end in time. Each row's expectation columns are also its
// row in docs/faults.md: a case that passed prints them in words (see reportFault).

#include "e2e/faultrig.h"
#include "e2e/simprocess.h"

#include "base/appinfo.h"
#include "store/inidocument.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList withDevice(QStringList args, const QString &device)
{
    for (QString &arg : args)
        arg.replace(s("<pty>"), device);
    return args;
}

// The most memory any program this test started and waited for has held, in MB.
long childrenPeakMb()
{
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024;
}

qsizetype longestLine(const QString &text)
{
    qsizetype longest = 0;
    for (const QString &line : text.split(u'\n'))
        longest = qMax(longest, line.size());
    return longest;
}

QMap<QString, QString> valuesIn(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return IniDocument(f.read(2 << 20)).values();
}

const QByteArray slow = "; kept by hand\n[Properties]\nSettings=2400,n,8,1\n";
const QString variant = QStringLiteral("@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)");
const QString tooLarge = QStringLiteral("Il file delle impostazioni <temp>/Morvane/Morvane.conf è troppo grande (più "
                                        "di 1 MB) e non è stato letto: è rimasto com'è. Il programma parte senza le "
                                        "impostazioni salvate.");

// The [Ports] section a row's setup asks for: Com1 at the board, at QSettings' @Variant,
// or at a path of 1 MB.
QByteArray portMap(const QString &setup, const QString &device)
{
    if (setup == QLatin1String("variant map"))
        return "\n[Ports]\nCOM1=" + variant.toUtf8() + "\n";
    if (setup == QLatin1String("long map"))
        return "\n[Ports]\nCOM1=/" + QByteArray(999999, 'a') + "\n";
    return "\n[Ports]\nCOM1=" + QFile::encodeName(device) + "\n";
}

// The rows every store fault takes: what to lay out, and its name.
void storeRows(const std::function<void(const char *name, const QByteArray &content, const char *setup)> &row)
{
    row("a named pipe at the lock path", slow, "lock pipe");
    row("a folder at the lock path", slow, "lock folder");
    row("an immutable lock left behind", slow, "lock immutable");
    row("named pipes as the system-wide files", slow, "system pipes");
    row("a named pipe as the organisation's file", slow, "organisation pipe");
    row("@Variant as the port number", slow + "CommPort=" + variant.toUtf8() + "\n", "");
    row("@ByteArray as the settings string", "[Properties]\nSettings=@ByteArray(9600,n,8,1)\n", "");
    row("@Variant as the port map", slow, "variant map");
    row("a settings file of 1 GB, sparse", slow, "sparse");
    row("a port-map path of 1 MB", slow, "long map");
}

// How a port that opens nothing is told to get a device, at the end of each reason.
QString howTo(int port)
{
    return s(": la porta Com%1 non apre nulla finché non è assegnata a un dispositivo (morvane-ctl map %1 "
             "DISPOSITIVO, o la finestra \"Porte seriali\" del pannello)")
        .arg(port);
}

// A machine of the rows' own in place of /sys/class/tty: console/active and ttyS0's type
// as the row gives them, ttyS1 there with no port behind it (type 0), no other ttyS.
// Empty on success, else what failed.
QString layOutTty(FakeSysfs &sysfs, const QByteArray &active, const QByteArray &type)
{
    if (!sysfs.console(active) || !sysfs.uart(0, type) || !sysfs.uart(1, "0\n"))
        return s("cannot lay out a tree at ") + sysfs.root();
    return QString();
}

// Why a row run in a mount namespace of its own cannot run here, or empty.
QString whyNoOwnMounts()
{
    static const QString why = ownMountsUnavailable();
    if (!why.isEmpty())
        return why;
    if (!QFileInfo::exists(s("/dev/ttyS0")))
        return s("this system has no /dev/ttyS0 to mount a pseudo-terminal over");
    return QString();
}

// The signals the rows send, by the name the rows give.
int signalNamed(const QString &name)
{
    static const QMap<QString, int> numbers{{s("SIGHUP"), SIGHUP},   {s("SIGINT"), SIGINT},
                                            {s("SIGPIPE"), SIGPIPE}, {s("SIGALRM"), SIGALRM},
                                            {s("SIGTERM"), SIGTERM}, {s("SIGUSR1"), SIGUSR1},
                                            {s("SIGUSR2"), SIGUSR2}};
    return numbers.value(name);
}

// morvane-ctl with its standard streams as a row lays them out ("stderr a closed pipe",
// "stdout /dev/full", "stdout closed", "stdin, stdout and stderr closed", or empty for
// pipes to this test), and the signal it names sent once the board has had the first
// command and the pulse is in its wait. The signal starts at its default action whatever
// this test inherited. Killed if it has not ended within the time.
ProcessRun runCtlWith(const QStringList &args, const QProcessEnvironment &environment, const QString &streams,
                      int signal, SimProcess &sim, int seconds = 20)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (streams == QLatin1String("stdout /dev/full"))
        process.setStandardOutputFile(s("/dev/full"));
    const bool allClosed = streams == QLatin1String("stdin, stdout and stderr closed");
    const bool closeStdout = allClosed || streams == QLatin1String("stdout closed");
    const bool deadStderr = streams == QLatin1String("stderr a closed pipe");
    process.setChildProcessModifier([allClosed, closeStdout, deadStderr, signal] {
        // Between fork and exec: only async-signal-safe calls.
        if (signal != 0)
            ::signal(signal, SIG_DFL);
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (allClosed) {
            ::close(STDIN_FILENO);
            ::close(STDERR_FILENO);
        }
        if (closeStdout)
            ::close(STDOUT_FILENO);
        int ends[2];
        if (deadStderr && ::pipe(ends) == 0) {
            ::close(ends[0]);
            ::dup2(ends[1], STDERR_FILENO);
            ::close(ends[1]);
        }
    });
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(MORVANE_CTL), args);
    if (signal != 0 && process.waitForStarted() && sim.waitForReceived(1)) {
        QTest::qWait(200);  // into the wait
        ::kill(pid_t(process.processId()), signal);
    }
    return finishRun(process, timer, seconds);
}
// Serves events until the wall clock is offsetMs into the next whole second; returns that
// second's start, in ms since the epoch. The programs' wait for an answer ends a second
// after its start rounded to the whole second, so where in a second a run begins decides
// when it ends.
qint64 nextSecondPlus(int offsetMs)
{
    const qint64 second = (QDateTime::currentMSecsSinceEpoch() / 1000 + 1) * 1000;
    const qint64 left = second + offsetMs - QDateTime::currentMSecsSinceEpoch();
    if (left > 0)
        QTest::qWait(int(left));
    return second;
}

void waitUntil(qint64 epochMs)
{
    const qint64 left = epochMs - QDateTime::currentMSecsSinceEpoch();
    if (left > 0)
        QTest::qWait(int(left));
}

// A program started without waiting for it, killed if it has not ended when collected.
class Started
{
public:
    Started(const QStringList &args, const QProcessEnvironment &environment)
    {
        m_process.setProcessEnvironment(environment);
        m_timer.start();
        m_process.start(QStringLiteral(MORVANE_CTL), args);
    }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    ProcessRun collect(int seconds = 20)
    {
        ProcessRun run;
        run.ended = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(seconds * 1000);
        if (!run.ended) {
            m_process.kill();
            m_process.waitForFinished();
        }
        run.ms = m_timer.elapsed();
        run.exitCode = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        run.out = QString::fromUtf8(m_process.readAllStandardOutput());
        run.err = QString::fromUtf8(m_process.readAllStandardError());
        return run;
    }

private:
    QProcess m_process;
    QElapsedTimer m_timer;
};

} // namespace

class TestCompanionsE2E : public QObject
{
    Q_OBJECT
private slots:
    void ctlWithTheStore_data();
    void ctlWithTheStore();
    void ctlPulseHangUp_data();
    void ctlPulseHangUp();
    void ctlStreamsAndStops_data();
    void ctlStreamsAndStops();
    void ctlLateAnswer_data();
    void ctlLateAnswer();
    void portWindowWithTheStore_data();
    void portWindowWithTheStore();
    void bothSavingAtOnce_data();
    void bothSavingAtOnce();
    void ctlAtTheConsole_data();
    void ctlAtTheConsole();
    void portWindowAtTheConsole_data();
    void portWindowAtTheConsole();
};

void TestCompanionsE2E::ctlWithTheStore_data()
{
    QTest::addColumn<QByteArray>("content");  // the file, before a [Ports] section the setup gives
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("args");     // <pty> for the board's device
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");          // stdout begins so
    QTest::addColumn<QString>("err");          // the whole of stderr; <pty>, <temp> as above

    struct Outcome
    {
        QStringList args;
        int status;
        QString out;
        QString err;
    };
    const QStringList on = strings({"1", "on"});
    const QString lit = s("LED1=1 LED2=0 LED3=0 LED4=0\n");
    QMap<QString, Outcome> rows;
    rows.insert(s("@Variant as the port number"),
                {on, 3, QString(), s("morvane-ctl: Numero di porta salvato non valido: \"%1\"\n").arg(variant)});
    rows.insert(s("@ByteArray as the settings string"),
                {on, 3, QString(),
                 s("morvane-ctl: Impostazioni della porta non valide \"@ByteArray(9600,n,8,1)\": la velocità deve "
                   "essere un numero intero\n")});
    rows.insert(s("@Variant as the port map"),
                {on, 3, QString(), s("morvane-ctl: La porta Com1 (%1) non esiste\n").arg(variant)});
    rows.insert(s("a settings file of 1 GB, sparse"),
                {strings({"--device", "<pty>", "1", "on"}), 0, lit, s("morvane-ctl: %1\n").arg(tooLarge)});
    rows.insert(s("a port-map path of 1 MB"),
                {on, 3, QString(),
                 s("morvane-ctl: La porta Com1 (/%1…) non esiste\n").arg(QString(39, u'a'))});
    storeRows([&](const char *name, const QByteArray &content, const char *setup) {
        const Outcome o = rows.value(s(name), Outcome{on, 0, lit, QString()});
        QTest::newRow(name) << content << s(setup) << o.args << o.status << o.out << o.err;
    });
    QTest::newRow("a port-map path of 1 MB, listed")
        << slow << s("long map") << strings({"ports"}) << 0
        << s("* Com1   /%1…  non trovato\n").arg(QString(39, u'a')) << QString();
}

void TestCompanionsE2E::ctlWithTheStore()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, setup);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    SettingsLayout layout;
    QVERIFY(layout.isValid());
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    const QString why = layout.layOut(content + portMap(setup, sim.devicePath()), setup);
    if (why.contains(s("refuses")))
        QSKIP(qPrintable(why));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const QString besideBefore = layout.beside().isEmpty() ? QString() : kindOf(layout.beside());
    const QFileInfo fileBefore(layout.file());
    const qint64 sizeBefore = fileBefore.size();
    const QDateTime modifiedBefore = fileBefore.lastModified();
    const bool readable = sizeBefore <= 1 << 20;
    const QMap<QString, QString> valuesBefore = readable ? valuesIn(layout.file()) : QMap<QString, QString>();

    const QString ctl = QStringLiteral(MORVANE_CTL);
    const ProcessRun run = runProcess(ctl, withDevice(args, sim.devicePath()), layout.environment(), 20);
    const QFileInfo fileAfterRun(layout.file());
    const qint64 sizeAfterRun = fileAfterRun.size();
    const QDateTime modifiedAfterRun = fileAfterRun.lastModified();
    // Then a binding saved, as the user would to set things right.
    const ProcessRun map = runProcess(ctl, {s("--force"), s("map"), s("2"), sim.devicePath()}, layout.environment(), 20);
    QMap<QString, QString> expectedAfter = valuesBefore;
    expectedAfter.insert(s("Ports/COM2"), sim.devicePath());

    QVERIFY2(run.ended, qPrintable(run.trouble()));
    QCOMPARE(run.exitCode, status);
    QVERIFY2(run.out.startsWith(out), qPrintable(run.out));
    QCOMPARE(layout.withTemp(withPty(run.err, sim.devicePath())), err);
    QVERIFY2(longestLine(run.out) < 400 && longestLine(run.err) < 400, qPrintable(run.err.left(1000)));
    QVERIFY2(childrenPeakMb() < 512, qPrintable(QString::number(childrenPeakMb())));
    QCOMPARE(sizeAfterRun, sizeBefore);
    QCOMPARE(modifiedAfterRun, modifiedBefore);
    QVERIFY2(map.ended && map.exitCode == 0, qPrintable(map.trouble()));
    QCOMPARE(valuesIn(layout.file()), expectedAfter);
    QCOMPARE(layout.beside().isEmpty() ? QString() : kindOf(layout.beside()), besideBefore);

    QStringList expected{QStringLiteral("morvane-ctl %1: exit %2").arg(args.join(u' ')).arg(status)};
    if (!out.isEmpty())
        expected << QStringLiteral("prints \"%1\"").arg(out.trimmed());
    expected << (err.isEmpty() ? QStringLiteral("nothing on stderr")
                               : QStringLiteral("stderr \"%1\"").arg(err.trimmed()));
    reportFault(QStringLiteral("morvane-ctl"), expected);
}

void TestCompanionsE2E::ctlPulseHangUp_data()
{
    QTest::addColumn<QStringList>("simArgs");
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err");  // the whole of stderr, <link> for the port's binding

    const QString lost = s("morvane-ctl: La linea della porta Com1 (<link>) si è interrotta: adattatore scollegato, "
                           "collegamento Bluetooth perso o l'altro capo ha chiuso la linea\n");
    const QString gone = s("morvane-ctl: La porta Com1 (<link>) non esiste\n");
    const QString maybeOn = s("morvane-ctl: Com1 (<link>): l'uscita 2 potrebbe essere rimasta accesa\n");
    // Three tries to switch off, each at a line that is no longer there.
    QTest::newRow("hang-up at the pulse's on") << strings({"--hangup-after", "1"}) << 3
                                               << lost + gone + gone + gone + maybeOn;
    QTest::newRow("hang-up at the pulse's off") << strings({"--hangup-after", "2"}) << 3
                                                << lost + gone + gone + maybeOn;
}

void TestCompanionsE2E::ctlPulseHangUp()
{
    QFETCH(QStringList, simArgs);
    QFETCH(int, status);
    QFETCH(QString, err);

    SettingsLayout layout;
    QVERIFY(layout.isValid());
    // Bound through a link, as a user binds the board: once the simulator has gone the
    // link names nothing, where its pty's number may already be another test's.
    QTemporaryDir links;
    QVERIFY(links.isValid());
    const QString link = links.filePath(s("board"));
    SimProcess sim;
    QVERIFY2(sim.start(simArgs + QStringList{s("--link"), link}), qPrintable(sim.errorOutput()));
    QVERIFY(layout.layOut(slow + portMap(QString(), link), QString()).isEmpty());
    const QString device = sim.devicePath();

    const ProcessRun run = runProcess(QStringLiteral(MORVANE_CTL), strings({"pulse", "2", "0.4"}),
                                      layout.environment(), 20);

    QVERIFY2(run.ended, qPrintable(run.trouble()));
    QCOMPARE(withPty(run.err, device).replace(link, s("<link>")), err);
    QCOMPARE(run.exitCode, status);
    QCOMPARE(run.out, QString());
    QVERIFY2(run.ms < 5000, qPrintable(QString::number(run.ms)));

    reportFault(QStringLiteral("morvane-ctl"),
                {QStringLiteral("morvane-ctl pulse 2 0.4: exit %1, within 5 s").arg(status),
                 QStringLiteral("stderr \"%1\"").arg(err.trimmed())});
}

// A pulse's output switched off whatever ends it early, and whatever happens to the
// program's own output; what could not be written has its own status.
void TestCompanionsE2E::ctlStreamsAndStops_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("streams");  // see runCtlWith
    QTest::addColumn<QString>("stop");     // the signal sent in the pulse's wait, or empty
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("commands");  // what reaches the board, in order
    QTest::addColumn<QString>("out");       // the whole of stdout
    QTest::addColumn<QString>("err");       // the whole of stderr, <pty> for the line's device

    const QString allOff = s("LED1=0 LED2=0 LED3=0 LED4=0\n");
    const QString silent = s("morvane-ctl: Com1 (<pty>): Nessuna risposta dal BX24 o dal modulo Bluetooth\n");
    // The warning that would kill the program between on and off goes nowhere instead.
    QTest::newRow("a pulse with stderr a closed pipe, the board silent")
        << strings({"--silent"}) << strings({"pulse", "2", "1"}) << s("stderr a closed pipe") << QString() << 1
        << s("L21 L20 L20 L20") << QString() << QString();
    QTest::newRow("a pulse with stderr a closed pipe, no answer to on")
        << strings({"--silent", "--faulty", "1"}) << strings({"pulse", "2", "1"}) << s("stderr a closed pipe")
        << QString() << 1 << s("L21 L20") << allOff << QString();
    for (const char *stop : {"SIGUSR1", "SIGUSR2", "SIGALRM", "SIGTERM"}) {
        const int number = signalNamed(s(stop));
        QTest::newRow(qPrintable(s("%1 in a pulse's wait").arg(s(stop))))
            << QStringList() << strings({"pulse", "3", "60"}) << QString() << s(stop) << 128 + number
            << s("L31 L30") << allOff
            << s("morvane-ctl: pulse interrotto dal segnale %1: uscita 3 spenta\n").arg(number);
    }
    // Ignored for the whole run, so that a write to a dead pipe cannot end the program.
    QTest::newRow("SIGPIPE in a pulse's wait") << QStringList() << strings({"pulse", "3", "1.5"}) << QString()
                                               << s("SIGPIPE") << 0 << s("L31 L30") << allOff << QString();

    // Without their numbers filled, the lock file would take 1 and the device 2, and the
    // warning would go to the board.
    QTest::newRow("stdin, stdout and stderr closed, the board silent")
        << strings({"--silent"}) << strings({"1", "on"}) << s("stdin, stdout and stderr closed") << QString() << 1
        << s("L11") << QString() << QString();
    // Switched all the same; the states that went nowhere have their own status.
    const QString full = s("morvane-ctl: non è stato possibile scrivere il risultato sullo standard output\n");
    const QString closed = s("morvane-ctl: lo standard output era chiuso: il risultato non è stato scritto\n");
    QTest::newRow("stdout /dev/full") << QStringList() << strings({"1", "on"}) << s("stdout /dev/full") << QString()
                                      << 7 << s("L11") << QString() << full;
    // Its number is not the serial device's, which would have got the states instead.
    QTest::newRow("stdout closed") << QStringList() << strings({"1", "on"}) << s("stdout closed") << QString() << 7
                                   << s("L11") << QString() << closed;
    QTest::newRow("--json, stdout /dev/full") << QStringList() << strings({"--json", "1", "on"})
                                              << s("stdout /dev/full") << QString() << 7 << s("L11") << QString()
                                              << full;
    QTest::newRow("a pulse, stdout /dev/full") << QStringList() << strings({"pulse", "2", "0.2"})
                                               << s("stdout /dev/full") << QString() << 7 << s("L21 L20")
                                               << QString() << full;
    // The switching's own failure keeps its status.
    QTest::newRow("a pulse with no answer to on, stdout /dev/full")
        << strings({"--silent", "--faulty", "1"}) << strings({"pulse", "2", "0.2"}) << s("stdout /dev/full")
        << QString() << 1 << s("L21 L20") << QString() << silent + full;
    QTest::newRow("SIGTERM in a pulse's wait, stdout closed")
        << QStringList() << strings({"pulse", "3", "60"}) << s("stdout closed") << s("SIGTERM") << 143
        << s("L31 L30") << QString() << s("morvane-ctl: pulse interrotto dal segnale 15: uscita 3 spenta\n") + closed;
    // --json says what went wrong as JSON too, on one line, with the message of stderr.
    const QString missing = s("La porta Com1 (/dev/morvane-none) non esiste");
    QTest::newRow("--json, a port that does not open")
        << QStringList() << strings({"--json", "--device", "/dev/morvane-none", "1", "on"}) << QString() << QString()
        << 3 << QString()
        << s("{\"exit\":3,\"error\":\"%1\",\"port\":\"Com1\",\"device\":\"/dev/morvane-none\"}\n").arg(missing)
        << s("morvane-ctl: %1\n").arg(missing);
    QTest::newRow("--json, the board silent")
        << strings({"--silent"}) << strings({"--json", "2", "off"}) << QString() << QString() << 1 << s("L20")
        << s("{\"exit\":1,\"error\":\"Com1 (<pty>): Nessuna risposta dal BX24 o dal modulo Bluetooth\","
             "\"port\":\"Com1\",\"device\":\"<pty>\"}\n")
        << silent;
    QTest::newRow("--json, SIGTERM in a pulse's wait")
        << QStringList() << strings({"--json", "pulse", "3", "60"}) << QString() << s("SIGTERM") << 143
        << s("L31 L30")
        << s("{\"exit\":143,\"error\":\"pulse interrotto dal segnale 15: uscita 3 spenta\",\"port\":\"Com1\","
             "\"device\":\"<pty>\",\"status\":0,\"LED1\":0,\"LED2\":0,\"LED3\":0,\"LED4\":0}\n")
        << s("morvane-ctl: pulse interrotto dal segnale 15: uscita 3 spenta\n");
    QTest::newRow("--json, refused arguments")
        << QStringList() << strings({"--json", "5", "on"}) << QString() << QString() << 2 << QString()
        << s("{\"exit\":2,\"error\":\"uscita non valida: \\\"5\\\" (ammesse da 1 a 4)\",\"port\":null,"
             "\"device\":null}\n")
        << s("morvane-ctl: uscita non valida: \"5\" (ammesse da 1 a 4)\n\"morvane-ctl --help\" spiega l'uso.\n");
    QTest::newRow("--help, stdout /dev/full") << QStringList() << strings({"--help"}) << s("stdout /dev/full")
                                              << QString() << 7 << QString() << QString() << full;
    QTest::newRow("ports, stdout closed") << QStringList() << strings({"ports"}) << s("stdout closed") << QString()
                                          << 7 << QString() << QString() << closed;
}

void TestCompanionsE2E::ctlStreamsAndStops()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, args);
    QFETCH(QString, streams);
    QFETCH(QString, stop);
    QFETCH(int, status);
    QFETCH(QString, commands);
    QFETCH(QString, out);
    QFETCH(QString, err);

    const Watchdog dog(QString::fromUtf8(QTest::currentDataTag()), 60);
    SettingsLayout layout;
    QVERIFY(layout.isValid());
    SimProcess sim;
    QVERIFY2(sim.start(simArgs), qPrintable(sim.errorOutput()));
    QVERIFY(layout.layOut(slow + portMap(QString(), sim.devicePath()), QString()).isEmpty());

    const ProcessRun run = runCtlWith(args, layout.environment(), streams, signalNamed(stop), sim);
    const qsizetype expectedCommands = commands.isEmpty() ? 0 : commands.count(u' ') + 1;
    sim.waitForReceived(int(expectedCommands), 5000);
    QTest::qWait(100);  // for a command too many
    QStringList received;
    for (const QString &line : sim.received())
        received << SimProcess::commandOf(line);

    QVERIFY2(run.ended, qPrintable(run.trouble()));
    QCOMPARE(run.exitCode, status);
    QCOMPARE(received.join(u' '), commands);
    QCOMPARE(withPty(run.out, sim.devicePath()), out);
    QCOMPARE(withPty(run.err, sim.devicePath()), err);
    // Nothing meant for a standard stream went to the line.
    QCOMPARE(sim.junk(), QByteArray());

    QString how = QStringLiteral("morvane-ctl %1").arg(args.join(u' '));
    if (!streams.isEmpty())
        how += QStringLiteral(", ") + streams;
    if (!stop.isEmpty())
        how += QStringLiteral(", %1 in the wait").arg(stop);
    if (!simArgs.isEmpty())
        how += QStringLiteral(", the board %1").arg(simArgs.join(u' '));
    QStringList expected{QStringLiteral("%1: exit %2").arg(how).arg(status),
                         commands.isEmpty() ? QStringLiteral("nothing reaches the board")
                                            : QStringLiteral("the board gets %1").arg(commands)};
    if (!out.isEmpty())
        expected << QStringLiteral("prints \"%1\"").arg(out.trimmed());
    if (!streams.contains(QLatin1String("stderr")))
        expected << (err.isEmpty() ? QStringLiteral("nothing on stderr")
                                   : QStringLiteral("stderr \"%1\"").arg(err.trimmed()));
    reportFault(QStringLiteral("morvane-ctl"), expected);
}

void TestCompanionsE2E::ctlLateAnswer_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<QStringList>("first");  // morvane-ctl's first run, <pty> for the board's device
    QTest::addColumn<bool>("killFirst");     // SIGKILL while it waits for the answer
    QTest::addColumn<QStringList>("second"); // empty: none
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<int>("firstStatus");    // -1: killed
    QTest::addColumn<QString>("firstOut");
    QTest::addColumn<QString>("firstErr");   // the whole of stderr, <pty> as above
    QTest::addColumn<int>("status");         // of the second run
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString noAnswer = s("morvane-ctl: Com1 (<pty>): Nessuna risposta dal BX24 o dal modulo Bluetooth\n");
    const QString dropped = s("morvane-ctl: Com1 (<pty>): scartata la risposta \"2\", arrivata in ritardo da un "
                              "comando precedente\n");
    const QString allOff = s("LED1=0 LED2=0 LED3=0 LED4=0\n");
    const QStringList on = strings({"--device", "<pty>", "2", "on"});
    const QStringList off = strings({"--device", "<pty>", "2", "off"});
    const QStringList pulse = strings({"--device", "<pty>", "pulse", "2", "5"});
    // 1.5 s: later than any wait for an answer, and within the wait of the run after it.
    // With --faulty 1 the answer to 2 off follows the late one at once.
    QTest::newRow("answer 1.5 s late, then 2 off")
        << strings({"--delay", "1500", "--faulty", "1"}) << on << false << off << 1 << QString() << noAnswer << 0
        << allOff << dropped;
    QTest::newRow("every answer 1.5 s late, then 2 off")
        << strings({"--delay", "1500"}) << on << false << off << 1 << QString() << noAnswer << 1 << QString()
        << noAnswer + dropped;
    QTest::newRow("a pulse killed while it waits, then 2 off")
        << strings({"--delay", "1500", "--faulty", "1"}) << pulse << true << off << -1 << QString() << QString() << 0
        << allOff << dropped;
    // Without the on's answer the pulse switches off at once; the late answer comes then.
    QTest::newRow("a pulse whose on is answered 1.5 s late")
        << strings({"--delay", "1500", "--faulty", "1"}) << pulse << false << QStringList() << 1 << allOff
        << noAnswer + dropped << -1 << QString() << QString();
}

// An answer that comes after its wait has ended is not taken for the next command's:
// morvane-ctl drops it, says so, and prints the board's own answer or none.
void TestCompanionsE2E::ctlLateAnswer()
{
    QFETCH(QStringList, simArgs);
    QFETCH(QStringList, first);
    QFETCH(bool, killFirst);
    QFETCH(QStringList, second);
    QFETCH(int, firstStatus);
    QFETCH(QString, firstOut);
    QFETCH(QString, firstErr);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    SettingsLayout layout;
    QVERIFY(layout.isValid());
    const QProcessEnvironment environment = layout.environment();
    ProcessRun firstRun;
    ProcessRun secondRun;
    QString device;
    // The late answer must come while the run under test waits. Placed in the second as
    // below it does; a run held up long enough by a loaded machine to miss it is tried again.
    const QString met = s("arrivata in ritardo");
    for (int attempt = 0; attempt < 3; ++attempt) {
        SimProcess sim;
        QVERIFY2(sim.start(simArgs), qPrintable(sim.errorOutput()));
        device = sim.devicePath();
        // TIOCEXCL stays on a pty that the simulator keeps open after a killed program; a
        // real device's last close would clear it. Cleared here through a descriptor of our own.
        const int own = killFirst ? ::open(QFile::encodeName(device).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
        QVERIFY(!killFirst || own >= 0);

        // The first command goes out early in a second, so the first wait ends at the next.
        const qint64 second0 = nextSecondPlus(20);
        Started firstProcess(withDevice(first, device), environment);
        QVERIFY(sim.waitForReceived(1));
        // The second run waits for the line the first holds and opens it as soon as it is
        // free, a little past the next second: its wait runs to the second after.
        std::unique_ptr<Started> secondProcess;
        if (!second.isEmpty())
            secondProcess = std::make_unique<Started>(withDevice(second, device), environment);
        if (killFirst) {
            waitUntil(second0 + 600);
            firstProcess.kill();
            ::ioctl(own, TIOCNXCL);
            ::close(own);
        }
        firstRun = firstProcess.collect();
        if (secondProcess)
            secondRun = secondProcess->collect();
        const ProcessRun &tested = secondProcess ? secondRun : firstRun;
        if (tested.err.contains(met) && (killFirst || firstRun.exitCode == firstStatus))
            break;
        qWarning("attempt %d: the late answer missed the run under test:\n%s%s", attempt + 1,
                 qPrintable(firstRun.err), qPrintable(secondRun.err));
    }

    if (!killFirst)
        QVERIFY2(firstRun.ended, qPrintable(firstRun.trouble()));
    QCOMPARE(firstRun.exitCode, firstStatus);
    QCOMPARE(firstRun.out, firstOut);
    QCOMPARE(withPty(firstRun.err, device), firstErr);
    if (!second.isEmpty()) {
        QVERIFY2(secondRun.ended, qPrintable(secondRun.trouble()));
        QCOMPARE(secondRun.exitCode, status);
        QCOMPARE(secondRun.out, out);
        QCOMPARE(withPty(secondRun.err, device), err);
    }

    const auto words = [](const QStringList &args, int code, const QString &printed, const QString &stderrText) {
        QStringList w{code < 0 ? QStringLiteral("morvane-ctl %1: killed while it waits").arg(args.mid(2).join(u' '))
                               : QStringLiteral("morvane-ctl %1: exit %2").arg(args.mid(2).join(u' ')).arg(code)};
        if (!printed.isEmpty())
            w << QStringLiteral("prints \"%1\"").arg(printed.trimmed());
        if (code >= 0)
            w << (stderrText.isEmpty() ? QStringLiteral("nothing on stderr")
                                       : QStringLiteral("stderr \"%1\"").arg(stderrText.trimmed()));
        return w;
    };
    QStringList expected = words(first, firstStatus, firstOut, firstErr);
    if (!second.isEmpty())
        expected << QStringLiteral("then") + QLatin1Char(' ') + words(second, status, out, err).join(QStringLiteral("; "));
    reportFault(QStringLiteral("morvane-ctl"), expected);
}

void TestCompanionsE2E::portWindowWithTheStore_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("setup");
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("boxes");  // start-up's boxes
    QTest::addColumn<QString>("com1");   // the port window's cell for Com1's device

    QMap<QString, std::pair<QString, QString>> rows;
    rows.insert(s("@Variant as the port number"),
                {s("box Morvane: \"Numero di porta salvato non valido: \"%1\"\"").arg(variant), s("<pty>")});
    rows.insert(s("@ByteArray as the settings string"),
                {s("box Morvane: \"Impostazioni della porta non valide \"@ByteArray(9600,n,8,1)\": la velocità deve "
                   "essere un numero intero\""),
                 s("<pty>")});
    rows.insert(s("@Variant as the port map"), {s("no box"), variant});
    // Com1 left with its default, on a machine laid out so that ttyS0 is a UART and not
    // the console (see portWindowWithTheStore).
    rows.insert(s("a settings file of 1 GB, sparse"),
                {s("box Morvane: \"%1\"").arg(tooLarge), s("/dev/ttyS0 (predefinito)")});
    // A cell of the window has room for more than a box quotes.
    rows.insert(s("a port-map path of 1 MB"), {s("no box"), s("/%1…").arg(QString(159, u'a'))});
    storeRows([&](const char *name, const QByteArray &content, const char *setup) {
        const auto [boxes, com1] = rows.value(s(name), std::pair<QString, QString>(s("no box"), s("<pty>")));
        QTest::newRow(name) << content << s(setup) << boxes << com1;
    });
}

void TestCompanionsE2E::portWindowWithTheStore()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, setup);
    QFETCH(QString, boxes);
    QFETCH(QString, com1);

    SettingsLayout layout;
    QVERIFY(layout.isValid());
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    const QString why = layout.layOut(content + portMap(setup, sim.devicePath()), setup);
    if (why.contains(s("refuses")))
        QSKIP(qPrintable(why));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const QString besideBefore = layout.beside().isEmpty() ? QString() : kindOf(layout.beside());
    const bool readable = QFileInfo(layout.file()).size() <= 1 << 20;
    QMap<QString, QString> expectedAfter = readable ? valuesIn(layout.file()) : QMap<QString, QString>();
    expectedAfter.insert(s("Ports/COM2"), sim.devicePath());

    // The window opened, then Com2 bound to the board with Assegna. A default device
    // depends on the machine: where the row shows one, the machine is laid out for it.
    const QStringList probeArgs{s("--ports"), s("--assign"), s("2"), sim.devicePath()};
    ProcessRun run;
    if (com1.startsWith(s("/dev/ttyS0"))) {
        if (const QString why = whyNoOwnMounts(); !why.isEmpty())
            QSKIP(qPrintable(why));
        FakeSysfs sysfs;
        const QString laid = layOutTty(sysfs, "tty0\n", "4\n");
        QVERIFY2(laid.isEmpty(), qPrintable(laid));
        run = runInOwnMounts({{sysfs.path(s("class/tty")), s("/sys/class/tty")}},
                             QStringLiteral(MORVANE_STARTUP_PROBE), probeArgs, layout.environment());
    } else {
        run = runProcess(QStringLiteral(MORVANE_STARTUP_PROBE), probeArgs, layout.environment());
    }

    QVERIFY2(run.ended && run.exitCode == 0, qPrintable(run.trouble()));
    QVERIFY2(run.found.value(s("startup-ms")).toInt() < 5000, qPrintable(run.out));
    QCOMPARE(layout.withTemp(run.found.value(s("boxes"))), boxes);
    QCOMPARE(withPty(run.found.value(s("ports-com1")), sim.devicePath()), com1);
    QVERIFY2(run.found.value(s("ports-longest")).toInt() < 300, qPrintable(run.out));
    QVERIFY2(run.found.value(s("peak-kb")).toInt() < 512 * 1024, qPrintable(run.out));
    QCOMPARE(run.found.value(s("assign-boxes")), s("no box"));
    QCOMPARE(valuesIn(layout.file()), expectedAfter);
    QCOMPARE(layout.beside().isEmpty() ? QString() : kindOf(layout.beside()), besideBefore);

    reportFault(QStringLiteral("Port window"),
                {boxes, QStringLiteral("Com1 shows \"%1\"").arg(com1),
                 QStringLiteral("Assegna of Com2 to the board: no box, saved")});
}

void TestCompanionsE2E::bothSavingAtOnce_data()
{
    QTest::addColumn<int>("maps");  // how many morvane-ctl map run beside the port window
    QTest::newRow("fifteen morvane-ctl map and the port window's Assegna at once") << 15;
}

// morvane-ctl map and the port window's Assegna, all at once, each a process of its own:
// every binding is kept, and nothing else of the file changes.
void TestCompanionsE2E::bothSavingAtOnce()
{
    QFETCH(int, maps);
    SettingsLayout layout;
    QVERIFY(layout.isValid());
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    const QByteArray before = slow + "CommPort=1\n";
    QVERIFY(layout.layOut(before, QString()).isEmpty());
    const QString device = sim.devicePath();

    std::vector<std::unique_ptr<QProcess>> runs;
    const auto start = [&](const QString &program, const QStringList &args) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(layout.environment());
        process->start(program, args);
        runs.push_back(std::move(process));
    };
    start(QStringLiteral(MORVANE_STARTUP_PROBE), {s("--assign"), s("1"), device});
    for (int n = 2; n <= maps + 1; ++n)
        start(QStringLiteral(MORVANE_CTL), {s("--force"), s("map"), QString::number(n), device});
    int failed = 0;
    QString trouble;
    for (const auto &process : runs) {
        if (!process->waitForFinished(30000)) {
            process->kill();
            process->waitForFinished();
        }
        if (process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0) {
            ++failed;
            trouble += QString::fromUtf8(process->readAllStandardError());
        }
    }
    const QMap<QString, QString> values = valuesIn(layout.file());
    QFile f(layout.file());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray after = f.readAll();

    QVERIFY2(failed == 0, qPrintable(trouble));
    for (int n = 1; n <= maps + 1; ++n)
        QCOMPARE(values.value(QStringLiteral("Ports/COM%1").arg(n)), device);
    QVERIFY2(after.startsWith(before), after.constData());
    QCOMPARE(values.size(), maps + 1 + 2);

    reportFault(QStringLiteral("Both at once"),
                {QStringLiteral("every program ends with no failure"),
                 QStringLiteral("all %1 bindings are saved and the rest of the file stays as it was").arg(maps + 1)});
}

// morvane-ctl where /dev/ttyS0 is the system's console, or has no port behind it. Each row
// runs in a mount namespace of its own: the simulator's pseudo-terminal over /dev/ttyS0,
// so that whatever would have gone to the console is seen, and a machine laid out by
// the row over /sys/class/tty.
void TestCompanionsE2E::ctlAtTheConsole_data()
{
    QTest::addColumn<QByteArray>("active");  // console/active
    QTest::addColumn<QByteArray>("type");    // ttyS0's type
    QTest::addColumn<QString>("bound");      // Com1's entry in the port map, if any
    QTest::addColumn<QStringList>("args");
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("out");    // lines stdout holds, each whole
    QTest::addColumn<QString>("err");        // the whole of stderr
    QTest::addColumn<QString>("reached");    // the command that reached /dev/ttyS0, or "nothing"

    const QByteArray console = "tty0 ttyS0\n";
    const QByteArray elsewhere = "tty0\n";
    const QByteArray uart = "4\n";
    const QString atConsole = s("/dev/ttyS0 è la console del sistema") + howTo(1);
    const QString noUart = s("Dietro /dev/ttyS0 non c'è una porta seriale") + howTo(1);
    const QString nothing = s("nothing");
    const QStringList on = strings({"1", "on"});
    const QStringList lit{s("LED1=1 LED2=0 LED3=0 LED4=0")};

    QTest::newRow("Com1 unbound, ttyS0 the console")
        << console << uart << QString() << on << 3 << QStringList() << s("morvane-ctl: %1\n").arg(atConsole)
        << nothing;
    QTest::newRow("Com1 unbound, no port behind ttyS0")
        << elsewhere << QByteArray("0\n") << QString() << on << 3 << QStringList()
        << s("morvane-ctl: %1\n").arg(noUart) << nothing;
    QTest::newRow("Com1 unbound, ttyS0 the console, listed")
        << console << uart << QString() << strings({"ports"}) << 0
        << QStringList{s("* Com1   nessuno  non assegnata: console del sistema"),
                       s("  Com2   nessuno  non assegnata: nessuna porta seriale"),
                       s("  Com16  nessuno  non assegnata: nessuna porta seriale"), atConsole}
        << QString() << nothing;
    // The rig's own check: where ttyS0 may be opened, the command does reach it.
    QTest::newRow("Com1 unbound, ttyS0 a UART") << elsewhere << uart << QString() << on << 0 << lit << QString()
                                                << s("L11");
    QTest::newRow("Com1 unbound, ttyS0 a UART, listed")
        << elsewhere << uart << QString() << strings({"ports"}) << 0
        << QStringList{s("* Com1   /dev/ttyS0  presente"), s("  Com2   nessuno     non assegnata: nessuna porta seriale"),
                       s("Una porta \"non assegnata\" non apre nulla: il suo nome predefinito è la console del sistema "
                         "o non ha dietro una porta seriale. La assegna a un dispositivo morvane-ctl map N "
                         "DISPOSITIVO.")}
        << QString() << nothing;
    // The user's choice stands.
    QTest::newRow("Com1 bound to ttyS0, the console")
        << console << uart << s("/dev/ttyS0") << on << 0 << lit << QString() << s("L11");
    QTest::newRow("Com1 mapped to ttyS0, the console")
        << console << uart << QString() << strings({"map", "1", "/dev/ttyS0"}) << 0
        << QStringList{s("Com1: /dev/ttyS0 (presente)")}
        << s("morvane-ctl: attenzione: /dev/ttyS0 è la console del sistema, e Com1 le manderà i comandi per la "
             "scheda\n")
        << nothing;
    QTest::newRow("Com1 unmapped, ttyS0 the console")
        << console << uart << s("/dev/ttyS0") << strings({"unmap", "1"}) << 0
        << QStringList{s("Com1: nessuno (%1)").arg(atConsole)} << QString() << nothing;
}

void TestCompanionsE2E::ctlAtTheConsole()
{
    QFETCH(QByteArray, active);
    QFETCH(QByteArray, type);
    QFETCH(QString, bound);
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QStringList, out);
    QFETCH(QString, err);
    QFETCH(QString, reached);

    if (const QString why = whyNoOwnMounts(); !why.isEmpty())
        QSKIP(qPrintable(why));
    SettingsLayout layout;
    QVERIFY(layout.isValid());
    const QByteArray map = bound.isEmpty() ? QByteArray() : "\n[Ports]\nCOM1=" + QFile::encodeName(bound) + "\n";
    QVERIFY(layout.layOut(slow + map, QString()).isEmpty());
    FakeSysfs sysfs;
    const QString laid = layOutTty(sysfs, active, type);
    QVERIFY2(laid.isEmpty(), qPrintable(laid));
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));

    const ProcessRun run = runInOwnMounts(
        {{sim.devicePath(), s("/dev/ttyS0")}, {sysfs.path(s("class/tty")), s("/sys/class/tty")}},
        QStringLiteral(MORVANE_CTL), args, layout.environment(), 20);
    // A byte on its way is in the simulator's hands long before this.
    const bool anything = sim.waitForReceived(1, reached == QLatin1String("nothing") ? 1500 : 10000);

    QVERIFY2(run.ended && run.exitCode != ownMountsRefused, qPrintable(run.trouble()));
    QCOMPARE(run.exitCode, status);
    const QStringList lines = run.out.split(u'\n');
    for (const QString &line : out)
        QVERIFY2(lines.contains(line), qPrintable(run.out));
    if (out.isEmpty())
        QCOMPARE(run.out, QString());
    QCOMPARE(run.err, err);
    QCOMPARE(anything ? SimProcess::commandOf(sim.received().value(0)) : s("nothing"), reached);
    QCOMPARE(sim.received().size(), anything ? 1 : 0);
    QVERIFY2(sim.junk().isEmpty(), sim.junk().constData());
    if (run.err != err)
        return;  // an expected failure above: no row in docs/faults.md for what does not hold yet

    QStringList expected{QStringLiteral("morvane-ctl %1: exit %2").arg(args.join(u' ')).arg(status)};
    for (const QString &line : out)
        expected << QStringLiteral("prints \"%1\"").arg(line.trimmed());
    expected << (err.isEmpty() ? QStringLiteral("nothing on stderr")
                               : QStringLiteral("stderr \"%1\"").arg(err.trimmed()));
    expected << (reached == QLatin1String("nothing") ? QStringLiteral("nothing reaches /dev/ttyS0")
                                                     : QStringLiteral("%1 reaches /dev/ttyS0").arg(reached));
    reportFault(QStringLiteral("morvane-ctl"), expected);
}

// The port window on the same machines: Com1's cells say why it opens nothing.
void TestCompanionsE2E::portWindowAtTheConsole_data()
{
    QTest::addColumn<QByteArray>("active");
    QTest::addColumn<QByteArray>("type");
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("com1");   // Com1's device cell
    QTest::addColumn<QString>("state");  // its state cell
    QTest::addColumn<QString>("tip");    // the state cell's tooltip

    QTest::newRow("Com1 unbound, ttyS0 the console")
        << QByteArray("tty0 ttyS0\n") << QByteArray("4\n") << s("nessuno") << s("non assegnata: console del sistema")
        << s("/dev/ttyS0 è la console del sistema") + howTo(1);
    QTest::newRow("Com1 unbound, no port behind ttyS0")
        << QByteArray("tty0\n") << QByteArray("0\n") << s("nessuno") << s("non assegnata: nessuna porta seriale")
        << s("Dietro /dev/ttyS0 non c'è una porta seriale") + howTo(1);
}

void TestCompanionsE2E::portWindowAtTheConsole()
{
    QFETCH(QByteArray, active);
    QFETCH(QByteArray, type);
    QFETCH(QString, com1);
    QFETCH(QString, state);
    QFETCH(QString, tip);

    if (const QString why = whyNoOwnMounts(); !why.isEmpty())
        QSKIP(qPrintable(why));
    SettingsLayout layout;
    QVERIFY(layout.isValid());
    QVERIFY(layout.layOut(slow, QString()).isEmpty());
    FakeSysfs sysfs;
    const QString laid = layOutTty(sysfs, active, type);
    QVERIFY2(laid.isEmpty(), qPrintable(laid));
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));

    const ProcessRun run = runInOwnMounts(
        {{sim.devicePath(), s("/dev/ttyS0")}, {sysfs.path(s("class/tty")), s("/sys/class/tty")}},
        QStringLiteral(MORVANE_STARTUP_PROBE), {s("--ports")}, layout.environment());

    QVERIFY2(run.ended && run.exitCode == 0, qPrintable(run.trouble()));
    QCOMPARE(run.found.value(s("ports-com1")), com1);
    QCOMPARE(run.found.value(s("ports-com1-state")), state);
    QCOMPARE(run.found.value(s("ports-com1-tip")), tip);
    QVERIFY(!sim.waitForReceived(1, 1500));
    QVERIFY2(sim.junk().isEmpty(), sim.junk().constData());

    reportFault(QStringLiteral("Port window"),
                {QStringLiteral("Com1 shows \"%1 | %2\"").arg(com1, state),
                 QStringLiteral("its tooltip \"%1\"").arg(tip), QStringLiteral("nothing reaches /dev/ttyS0")});
}

QTEST_MAIN(TestCompanionsE2E)
#include "test_companions_e2e.moc"
