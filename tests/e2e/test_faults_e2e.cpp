// Faults on the line and around it, through the real program against the board simulator
// on a pseudo-terminal. Every case must end with the port closed, the eight buttons
// enabled and the disconnected text; the event loop must keep running; and the next
// click must work. Each row's expectation columns are also its row in docs/faults.md: a
// case that passed prints them in words (see reportFault).

#include "e2e/faultrig.h"
#include "e2e/simprocess.h"

#include "base/appinfo.h"
#include "settings/comsetform.h"

#include <QAction>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <unistd.h>

namespace {

// What must happen before the click after the fault can be expected to work.
enum class Then {
    Click,          // nothing: click again at once
    LateAnswerIn,   // wait until the late answer has reached the line
    FloodPassed,    // click until the board has sent the whole flood
    BoardBack,      // the board went away: a new one on a new pseudo-terminal
};

int answersSent(const SimProcess &sim)
{
    int count = 0;
    for (const QString &line : sim.lines())
        count += line.startsWith(QLatin1String("tx ")) ? 1 : 0;
    return count;
}

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList args(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *a : list)
        result << s(a);
    return result;
}


// The lamps before each line fault: no state of the board in these rows shows them.
const QString lampsBeforeFault = QStringLiteral("0110");

QString lampWords(const QString &before, const QString &after)
{
    return before == after ? QStringLiteral("lamps stay %1").arg(after) : QStringLiteral("lamps show %1").arg(after);
}

// What a refused or accepted open is expected to do, from the rows of the two port tables.
QStringList portWords(bool refused, const QString &lampsBefore, const QString &lampsAfter, const QString &tooltip)
{
    return {refused ? QStringLiteral("could not open the port, sent nothing")
                    : QStringLiteral("opened the port and sent the command"),
            lampWords(lampsBefore, lampsAfter),
            tooltip.isEmpty() ? QStringLiteral("no status tooltip")
                              : QStringLiteral("status tooltip begins \"%1\"").arg(tooltip)};
}

// What the row's Then adds to its expectation.
QString thenWords(Then then)
{
    switch (then) {
    case Then::Click:
        break;
    case Then::LateAnswerIn:
        return QStringLiteral("the next click comes once the late answer is on the line");
    case Then::FloodPassed:
        return QStringLiteral("the rest of the flood is read as the answer to the clicks after it, each back "
                              "to idle at once with no more than 1024 bytes held");
    case Then::BoardBack:
        return QStringLiteral("the next click goes to a new board on a new line");
    }
    return {};
}

// Everything saved under the application, for showing that a case changed none of it.
QMap<QString, QString> savedValues()
{
    QSettings settings(AppInfo::title, AppInfo::title);
    QMap<QString, QString> values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key).toString());
    return values;
}

} // namespace

Q_DECLARE_METATYPE(Then)

class TestFaultsE2E : public QObject
{
    Q_OBJECT
private slots:
    void init() { QSettings(AppInfo::title, AppInfo::title).clear(); }
    void lineFaults_data();
    void lineFaults();
    void lineLostUnderTheBox_data();
    void lineLostUnderTheBox();
    void deviceRemovedBetweenClicks_data();
    void deviceRemovedBetweenClicks();
    void deviceHeldByAnotherProcess_data();
    void deviceHeldByAnotherProcess();
    void clickWhileTheLineIsHeld_data();
    void clickWhileTheLineIsHeld();
    void mainWindowClosed_data();
    void mainWindowClosed();
};

void TestFaultsE2E::lineFaults_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<unsigned>("initial");     // the board's outputs before the first command
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("boxes");        // the fault click's boxes as describeBoxes() words them
    QTest::addColumn<QString>("lampsAfter");   // the lamps after the fault click
    QTest::addColumn<int>("atLeastMs");        // the click cannot have ended sooner
    QTest::addColumn<Then>("then");

    const QString noBox = s("no box");
    const QString noAnswer = s("box Attenzione: \"Nessuna risposta dal BX24 o dal modulo Bluetooth\"");
    const QString kept = lampsBeforeFault;
    // Each fault holds for the first command only, so that the click after it meets a
    // healthy board on the same line and shows whether the fault left anything behind.
    QTest::newRow("silent board") << args({"--silent", "--faulty", "1"}) << 0u << noAnswer << kept << 500
                                  << Then::Click;
    QTest::newRow("single byte") << args({"--one-byte", "--faulty", "1"}) << 4u << noBox << s("1010") << 500
                                 << Then::Click;
    QTest::newRow("answer after 0.4 s") << args({"--delay", "400", "--faulty", "1"}) << 0u << noBox << s("1000")
                                        << 400 << Then::Click;
    QTest::newRow("answer after 2 s") << args({"--delay", "2000", "--faulty", "1", "--timestamps"}) << 0u
                                      << noAnswer << kept << 500 << Then::LateAnswerIn;
    QTest::newRow("NUL and 0xFF bytes") << args({"--reply", "\\x00\\xff\\x00\\xff", "--faulty", "1"}) << 0u
                                        << noBox << s("0000") << 0 << Then::Click;
    QTest::newRow("bytes above 127") << args({"--reply", "\\xe9\\xb5\\xfe\\x80\\r\\n", "--faulty", "1"}) << 0u
                                     << noBox << s("0000") << 0 << Then::Click;
    QTest::newRow("digit before binary junk") << args({"--reply", "9\\x00\\xff\\x81", "--faulty", "1"}) << 0u
                                              << noBox << s("1001") << 0 << Then::Click;
    // The reply read is 0123456789AB...: a number no status value holds, so nothing is painted.
    QTest::newRow("100 KB flood") << args({"--flood", "102400", "--faulty", "1", "--timestamps"}) << 0u << noBox
                                  << kept << 0 << Then::FloodPassed;
    QTest::newRow("hang-up during the wait")
        << args({"--hangup-after", "1"}) << 0u
        << s("box Morvane: \"La linea della porta Com1 (<pty>) si è interrotta: adattatore scollegato, "
             "collegamento Bluetooth perso o l'altro capo ha chiuso la linea\"")
        << kept << 0 << Then::BoardBack;
}

void TestFaultsE2E::lineFaults()
{
    QFETCH(QStringList, simArgs);
    QFETCH(unsigned, initial);
    QFETCH(QString, boxes);
    QFETCH(QString, lampsAfter);
    QFETCH(int, atLeastMs);
    QFETCH(Then, then);

    SimProcess sim;
    QVERIFY2(sim.start(simArgs + QStringList{s("--initial"), QString::number(initial)}),
             qPrintable(sim.errorOutput()));
    FaultPanel panel(sim.devicePath());
    const QString portSettings = panel.port->settings();
    panel.window->led_status(6);
    QCOMPARE(panel.lamps(), lampsBeforeFault);

    // The flood's reply is in at once; sampled on every pass, the port shows what it holds.
    const ClickResult fault = panel.click(s("Command1_0"), then == Then::FloodPassed ? 0 : 20);
    QVERIFY(sim.waitForReceived(1));
    const QString lampsNow = panel.lamps();
    const bool idle = panel.idle();
    const bool responsive = eventLoopResponds();
    // The board switched output 1 on whether or not its answer came through.
    unsigned state = initial | 1u;

    int clicksForFlood = 0;
    std::unique_ptr<SimProcess> board;
    switch (then) {
    case Then::Click:
        break;
    case Then::LateAnswerIn:
        QVERIFY(QTest::qWaitFor([&] { return answersSent(sim) >= 1; }, 10000));
        QTest::qWait(100);  // from the simulator's write into the line's input queue
        break;
    case Then::FloodPassed:
        // The rest of the flood still comes, and each exchange reads what arrives while it
        // waits; "off" on output 4 changes nothing on the board.
        while (answersSent(sim) < 1 && clicksForFlood < 20) {
            const ClickResult more = panel.click(s("Command2_3"), 0);
            ++clicksForFlood;
            QVERIFY(panel.idle());
            QVERIFY2(more.mostWaiting <= 1024, qPrintable(QString::number(more.mostWaiting)));
            QTest::qWait(100);
        }
        QVERIFY(QTest::qWaitFor([&] { return answersSent(sim) >= 1; }, 5000));
        QTest::qWait(200);
        break;
    case Then::BoardBack:
        QVERIFY(sim.waitForExit());
        board = std::make_unique<SimProcess>();
        QVERIFY2(board->start({s("--initial"), QString::number(state)}), qPrintable(board->errorOutput()));
        panel.mapDevice(board->devicePath());
        break;
    }

    const ClickResult next = panel.click(s("Command1_1"));
    state |= 2u;
    const QString lampsNext = panel.lamps();
    const bool idleAfterNext = panel.idle();

    QCOMPARE(withPty(describeBoxes(fault.boxes), sim.devicePath()), boxes);
    QCOMPARE(lampsNow, lampsAfter);
    QVERIFY2(fault.ms >= atLeastMs, qPrintable(QString::number(fault.ms)));
    QVERIFY2(fault.ms < 5000, qPrintable(QString::number(fault.ms)));
    if (fault.ms >= 300)
        QVERIFY(fault.ticks > 0);
    QVERIFY(idle);
    QVERIFY(responsive);
    QVERIFY2(fault.mostWaiting <= 1024, qPrintable(QString::number(fault.mostWaiting)));

    QVERIFY2(next.boxes.isEmpty(), qPrintable(describeBoxes(next.boxes)));
    QCOMPARE(lampsNext, lampsOf(state));
    QVERIFY(idleAfterNext);
    QCOMPARE(panel.port->settings(), portSettings);

    QStringList expected{boxes, lampWords(lampsBeforeFault, lampsAfter)};
    if (atLeastMs > 0)
        expected << QStringLiteral("the click lasts %1 s or more").arg(atLeastMs / 1000.0);
    if (then != Then::Click)
        expected << thenWords(then);
    reportFault(QStringLiteral("Line"), expected);
}

void TestFaultsE2E::lineLostUnderTheBox_data()
{
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("boxes");       // the fault click's boxes, in order
    QTest::addColumn<QString>("lampsAfter");
    QTest::newRow("hang-up while the no-answer box is open")
        << s("box Attenzione: \"Nessuna risposta dal BX24 o dal modulo Bluetooth\"; box Morvane: \"La linea della "
             "porta Com1 (<pty>) si è interrotta: adattatore scollegato, collegamento Bluetooth perso o l'altro capo "
             "ha chiuso la linea\"")
        << lampsBeforeFault;
}

// In a process of its own (morvane-startup-probe), which plays the board and the user:
// the board never answers, and goes away once the no-answer box is up.
void TestFaultsE2E::lineLostUnderTheBox()
{
    QFETCH(QString, boxes);
    QFETCH(QString, lampsAfter);

    QTemporaryDir config;
    QVERIFY(config.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(s("XDG_CONFIG_HOME"), config.path());
    environment.insert(s("QT_QPA_PLATFORM"), s("offscreen"));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(MORVANE_STARTUP_PROBE), {s("--hangup-under-box")});
    const bool ended = probe.waitForFinished(30000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished();
    }
    const QString output = QString::fromUtf8(probe.readAllStandardOutput());
    QMap<QString, QString> found;
    for (const QString &line : output.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            found.insert(line.left(equals), line.mid(equals + 1));
    }

    QVERIFY2(ended && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0,
             qPrintable(QStringLiteral("HANG or crash:\n") + output + QString::fromUtf8(probe.readAllStandardError())));
    QVERIFY2(!found.contains(s("error")), qPrintable(output));
    QCOMPARE(found.value(s("lamps-before")), lampsBeforeFault);
    QCOMPARE(withPty(found.value(s("click-boxes")), found.value(s("device"))), boxes);
    QCOMPARE(found.value(s("lamps")), lampsAfter);
    QVERIFY2(found.value(s("click-ms")).toInt() < 5000, qPrintable(output));
    QVERIFY2(found.value(s("ticks")).toInt() > 0, qPrintable(output));
    QVERIFY2(found.value(s("most-waiting")).toInt() <= 1024, qPrintable(output));
    QCOMPARE(found.value(s("idle")), s("yes"));
    QCOMPARE(found.value(s("responsive")), s("yes"));
    QCOMPARE(found.value(s("next-boxes")), s("no box"));
    QCOMPARE(found.value(s("next-lamps")), lampsOf(3u));
    QCOMPARE(found.value(s("next-idle")), s("yes"));
    QCOMPARE(found.value(s("settings-after")), s("9600,n,8,1"));

    reportFault(QStringLiteral("Line"), {boxes, lampWords(lampsBeforeFault, lampsAfter), thenWords(Then::BoardBack)});
}

void TestFaultsE2E::deviceRemovedBetweenClicks_data()
{
    QTest::addColumn<QString>("tooltip");  // the status tooltip begins so; <temp> for the link's folder
    QTest::newRow("device removed between two clicks") << s("La porta Com1 (<temp>/rfcomm0) non esiste");
}

void TestFaultsE2E::deviceRemovedBetweenClicks()
{
    QFETCH(QString, tooltip);

    // Com1 opens a name that goes with the device and comes back with it, as a Bluetooth or
    // USB adapter's does. A bare pseudo-terminal's number would soon be taken again by
    // another test's, and the click would then open that one.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(s("rfcomm0"));
    SimProcess sim;
    QVERIFY2(sim.start({s("--exit-after"), s("1")}), qPrintable(sim.errorOutput()));
    QVERIFY(QFile::link(sim.devicePath(), name));
    FaultPanel panel(name);
    panel.click(s("Command1_0"));
    QCOMPARE(panel.lamps(), s("1000"));
    QVERIFY(sim.waitForExit());
    QVERIFY(QFile::remove(name));

    const ClickResult gone = panel.click(s("Command1_1"));
    const QString lampsGone = panel.lamps();
    const bool idle = panel.idle();
    const bool responsive = eventLoopResponds();
    const QString why = panel.panel2ToolTip().replace(dir.path(), s("<temp>"));

    // The device comes back under its name; the board kept its outputs.
    SimProcess back;
    QVERIFY2(back.start({s("--initial"), s("1")}), qPrintable(back.errorOutput()));
    QVERIFY(QFile::link(back.devicePath(), name));
    panel.watchDevice(back.devicePath());
    const ClickResult next = panel.click(s("Command1_1"));
    const QString lampsNext = panel.lamps();

    QVERIFY2(gone.boxes.isEmpty(), qPrintable(describeBoxes(gone.boxes)));
    QCOMPARE(lampsGone, s("1000"));
    QVERIFY2(gone.ms < 1500, qPrintable(QString::number(gone.ms)));
    QVERIFY2(why.startsWith(tooltip), qPrintable(why));
    QVERIFY(idle);
    QVERIFY(responsive);
    QVERIFY(next.boxes.isEmpty());
    QCOMPARE(lampsNext, s("1100"));
    QVERIFY(panel.idle());

    reportFault(QStringLiteral("Port"), portWords(true, s("1000"), lampsGone, tooltip));
}

void TestFaultsE2E::deviceHeldByAnotherProcess_data()
{
    QTest::addColumn<QString>("holderMode");
    QTest::addColumn<bool>("holderDies");
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("tooltip");  // the status tooltip begins so; <pty> for the device; empty: none

    // The lock file names the holder; an exclusive open without one cannot be traced.
    QTest::newRow("held by a Qt program (lock file)")
        << s("qt") << false << true
        << s("La porta Com1 (<pty>) è occupata da un altro programma (morvane-port-holder, processo ");
    QTest::newRow("held with TIOCEXCL and no lock file")
        << s("excl") << false << true << s("La porta Com1 (<pty>) è occupata da un altro programma");
    QTest::newRow("lock file left by a program that died") << s("lock") << true << false << QString();
}

void TestFaultsE2E::deviceHeldByAnotherProcess()
{
    QFETCH(QString, holderMode);
    QFETCH(bool, holderDies);
    QFETCH(bool, refused);
    QFETCH(QString, tooltip);
    if (holderMode == s("excl") && ::geteuid() == 0)
        QSKIP("root opens a terminal past TIOCEXCL: only the lock file keeps root out (see the lock-file row)");

    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    QProcess holder;
    holder.start(QStringLiteral(MORVANE_PORT_HOLDER), {holderMode, sim.devicePath()});
    QVERIFY(holder.waitForStarted());
    QVERIFY(QTest::qWaitFor([&] { return holder.canReadLine(); }, 10000));
    QCOMPARE(QString::fromLocal8Bit(holder.readLine()).trimmed(), s("held"));
    if (holderDies) {
        holder.kill();
        QVERIFY(holder.waitForFinished());
    }

    FaultPanel panel(sim.devicePath());
    const ClickResult held = panel.click(s("Command1_0"));
    QTest::qWait(300);  // time for a command to reach the board, had one been sent
    const qsizetype delivered = sim.received().size();
    const QString lampsHeld = panel.lamps();
    const bool idle = panel.idle();
    const bool responsive = eventLoopResponds();
    const QString why = withPty(panel.panel2ToolTip(), sim.devicePath());

    if (!holderDies) {
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
    }
    const ClickResult next = panel.click(s("Command1_1"));
    const QString expectedHeld = lampsOf(refused ? 0u : 1u);
    const QString expectedNext = lampsOf((refused ? 0u : 1u) | 2u);
    const QString lampsNext = panel.lamps();

    QCOMPARE(delivered, refused ? 0 : 1);
    QVERIFY2(held.boxes.isEmpty(), qPrintable(describeBoxes(held.boxes)));
    QCOMPARE(lampsHeld, expectedHeld);
    if (tooltip.isEmpty())
        QVERIFY2(why.isEmpty(), qPrintable(why));
    else
        QVERIFY2(why.startsWith(tooltip), qPrintable(why));
    QVERIFY(idle);
    QVERIFY(responsive);
    QVERIFY2(next.boxes.isEmpty(), qPrintable(describeBoxes(next.boxes)));
    QCOMPARE(lampsNext, expectedNext);
    QVERIFY(panel.idle());

    reportFault(QStringLiteral("Port"), portWords(refused, s("0000"), expectedHeld, tooltip));
}

void TestFaultsE2E::clickWhileTheLineIsHeld_data()
{
    QTest::addColumn<QString>("holder");       // "port holder" for holderMs, or "morvane-ctl 3 on"
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<int>("holderMs");
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("boxes");
    QTest::addColumn<QStringList>("received");  // the board's commands, in order
    QTest::addColumn<QString>("lampsAfter");
    QTest::addColumn<int>("atLeastMs");         // the click cannot have ended sooner

    QTest::newRow("a click while another program holds the line for 0.5 s")
        << s("port holder") << QStringList() << 500 << s("no box") << strings({"L11"}) << s("1000") << 500;
    // morvane-ctl holds the line from its open until the board's answer, 0.3 s after the
    // command: the click comes in that time.
    QTest::newRow("a click while morvane-ctl switches")
        << s("morvane-ctl 3 on") << args({"--delay", "300", "--faulty", "1"}) << 0 << s("no box")
        << strings({"L31", "L11"}) << s("1010") << 100;
}

// A click that finds the line held by another program waits for it, the window alive and
// the buttons locked, and sends its command once the line is free.
void TestFaultsE2E::clickWhileTheLineIsHeld()
{
    QFETCH(QString, holder);
    QFETCH(QStringList, simArgs);
    QFETCH(int, holderMs);
    QFETCH(QString, boxes);
    QFETCH(QStringList, received);
    QFETCH(QString, lampsAfter);
    QFETCH(int, atLeastMs);

    SimProcess sim;
    QVERIFY2(sim.start(simArgs), qPrintable(sim.errorOutput()));
    FaultPanel panel(sim.devicePath());
    const QString panelBefore = panel.panel2();
    QProcess other;
    if (holder == s("port holder")) {
        other.start(QStringLiteral(MORVANE_PORT_HOLDER), {s("qt"), sim.devicePath()});
        QVERIFY(other.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return other.canReadLine(); }, 10000));
        QCOMPARE(QString::fromLocal8Bit(other.readLine()).trimmed(), s("held"));
        QTimer::singleShot(holderMs, &other, [&other] { other.closeWriteChannel(); });
    } else {
        other.start(QStringLiteral(MORVANE_CTL), {s("--device"), sim.devicePath(), s("3"), s("on")});
        QVERIFY(other.waitForStarted());
        QVERIFY(sim.waitForReceived(1));
    }
    // Looked at while the click waits for the line.
    bool lockedDuring = false;
    QString panelDuring;
    QTimer::singleShot(50, panel.window, [&] {
        lockedDuring = !panel.buttonsEnabled();
        panelDuring = panel.panel2();
    });
    const ClickResult click = panel.click(s("Command1_0"));
    const QString lampsNow = panel.lamps();
    const bool idle = panel.idle();
    const bool responsive = eventLoopResponds();
    const QString tooltip = panel.panel2ToolTip();
    QVERIFY(sim.waitForReceived(int(received.size())));
    QStringList commands;
    for (const QString &line : sim.received())
        commands << SimProcess::commandOf(line);
    QVERIFY(other.state() == QProcess::NotRunning || other.waitForFinished(10000));
    const QString otherOut = QString::fromUtf8(other.readAllStandardOutput());

    QCOMPARE(describeBoxes(click.boxes), boxes);
    QCOMPARE(commands, received);
    QCOMPARE(lampsNow, lampsAfter);
    QVERIFY2(click.ms >= atLeastMs, qPrintable(QString::number(click.ms)));
    QVERIFY2(click.ms < 5000, qPrintable(QString::number(click.ms)));
    QVERIFY(click.ticks > 0);
    QVERIFY(lockedDuring);
    QCOMPARE(panelDuring, panelBefore);
    QVERIFY2(tooltip.isEmpty(), qPrintable(tooltip));
    QVERIFY(idle);
    QVERIFY(responsive);
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QCOMPARE(other.exitCode(), 0);
    if (holder != s("port holder"))
        QCOMPARE(otherOut, s("LED1=0 LED2=0 LED3=1 LED4=0\n"));

    QStringList expected{holder == s("port holder")
                             ? QStringLiteral("the click waits until the holder lets go after %1 s").arg(holderMs / 1000.0)
                             : QStringLiteral("the click waits until morvane-ctl 3 on has its answer (exit 0)"),
                         QStringLiteral("then sends %1: %2").arg(received.last(), boxes),
                         lampWords(s("0000"), lampsAfter),
                         QStringLiteral("the click lasts %1 s or more").arg(atLeastMs / 1000.0)};
    reportFault(QStringLiteral("Port"), expected);
}

void TestFaultsE2E::mainWindowClosed_data()
{
    QTest::addColumn<bool>("duringWait");
    QTest::addColumn<bool>("settingsOpen");
    // The expectation, which is also the row of docs/faults.md: the boxes that OK in the
    // settings window shows once the main window is gone, as describeBoxes() words them.
    QTest::addColumn<QString>("okBoxes");

    const QString portGone = s("box Morvane: \"La finestra principale è stata chiusa e con lei la porta seriale: "
                               "le impostazioni non sono state applicate.\"");
    QTest::newRow("Exit during the wait") << true << false << QString();
    QTest::newRow("Exit with the settings window open") << false << true << portGone;
    QTest::newRow("Exit during the wait, settings window open") << true << true << portGone;
}

void TestFaultsE2E::mainWindowClosed()
{
    QFETCH(bool, duringWait);
    QFETCH(bool, settingsOpen);
    QFETCH(QString, okBoxes);

    SimProcess sim;
    // Silent for the command that the window's closing interrupts, healthy after it.
    QVERIFY2(sim.start(duringWait ? args({"--silent", "--faulty", "1"}) : QStringList()),
             qPrintable(sim.errorOutput()));
    FaultPanel panel(sim.devicePath());
    const auto save = [&](const QString &key, const QString &value) {
        QVERIFY(panel.store.save(AppInfo::title, AppInfo::propertiesSection, key, value).ok());
    };
    save(AppInfo::settingsKey, s("9600,n,8,1"));
    save(AppInfo::commPortKey, s("1"));
    save(AppInfo::handshakingKey, s("0"));
    const QMap<QString, QString> savedBefore = savedValues();

    QPointer<ComSetForm> form;
    if (settingsOpen) {
        form = panel.setupCom();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    auto *exitAction = panel.window->findChild<QAction *>(s("Exit"));
    QVERIFY(exitAction);
    ClickResult wait;
    if (duringWait) {
        QTimer::singleShot(200, exitAction, &QAction::trigger);
        wait = panel.click(s("Command1_0"));
    } else {
        exitAction->trigger();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool windowGone = panel.window.isNull() && panel.port.isNull();
    const int descriptorsLeft = descriptorsOn(panel.device());
    const bool responsive = eventLoopResponds();

    QList<FakeBoxes::Box> okShown;
    bool formClosed = true;
    if (settingsOpen) {
        QVERIFY(form);
        const qsizetype before = panel.boxes.shown.size();
        QTest::mouseClick(form->findChild<QPushButton *>(s("cmdOK")), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        okShown = panel.boxes.shown.mid(before);
        formClosed = form.isNull();
    }
    const QMap<QString, QString> savedAfter = savedValues();

    // The user starts the panel again.
    panel.reopen();
    const ClickResult next = panel.click(s("Command1_1"));
    const QString expectedNext = lampsOf((duringWait ? 1u : 0u) | 2u);
    const QString lampsNext = panel.lamps();

    if (duringWait) {
        QVERIFY2(wait.boxes.isEmpty(), qPrintable(describeBoxes(wait.boxes)));
        QVERIFY2(wait.ms < 5000, qPrintable(QString::number(wait.ms)));
    }
    QVERIFY(windowGone);
    QCOMPARE(descriptorsLeft, 0);
    QVERIFY(responsive);
    if (settingsOpen) {
        QCOMPARE(describeBoxes(okShown), okBoxes);
        QVERIFY(formClosed);
    }
    QCOMPARE(savedAfter, savedBefore);
    QVERIFY2(next.boxes.isEmpty(), qPrintable(describeBoxes(next.boxes)));
    QCOMPARE(lampsNext, expectedNext);
    QVERIFY(panel.idle());

    QStringList expected;
    if (duringWait)
        expected << QStringLiteral("the click returns within 5 s with no box");
    if (settingsOpen)
        expected << QStringLiteral("OK in the settings window: %1, window closed").arg(okBoxes);
    reportFault(QStringLiteral("Window"), expected);
}

QTEST_MAIN(TestFaultsE2E)
#include "test_faults_e2e.moc"
