// morvane-ctl and the "Porte seriali" window through the faults the panel meets in its
// settings file and on its line: odd things at the lock and fallback paths, QSettings'
// forms of values that are not texts, a file of 1 GB, a port map of 1 MB, a line that
// hangs up during a pulse, and both saving at once. Each program runs in a process of its
// own and is killed if it does not end in time. Each row's expectation columns are also its
// row in docs/faults.md: a case that passed prints them in words (see reportFault).

#include "e2e/faultrig.h"
#include "e2e/simprocess.h"

#include "base/appinfo.h"
#include "settings/inidocument.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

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
    void ctlLateAnswer_data();
    void ctlLateAnswer();
    void portWindowWithTheStore_data();
    void portWindowWithTheStore();
    void bothSavingAtOnce_data();
    void bothSavingAtOnce();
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
                {on, 3, QString(), s("morvane-ctl: La porta Com1 non esiste: %1 non trovato\n").arg(variant)});
    rows.insert(s("a settings file of 1 GB, sparse"),
                {strings({"--device", "<pty>", "1", "on"}), 0, lit, s("morvane-ctl: %1\n").arg(tooLarge)});
    rows.insert(s("a port-map path of 1 MB"),
                {on, 3, QString(),
                 s("morvane-ctl: La porta Com1 non esiste: /%1… non trovato\n").arg(QString(39, u'a'))});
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
    const ProcessRun map = runProcess(ctl, {s("map"), s("2"), sim.devicePath()}, layout.environment(), 20);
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
    QTest::addColumn<QString>("err");  // the whole of stderr, <pty> for the line's device

    const QString lost = s("morvane-ctl: La linea della porta Com1 (<pty>) si è interrotta: adattatore scollegato, "
                           "collegamento Bluetooth perso o l'altro capo ha chiuso la linea\n");
    const QString gone = s("morvane-ctl: La porta Com1 non esiste: <link> non trovato\n");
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

    // The window opened, then Com2 bound to the board with Assegna.
    const ProcessRun run = runProcess(QStringLiteral(MORVANE_STARTUP_PROBE),
                                      {s("--ports"), s("--assign"), s("2"), sim.devicePath()}, layout.environment());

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
        start(QStringLiteral(MORVANE_CTL), {s("map"), QString::number(n), device});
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

QTEST_MAIN(TestCompanionsE2E)
#include "test_companions_e2e.moc"
