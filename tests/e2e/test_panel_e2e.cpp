// The panel end to end: the real main window, the real QSerialPort-backed port and the
// real store, against the board simulator on a pseudo-terminal.

#include "e2e/simprocess.h"

#include "app/mainwindow.h"
#include "device/systemserialport.h"
#include "store/usersettingsstore.h"
#include "support/testapp.h"

#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

// The program over the real line, with Com1 pointed at device.
struct Panel : LineApp
{
    // The mapping is made at construction, so it is in place before a test calls start().
    explicit Panel(const QString &device) { mapDevice(device); }
    void click(const QString &name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    // Comparing whole lists also fails if the number of buttons is not eight.
    bool buttonsIdle() const { return buttonsEnabled() == QList<bool>(8, true); }
};

void clearStore()
{
    // The temporary is destroyed at the end of the statement, which writes the emptied settings
    // out before a test builds its Panel.
    QSettings(QStringLiteral("Morvane"), QStringLiteral("Morvane")).clear();
}

} // namespace

class TestPanelE2E : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() before each test function, so the settings saved by one test cannot
    // reach the next.
    void init() { clearStore(); }
    void clickSendsTheCommandAndPaintsTheAnswer();
    void silentBoardWarnsAndKeepsTheLamps();
    void missingDeviceGivesNoWarning();
    void savedSettingsReachTheLine();
};

void TestPanelE2E::clickSendsTheCommandAndPaintsTheAnswer()
{
    SimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--initial"), QStringLiteral("1")}), qPrintable(sim.errorOutput()));
    Panel panel(sim.devicePath());
    panel.start();

    panel.click(QStringLiteral("Command1_2"));
    // The simulator is a separate process, so its record of the command may arrive after the click
    // has returned.
    QVERIFY(sim.waitForReceived(1));
    // The button index counts from 0 and the lamp from 1: Command1_2 gives lamp 3, and the last
    // digit 1 means on.
    QCOMPARE(SimProcess::commandOf(sim.received().at(0)), QStringLiteral("L31"));
    // The lowest bit is the leftmost character, so 5 = 1 + 4 reads "1010".
    QCOMPARE(panel.lamps(), QStringLiteral("1010"));  // 1 was on, 3 switched on: "5"
    QVERIFY(panel.boxes.shown.isEmpty());
    QVERIFY(!panel.port()->portOpen());
    QVERIFY(panel.buttonsIdle());
    QCOMPARE(panel.panel(2), QStringLiteral("STATO COM  1: Disconnesso"));

    // Each exchange opens and closes the port again.
    panel.click(QStringLiteral("Command2_0"));
    panel.click(QStringLiteral("Command1_3"));
    // The count runs from the simulator's start: the first click plus these two.
    QVERIFY(sim.waitForReceived(3));
    QCOMPARE(SimProcess::commandOf(sim.received().at(1)), QStringLiteral("L10"));
    QCOMPARE(SimProcess::commandOf(sim.received().at(2)), QStringLiteral("L41"));
    QVERIFY(!panel.port()->portOpen());
    // L10 takes 1 from 5 and leaves 4; L41 adds 8, and 12 reads "0011".
    QCOMPARE(panel.lamps(), QStringLiteral("0011"));
    QTest::qWait(200);  // junk after the last command is logged after its rx line
    QVERIFY(sim.junk().isEmpty());  // exactly the three bytes, nothing added
}

void TestPanelE2E::silentBoardWarnsAndKeepsTheLamps()
{
    SimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--silent")}), qPrintable(sim.errorOutput()));
    Panel panel(sim.devicePath());
    panel.start();
    // 6 = 2 + 4 lights the middle lamps, a pattern that would show if the unanswered click cleared
    // or repainted them.
    panel.window()->led_status(6);

    panel.click(QStringLiteral("Command1_0"));
    // QCOMPARE leaves the test on a mismatch, so shown[0] is read only when it exists.
    QCOMPARE(panel.boxes.shown.size(), 1);
    QCOMPARE(panel.boxes.shown[0].title, QStringLiteral("Attenzione"));
    QCOMPARE(panel.boxes.shown[0].text, QStringLiteral("Nessuna risposta dal BX24 o dal modulo Bluetooth"));
    QCOMPARE(panel.lamps(), QStringLiteral("0110"));
    QVERIFY(!panel.port()->portOpen());
    QVERIFY(panel.buttonsIdle());
}

void TestPanelE2E::missingDeviceGivesNoWarning()
{
    // A port that cannot be opened is told apart from a silent board: no box appears.
    Panel panel(QStringLiteral("/dev/morvane-missing-device"));
    panel.start();
    panel.click(QStringLiteral("Command1_0"));
    QVERIFY(panel.boxes.shown.isEmpty());
    QVERIFY(!panel.port()->portOpen());
    QVERIFY(panel.buttonsIdle());
    QCOMPARE(panel.panel(2), QStringLiteral("STATO COM  1: Disconnesso"));
}

void TestPanelE2E::savedSettingsReachTheLine()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    Panel panel(sim.devicePath());
    // Both values are saved before start(), so the program finds them as it comes up.
    QVERIFY(panel.store.save(QStringLiteral("Morvane"), QStringLiteral("Properties"), QStringLiteral("Settings"),
                             QStringLiteral("19200,n,8,2")).ok());
    QVERIFY(panel.store.save(QStringLiteral("Morvane"), QStringLiteral("Properties"), QStringLiteral("CommPort"),
                             QStringLiteral("1")).ok());
    panel.start();
    QVERIFY(panel.boxes.shown.isEmpty());
    panel.click(QStringLiteral("Command1_1"));
    QVERIFY(sim.waitForReceived(1));
    // These settings come from the simulator's record of the command, not from the port object.
    const auto line = SimProcess::lineSettingsOf(sim.received().at(0));
    QCOMPARE(line.value(QStringLiteral("speed")), QStringLiteral("19200"));
    QCOMPARE(line.value(QStringLiteral("stop")), QStringLiteral("2"));
    QCOMPARE(panel.lamps(), QStringLiteral("0100"));
}

// The Q_OBJECT class is declared in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestPanelE2E)
#include "test_panel_e2e.moc"
