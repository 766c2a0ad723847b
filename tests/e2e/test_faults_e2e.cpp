// Faults on the line and around it, through the real program against the board simulator
// on a pseudo-terminal. Every case must end with the port closed, the eight buttons
// enabled and the disconnected text; the event loop must keep running; and the next
// click must work. Each case prints one FAULT line for docs/faults.md.

#include "e2e/faultrig.h"
#include "e2e/simprocess.h"

#include "device/exchange.h"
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

QString lampChange(const QString &before, const QString &after)
{
    return before == after ? QStringLiteral("lamps kept %1").arg(before)
                           : QStringLiteral("lamps %1 -> %2").arg(before, after);
}

QString idleText(bool idle)
{
    return idle ? QStringLiteral("port closed, buttons enabled, \"STATO COM  1: Disconnesso\"")
                : QStringLiteral("NOT back to idle");
}

QString nextClickText(const ClickResult &next, const QString &lamps)
{
    return QStringLiteral("next click: %1, lamps %2").arg(describeBoxes(next.boxes), lamps);
}

QString lostText(const QStringList &lost)
{
    return lost.isEmpty() ? QStringLiteral("nothing") : lost.join(QStringLiteral("; "));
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
    void deviceRemovedBetweenClicks();
    void deviceHeldByAnotherProcess_data();
    void deviceHeldByAnotherProcess();
    void mainWindowClosed_data();
    void mainWindowClosed();
};

void TestFaultsE2E::lineFaults_data()
{
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<unsigned>("initial");     // the board's outputs before the first command
    QTest::addColumn<QString>("boxTitle");     // empty: no box
    QTest::addColumn<QString>("boxText");      // the box's text begins with this
    QTest::addColumn<QString>("lampsAfter");   // empty: the lamps keep what they showed
    QTest::addColumn<int>("atLeastMs");        // the click cannot have ended sooner
    QTest::addColumn<Then>("then");

    const QString warned = Exchange::noAnswerTitle;
    const QString noAnswer = Exchange::noAnswerText;
    // Each fault holds for the first command only, so that the click after it meets a
    // healthy board on the same line and shows whether the fault left anything behind.
    QTest::newRow("silent board") << args({"--silent", "--faulty", "1"}) << 0u << warned
                                  << noAnswer << QString() << 500 << Then::Click;
    QTest::newRow("single byte") << args({"--one-byte", "--faulty", "1"}) << 4u << QString()
                                 << QString() << s("1010") << 500 << Then::Click;
    QTest::newRow("answer after 0.4 s") << args({"--delay", "400", "--faulty", "1"}) << 0u
                                        << QString() << QString() << s("1000") << 400 << Then::Click;
    QTest::newRow("answer after 2 s")
        << args({"--delay", "2000", "--faulty", "1", "--timestamps"}) << 0u << warned << noAnswer
        << QString() << 500 << Then::LateAnswerIn;
    QTest::newRow("NUL and 0xFF bytes") << args({"--reply", "\\x00\\xff\\x00\\xff", "--faulty", "1"})
                                        << 0u << QString() << QString() << s("0000") << 0 << Then::Click;
    QTest::newRow("bytes above 127") << args({"--reply", "\\xe9\\xb5\\xfe\\x80\\r\\n", "--faulty", "1"})
                                     << 0u << QString() << QString() << s("0000") << 0 << Then::Click;
    QTest::newRow("digit before binary junk") << args({"--reply", "9\\x00\\xff\\x81", "--faulty", "1"})
                                              << 0u << QString() << QString() << s("1001") << 0
                                              << Then::Click;
    // The reply read is 0123456789AB...: a number no status value holds, so nothing is painted.
    QTest::newRow("100 KB flood") << args({"--flood", "102400", "--faulty", "1", "--timestamps"}) << 0u
                                  << QString() << QString() << QString() << 0 << Then::FloodPassed;
    QTest::newRow("hang-up during the wait") << args({"--hangup-after", "1"}) << 0u << AppInfo::title
                                             << s("La linea della porta Com1") << QString() << 0
                                             << Then::BoardBack;
}

void TestFaultsE2E::lineFaults()
{
    QFETCH(QStringList, simArgs);
    QFETCH(unsigned, initial);
    QFETCH(QString, boxTitle);
    QFETCH(QString, boxText);
    QFETCH(QString, lampsAfter);
    QFETCH(int, atLeastMs);
    QFETCH(Then, then);

    SimProcess sim;
    QVERIFY2(sim.start(simArgs + QStringList{s("--initial"), QString::number(initial)}),
             qPrintable(sim.errorOutput()));
    FaultPanel panel(sim.devicePath());
    const QString portSettings = panel.port->settings();
    panel.window->led_status(6);
    const QString lampsBefore = panel.lamps();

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

    QStringList did{describeBoxes(fault.boxes), lampChange(lampsBefore, lampsNow),
                    QStringLiteral("ended %1").arg(describeDuration(fault.ms))};
    if (fault.ms >= 300)
        did << (fault.ticks > 0 ? QStringLiteral("windows served during the wait")
                                : QStringLiteral("windows NOT served during the wait"));
    if (then == Then::FloodPassed) {
        did << (fault.mostWaiting <= 1024 ? QStringLiteral("port held no more than 1024 bytes (seen: %1)")
                                          : QStringLiteral("port held %1 bytes")).arg(fault.mostWaiting);
        // How many clicks that takes depends on the kernel's buffers, so it is left out.
        did << QStringLiteral("the rest of the flood was read as the answer to the clicks after it, "
                              "each back to idle at once");
    }
    did << idleText(idle) << nextClickText(next, lampsNext);
    QStringList lost;
    if (lampsNext != lampsOf(state))
        lost << QStringLiteral("lamps out of step with the board (%1 for %2)").arg(lampsNext, lampsOf(state));
    if (!next.boxes.isEmpty())
        lost << QStringLiteral("the next click warned");
    if (panel.port->settings() != portSettings)
        lost << QStringLiteral("port settings changed");
    reportFault(QStringLiteral("Line"), QString::fromLatin1(QTest::currentDataTag()), did.join(QStringLiteral("; ")),
                lostText(lost));

    if (boxTitle.isEmpty()) {
        QVERIFY2(fault.boxes.isEmpty(), qPrintable(describeBoxes(fault.boxes)));
    } else {
        QCOMPARE(fault.boxes.size(), 1);
        QCOMPARE(fault.boxes[0].title, boxTitle);
        QVERIFY2(fault.boxes[0].text.startsWith(boxText), qPrintable(fault.boxes[0].text));
    }
    QCOMPARE(lampsNow, lampsAfter.isEmpty() ? lampsBefore : lampsAfter);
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
}

void TestFaultsE2E::deviceRemovedBetweenClicks()
{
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
    const QString why = panel.panel2ToolTip();

    // The device comes back under its name; the board kept its outputs.
    SimProcess back;
    QVERIFY2(back.start({s("--initial"), s("1")}), qPrintable(back.errorOutput()));
    QVERIFY(QFile::link(back.devicePath(), name));
    panel.watchDevice(back.devicePath());
    const ClickResult next = panel.click(s("Command1_1"));
    const QString lampsNext = panel.lamps();

    QStringList did{QStringLiteral("could not open the port, sent nothing"), describeBoxes(gone.boxes),
                    lampChange(s("1000"), lampsGone), QStringLiteral("ended %1").arg(describeDuration(gone.ms))};
    if (!why.isEmpty())
        did << QStringLiteral("status tooltip \"%1\"").arg(why);
    did << idleText(idle) << nextClickText(next, lampsNext) + QStringLiteral(" once the board was back");
    QStringList lost;
    if (lampsNext != s("1100"))
        lost << QStringLiteral("lamps out of step with the board");
    reportFault(QStringLiteral("Port"), QStringLiteral("device removed between two clicks"),
                did.join(QStringLiteral("; ")), lostText(lost));

    QVERIFY2(gone.boxes.isEmpty(), qPrintable(describeBoxes(gone.boxes)));
    QCOMPARE(lampsGone, s("1000"));
    QVERIFY2(gone.ms < 1500, qPrintable(QString::number(gone.ms)));
    QVERIFY(idle);
    QVERIFY(responsive);
    QVERIFY(next.boxes.isEmpty());
    QCOMPARE(lampsNext, s("1100"));
    QVERIFY(panel.idle());
}

void TestFaultsE2E::deviceHeldByAnotherProcess_data()
{
    QTest::addColumn<QString>("holderMode");
    QTest::addColumn<bool>("holderDies");
    QTest::addColumn<bool>("refused");
    QTest::newRow("held by a Qt program (lock file)") << s("qt") << false << true;
    QTest::newRow("held with TIOCEXCL and no lock file") << s("excl") << false << true;
    QTest::newRow("lock file left by a program that died") << s("lock") << true << false;
}

void TestFaultsE2E::deviceHeldByAnotherProcess()
{
    QFETCH(QString, holderMode);
    QFETCH(bool, holderDies);
    QFETCH(bool, refused);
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
    const QString why = panel.panel2ToolTip();

    if (!holderDies) {
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished());
    }
    const ClickResult next = panel.click(s("Command1_1"));
    const QString expectedNext = lampsOf((refused ? 0u : 1u) | 2u);
    const QString lampsNext = panel.lamps();

    QStringList did;
    did << (delivered == 0 ? QStringLiteral("could not open the port, sent nothing")
                           : QStringLiteral("opened the port and sent the command"))
        << describeBoxes(held.boxes) << lampChange(s("0000"), lampsHeld)
        << QStringLiteral("ended %1").arg(describeDuration(held.ms));
    if (!why.isEmpty())
        did << QStringLiteral("status tooltip \"%1\"").arg(why);
    did << idleText(idle) << nextClickText(next, lampsNext) + (holderDies ? QString() : QStringLiteral(" once the holder let go"));
    QStringList lost;
    if (lampsNext != expectedNext)
        lost << QStringLiteral("lamps out of step with the board");
    reportFault(QStringLiteral("Port"), QString::fromLatin1(QTest::currentDataTag()), did.join(QStringLiteral("; ")),
                lostText(lost));

    QCOMPARE(delivered, refused ? 0 : 1);
    QVERIFY2(held.boxes.isEmpty(), qPrintable(describeBoxes(held.boxes)));
    QCOMPARE(lampsHeld, lampsOf(refused ? 0u : 1u));
    QVERIFY(idle);
    QVERIFY(responsive);
    QVERIFY2(next.boxes.isEmpty(), qPrintable(describeBoxes(next.boxes)));
    QCOMPARE(lampsNext, expectedNext);
    QVERIFY(panel.idle());
}

void TestFaultsE2E::mainWindowClosed_data()
{
    QTest::addColumn<bool>("duringWait");
    QTest::addColumn<bool>("settingsOpen");
    QTest::newRow("Exit during the wait") << true << false;
    QTest::newRow("Exit with the settings window open") << false << true;
    QTest::newRow("Exit during the wait, settings window open") << true << true;
}

void TestFaultsE2E::mainWindowClosed()
{
    QFETCH(bool, duringWait);
    QFETCH(bool, settingsOpen);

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

    QList<FakeBoxes::Box> okBoxes;
    bool formClosed = true;
    if (settingsOpen) {
        QVERIFY(form);
        const qsizetype before = panel.boxes.shown.size();
        QTest::mouseClick(form->findChild<QPushButton *>(s("cmdOK")), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        okBoxes = panel.boxes.shown.mid(before);
        formClosed = form.isNull();
    }
    const QMap<QString, QString> savedAfter = savedValues();

    // The user starts the panel again.
    panel.reopen();
    const ClickResult next = panel.click(s("Command1_1"));
    const QString expectedNext = lampsOf((duringWait ? 1u : 0u) | 2u);
    const QString lampsNext = panel.lamps();

    QStringList did;
    if (duringWait)
        did << describeBoxes(wait.boxes) << QStringLiteral("the click returned %1").arg(describeDuration(wait.ms));
    did << (windowGone ? QStringLiteral("main window and port destroyed")
                       : QStringLiteral("main window NOT destroyed"))
        << (descriptorsLeft == 0 ? QStringLiteral("device released")
                                 : QStringLiteral("device still open %1 time(s)").arg(descriptorsLeft));
    if (settingsOpen)
        did << QStringLiteral("OK in the settings window: %1, %2")
                   .arg(describeBoxes(okBoxes),
                        formClosed ? QStringLiteral("window closed") : QStringLiteral("window still open"));
    did << nextClickText(next, lampsNext) + QStringLiteral(" in a new main window");
    QStringList lost;
    if (savedAfter != savedBefore)
        lost << QStringLiteral("saved settings changed");
    if (lampsNext != expectedNext)
        lost << QStringLiteral("lamps out of step with the board");
    reportFault(QStringLiteral("Window"), QString::fromLatin1(QTest::currentDataTag()), did.join(QStringLiteral("; ")),
                lostText(lost));

    if (duringWait) {
        QVERIFY2(wait.boxes.isEmpty(), qPrintable(describeBoxes(wait.boxes)));
        QVERIFY2(wait.ms < 5000, qPrintable(QString::number(wait.ms)));
    }
    QVERIFY(windowGone);
    QCOMPARE(descriptorsLeft, 0);
    QVERIFY(responsive);
    if (settingsOpen) {
        QCOMPARE(okBoxes.size(), 1);
        QCOMPARE(okBoxes[0].text, ComSet::portGoneText());
        QVERIFY(formClosed);
    }
    QCOMPARE(savedAfter, savedBefore);
    QVERIFY2(next.boxes.isEmpty(), qPrintable(describeBoxes(next.boxes)));
    QCOMPARE(lampsNext, expectedNext);
    QVERIFY(panel.idle());
}

QTEST_MAIN(TestFaultsE2E)
#include "test_faults_e2e.moc"
