// The "Porte seriali" window as the user sees and drives it, over a fake device list and
// a fake store, opened from the main window's menu.
#include "settings/portsform.h"

#include "app/mainwindow.h"
#include "base/appinfo.h"
#include "settings/comsetform.h"
#include "support/testapp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using PortSurvey::State;

namespace {

// A device "Assegna" takes, as typed by the user and as saved, another one, and the
// default devices of Com1, Com2 and Com4.
#ifdef Q_OS_WIN
const QString typedDevice = QStringLiteral(" com7 ");
// The expected result of typing " com7 " on Windows: the blanks go and the letters become
// capitals. Keep the two constants in step, since assignBindsTheChosenPort types the one and looks
// for the other in the store.
const QString boundDevice = QStringLiteral("COM7");
const QString otherDevice = QStringLiteral("COM8");
const QString com1Default = QStringLiteral("COM1");
const QString com2Default = QStringLiteral("COM2");
const QString com4Default = QStringLiteral("COM4");
#else
// Blanks on both sides and a doubled slash, so that one typing covers both kinds of cleaning: "
// /dev//rfcomm0 " has to be saved as "/dev/rfcomm0".
const QString typedDevice = QStringLiteral("  /dev//rfcomm0 ");
const QString boundDevice = QStringLiteral("/dev/rfcomm0");
const QString otherDevice = QStringLiteral("/dev/ttyACM0");
// The serial names count from 0 and the Com numbers from 1, so Com1 stands for ttyS0, Com2 for
// ttyS1 and Com4 for ttyS3.
const QString com1Default = QStringLiteral("/dev/ttyS0");
const QString com2Default = QStringLiteral("/dev/ttyS1");
const QString com4Default = QStringLiteral("/dev/ttyS3");
#endif

// The program with fakes, its port window open.
struct Rig : FakeApp
{
    // Starts the program unless the test has done so already. A test can therefore fill the store,
    // the lister or the port before its first call, and can call this again later to choose the
    // menu item a second time. A window that is missing or not exposed gives a warning and does
    // not end the test: the result may be null, and tests that go on to use the pointer should
    // check it first.
    PortsForm *open()
    {
        if (!app())
            start();
        choose(QStringLiteral("porte_seriali"));
        PortsForm *form = app()->portsWindow();
        // The null check has to come first, as the wait needs a window to look at.
        if (!form || !QTest::qWaitForWindowExposed(form))
            qWarning("port window not shown");
        return form;
    }
    QTableWidget *ports() const { return find<QTableWidget>(QStringLiteral("tblPorts")); }
    QTableWidget *devices() const { return find<QTableWidget>(QStringLiteral("tblDevices")); }
    // The settings window has a control of this name too. The tests here open one of the two
    // windows, not both, so the name finds the right one; a test that opens both would have to
    // look inside the form it means.
    QComboBox *portChoice() const { return find<QComboBox>(QStringLiteral("cboPort")); }
    QComboBox *deviceChoice() const { return find<QComboBox>(QStringLiteral("cboDevice")); }
    QString cell(const QTableWidget *t, int row, int column) const
    {
        const QTableWidgetItem *item = t->item(row, column);
        return item ? item->text() : QStringLiteral("<none>");
    }
    // The row of a table, its cells joined by " | ".
    QString row(const QTableWidget *t, int r) const
    {
        // Blank cells keep their place: a device without maker and serial number reads
        // "/dev/ttyUSB0 | CP2102 |  |  | presente", with two blanks between the bars. Expected
        // rows must be written the same way.
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << cell(t, r, c);
        return cells.join(QStringLiteral(" | "));
    }
    // Binds as the user does, through the two choices and then the button or Enter. The port is
    // the Com number, from 1 to 16, while the list counts from 0: port 7 picks index 6. The device
    // goes in as typed text, so it need not be among the devices offered.
    void bindInWindow(int port, const QString &device, bool byEnter = false)
    {
        portChoice()->setCurrentIndex(port - 1);
        deviceChoice()->setEditText(device);
        if (byEnter) {
            // The key goes to the line edit inside the choice, where a typed name is edited, with
            // the focus put on the choice first as it would be for a user who has just typed
            // there.
            deviceChoice()->setFocus();
            QTest::keyClick(deviceChoice()->lineEdit(), Qt::Key_Return);
        } else {
            QTest::mouseClick(button(QStringLiteral("cmdAssign")), Qt::LeftButton);
        }
    }
    QString bound(int port) const
    {
        return store.values.value(FakeStore::path(AppInfo::title, AppInfo::portsSection,
                                                  QStringLiteral("COM%1").arg(port)),
                                  QStringLiteral("<none>"));
    }
    QStringList boxTexts() const
    {
        // One "title: text" line for each message box, in the order kept by the fake. Comparing
        // the whole list also catches a box too many, and printing it in a failed check shows what
        // the program complained of.
        QStringList texts;
        for (const auto &b : boxes.shown)
            texts << b.title + QStringLiteral(": ") + b.text;
        return texts;
    }
};

} // namespace

// Drives the port window through its real controls and checks three places: what the window shows,
// what the fake store was told to save, and what the fake port was told to do. Qt Test runs the
// private slots in the order they are declared, and a slot ending in _data fills the table of rows
// for the test it is named after. Every test builds its own Rig, so no binding, device or open
// window passes from one test to the next.
class TestPortsForm : public QObject
{
    Q_OBJECT
private slots:
    void menuItemFollowsSetupCom();
    void showsEachPortsDeviceAndState_data();
    void showsEachPortsDeviceAndState();
    void showsWhyAPortOpensNothing_data();
    void showsWhyAPortOpensNothing();
    void listsTheDevicesFound();
    void assignBindsTheChosenPort();
    void assignByEnter();
    void offerAfterAssign_data();
    void offerAfterAssign();
    void offerLeavesWithTheMainWindow();
    void assignRefusesWhatCannotBeBound_data();
    void assignRefusesWhatCannotBeBound();
    void removeGoesBackToTheDefault();
    void failedSaveSaysSo();
    void failedRemoveSaysSo();
    void atMostOneWindow();
    void refreshesWhileOpen();
    void readsNothingWhileNothingChanges();
    void pickingARowFillsTheChoice();
    void keyboard();
    void settingsWindowTooltipsTellTheState();
    void settingsWindowTooltipsFollowTheWatch();
    void refreshKeepsThePickedDevice_data();
    void refreshKeepsThePickedDevice();
    void refreshKeepsTheTypedDevice();
    void refreshKeepsThePickedPort();
    void focusStaysAfterAssignAndRemove_data();
    void focusStaysAfterAssignAndRemove();
    void enterAssignsTheDeviceShown();
};

// Checks the menu by its whole list of items, so an item added, renamed or moved in "Opzioni"
// fails here, and then the window's title, its independence of other windows and the hints of its
// device field.
void TestPortsForm::menuItemFollowsSetupCom()
{
    Rig rig;
    rig.start();
    QMenu *options = rig.window()->findChild<QMenu *>(QStringLiteral("Opzioni"));
    QVERIFY(options);
    QStringList items;
    for (const QAction *a : options->actions())
        items << a->text();
    QCOMPARE(items, strings({"Setup COM", "Porte seriali"}));
    PortsForm *form = rig.open();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Porte seriali"));
    // Not modal and without a parent: the main window stays usable beside it, and closing the main
    // window does not destroy this one with it, as a parent widget would.
    QVERIFY(!form->isModal());
    QVERIFY(!form->parentWidget());  // no owner, like the other two
    // The empty device field shows a name of this platform's form, and its completion
    // tells names apart by case where the platform's device names do.
#ifdef Q_OS_WIN
    QCOMPARE(rig.deviceChoice()->lineEdit()->placeholderText(), QStringLiteral("COM3"));
    QCOMPARE(rig.deviceChoice()->completer()->caseSensitivity(), Qt::CaseInsensitive);
#else
    QCOMPARE(rig.deviceChoice()->lineEdit()->placeholderText(), QStringLiteral("/dev/rfcomm0"));
    QCOMPARE(rig.deviceChoice()->completer()->caseSensitivity(), Qt::CaseSensitive);
#endif
}

// Each row gives a Com number and the full text of its line in the table. "(predefinito)" marks a
// device that comes from the port's default name and not from a binding, so the two sources of a
// path cannot be mixed up unnoticed.
void TestPortsForm::showsEachPortsDeviceAndState_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("row");
    QTest::newRow("default name, present") << 1 << QStringLiteral("Com1 | %1 (predefinito) | presente").arg(com1Default);
    QTest::newRow("bound, not accessible")
        << 2 << QStringLiteral("Com2 | /dev/rfcomm0 | presente, non accessibile: gruppo dialout");
    QTest::newRow("bound, busy") << 3 << QStringLiteral("Com3 | /dev/ttyUSB0 | occupato da minicom, processo 4242");
    QTest::newRow("default name, missing") << 4 << QStringLiteral("Com4 | %1 (predefinito) | non trovato").arg(com4Default);
    QTest::newRow("bound, missing") << 5 << QStringLiteral("Com5 | /dev/serial/by-id/usb-gone | non trovato");
    // The sixteenth port is the table's last line, index 15; a table or loop one short would lose
    // it.
    QTest::newRow("last") << 16 << QStringLiteral("Com16 | /dev/rfcomm9 | presente");
}

// The rig is the same for every data row and holds all the states at once, so each state is
// checked with the others around it. The lister decides the state and the store decides the path.
void TestPortsForm::showsEachPortsDeviceAndState()
{
    QFETCH(int, port);
    QFETCH(QString, row);
    Rig rig;
    // Com1's default is put in the lister and Com4's is not; that alone makes the first "presente"
    // and the other "non trovato". The binding of COM5 is missing for the same reason: its path is
    // in the store but never in the lister.
    rig.lister.put(com1Default);
    rig.lister.put(QStringLiteral("/dev/rfcomm0"), State::NotAccessible, QStringLiteral("dialout"));
    rig.lister.put(QStringLiteral("/dev/ttyUSB0"), State::Busy, QString(), 4242, QStringLiteral("minicom"));
    rig.lister.put(QStringLiteral("/dev/rfcomm9"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM2"), QStringLiteral("/dev/rfcomm0"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM5"), QStringLiteral("/dev/serial/by-id/usb-gone"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM16"), QStringLiteral("/dev/rfcomm9"));
    rig.open();
    QCOMPARE(rig.ports()->rowCount(), 16);
    // Com numbers start at 1 and table rows at 0, so Com16 is read from row 15.
    QCOMPARE(rig.row(rig.ports(), port - 1), row);
}

// A port whose default name is the console or has no UART behind it shows "nessuno", the
// reason in a few words, and the whole reason in both cells' tooltips; once bound, the
// binding stands whatever the name is.
void TestPortsForm::showsWhyAPortOpensNothing_data()
{
    QTest::addColumn<QByteArray>("active");  // console/active
    QTest::addColumn<QByteArray>("type");    // ttyS3's type, empty for no such file
    QTest::addColumn<QString>("bound");      // Com4's binding, if any
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("deviceTip");
    QTest::addColumn<QString>("stateTip");

    // The common tail of both reasons. When a port opens nothing, its device cell and its state
    // cell carry the same full sentence, so the rows below pass one string for both tooltips.
    const QString howTo = QStringLiteral(": la porta Com4 non apre nulla finché non è assegnata a un dispositivo "
                                         "(morvane-ctl map 4 DISPOSITIVO, o la finestra \"Porte seriali\" del "
                                         "pannello)");
    const QString console = QStringLiteral("/dev/ttyS3 è la console del sistema") + howTo;
    const QString noUart = QStringLiteral("Dietro /dev/ttyS3 non c'è una porta seriale") + howTo;
    QTest::newRow("the console") << QByteArray("tty0 ttyS3\n") << QByteArray("4\n") << QString()
                                 << QStringLiteral("Com4 | nessuno | non assegnata: console del sistema") << console
                                 << console;
    QTest::newRow("type 0") << QByteArray("tty0\n") << QByteArray("0\n") << QString()
                            << QStringLiteral("Com4 | nessuno | non assegnata: nessuna porta seriale") << noUart
                            << noUart;
    // No type file at all has to read exactly like type 0: the same row and the same tooltip.
    QTest::newRow("no type") << QByteArray("tty0\n") << QByteArray() << QString()
                             << QStringLiteral("Com4 | nessuno | non assegnata: nessuna porta seriale") << noUart
                             << noUart;
    // The machine is the same as in the console row above, and only the binding differs. The port
    // then shows ttyS3 as an ordinary device, and the two tooltips part: one says that the map of
    // ports assigned it, the other gives just the state.
    QTest::newRow("the console, bound to it")
        << QByteArray("tty0 ttyS3\n") << QByteArray("4\n") << QStringLiteral("/dev/ttyS3")
        << QStringLiteral("Com4 | /dev/ttyS3 | presente")
        << QStringLiteral("/dev/ttyS3, assegnato nella mappa delle porte") << QStringLiteral("presente");
}

void TestPortsForm::showsWhyAPortOpensNothing()
{
#ifdef Q_OS_WIN
    QSKIP("Windows opens COMn whatever the machine");
#endif
    QFETCH(QByteArray, active);
    QFETCH(QByteArray, type);
    QFETCH(QString, bound);
    QFETCH(QString, row);
    QFETCH(QString, deviceTip);
    QFETCH(QString, stateTip);
    Rig rig;
    // The device itself is there in each row, so "nessuno" can come only from the console list or
    // the type under the fake sysfs, and not from a device that was not found.
    rig.lister.put(QStringLiteral("/dev/ttyS3"));
    QVERIFY(rig.lister.sysfs().console(active));
    // An empty type in the data means no file. The removal is verified, so the test also fails if
    // the fake sysfs had no such file to begin with and the row would prove nothing.
    if (type.isEmpty())
        QVERIFY(QFile::remove(rig.lister.sysfs().path(QStringLiteral("class/tty/ttyS3/type"))));
    else
        QVERIFY(rig.lister.sysfs().uart(3, type));
    if (!bound.isEmpty())
        rig.store.put(AppInfo::portsSection, QStringLiteral("COM4"), bound);
    rig.open();
    // Row 3 is Com4. Column 1 holds the device and column 2 the state, each with a tooltip of its
    // own.
    QCOMPARE(rig.row(rig.ports(), 3), row);
    QCOMPARE(rig.ports()->item(3, 1)->toolTip(), deviceTip);
    QCOMPARE(rig.ports()->item(3, 2)->toolTip(), stateTip);
    // The ports around it open their defaults as before.
    QCOMPARE(rig.row(rig.ports(), 2), QStringLiteral("Com3 | /dev/ttyS2 (predefinito) | non trovato"));
}

// Checks the device table against a list with a stable name, its plain twin and a device that may
// not be opened. The table must keep the order of the list found, show the link's target after an
// arrow, and leave blank what a device does not tell.
void TestPortsForm::listsTheDevicesFound()
{
    Rig rig;
    rig.lister.add(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                   QStringLiteral("A50285BI"));
    // Built by hand because this entry needs a target, which the add calls here do not give. It is
    // prepended after ttyUSB0 was added, so it comes out as row 0, and its state is put
    // separately, as changing the found list directly says nothing about whether the path is
    // there.
    PortSurvey::FoundDevice stable;
    stable.path = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0");
    stable.target = QStringLiteral("/dev/ttyUSB0");
    stable.description = QStringLiteral("FT232R USB UART");
    rig.lister.found.prepend(stable);
    rig.lister.put(stable.path);
    rig.lister.add(QStringLiteral("/dev/rfcomm0"), QStringLiteral("Collegamento Bluetooth (rfcomm)"));
    // Gives the device just added its own state. Without this line it would read "presente", as
    // ttyUSB0 does after a plain add.
    rig.lister.put(QStringLiteral("/dev/rfcomm0"), State::NotAccessible, QStringLiteral("dialout"));
    rig.open();

    const QTableWidget *t = rig.devices();
    QCOMPARE(t->rowCount(), 3);
    QCOMPARE(rig.row(t, 0), QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0 → /dev/ttyUSB0 | "
                                           "FT232R USB UART |  |  | presente"));
    QCOMPARE(rig.row(t, 1), QStringLiteral("/dev/ttyUSB0 | FT232R USB UART | FTDI | A50285BI | presente"));
    QCOMPARE(rig.row(t, 2), QStringLiteral("/dev/rfcomm0 | Collegamento Bluetooth (rfcomm) |  |  | "
                                           "presente, non accessibile: gruppo dialout"));
    // The device list offers them, stable name first.
    QStringList offered;
    // The choice offers the bare path, without the arrow and target shown in the table, because
    // the text of an item is what gets bound.
    for (int i = 0; i < rig.deviceChoice()->count(); ++i)
        offered << rig.deviceChoice()->itemText(i);
    QCOMPARE(offered, QStringList({stable.path, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/rfcomm0")}));
}

void TestPortsForm::assignBindsTheChosenPort()
{
    Rig rig;
    rig.lister.put(boundDevice);
    // An unrelated setting that has to survive. With it the store ends with two values, this one
    // and the new COM2, and the size check at the end would notice a key added or lost.
    rig.store.put(AppInfo::propertiesSection, QStringLiteral("CommPort"), QStringLiteral("2"));
    rig.open();
    // Emptied after the window is open, so that the list compared below holds what "Assegna" saved
    // and nothing from before.
    rig.store.saves.clear();
    rig.bindInWindow(2, typedDevice);
    QVERIFY2(rig.boxes.shown.isEmpty(), qPrintable(rig.boxTexts().join(u'\n')));
    // One key written, in the cleaned form, and nothing else.
    QCOMPARE(rig.store.saves, QStringList{QStringLiteral("COM2=") + boundDevice});
    QCOMPARE(rig.bound(2), boundDevice);
    QCOMPARE(rig.row(rig.ports(), 1), QStringLiteral("Com2 | %1 | presente").arg(boundDevice));
    QCOMPARE(rig.store.values.size(), 2);
}

// The same binding through Enter instead of the button. Port 7 is picked and a plain device name
// is typed, so the path differs from the test above only in how the command is given.
void TestPortsForm::assignByEnter()
{
    Rig rig;
    rig.lister.put(otherDevice);
    rig.open();
    rig.bindInWindow(7, otherDevice, true);
    QCOMPARE(rig.bound(7), otherDevice);
    QVERIFY(rig.app()->portsWindow());  // Enter binds; it does not close the window
}

// After "Assegna", the window offers to make that Com the panel's port. Taken, it is what
// "Setup COM" with that Com picked and OK would do: the port renumbered, the settings and
// mode the window would show written back, all three saved. Left, nothing changes.
void TestPortsForm::offerAfterAssign_data()
{
    // A row has two halves: the panel's port as it stands and the answer given, then what must
    // follow, which is the text left in the offer, the writes to the port, the settings saved and
    // the boxes shown. An empty offer text means that the line is hidden and the hint is back.
    QTest::addColumn<int>("panelPort");    // the main window's port at first
    QTest::addColumn<QString>("settings"); // and its settings
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("refused");  // a write the port refuses, "" for none
    QTest::addColumn<QString>("answer");   // "take", "leave", "" (nothing to answer)
    // The expectation:
    QTest::addColumn<QString>("offer");    // the offer's text after the answer, "" when hidden
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("saved");  // Properties, as "key=value"
    QTest::addColumn<QStringList>("boxes");

    const QString question = QStringLiteral(
        "Usare Com3 come porta del pannello? È come sceglierla in \"Setup COM\" e premere OK.");
    // The port gets the parity as a capital, "9600,N,8,1", while the settings keep the small
    // letter, "9600,n,8,1"; the two columns differ on purpose. The writes are in the order they
    // reach the port, the saved values in the fixed order in which the test reads them.
    QTest::newRow("taken") << 1 << QStringLiteral("9600,n,8,1") << 0 << QString() << QStringLiteral("take")
                           << QStringLiteral("Com3 è ora la porta del pannello.")
                           << strings({"CommPort=3", "Settings=9600,N,8,1", "Handshaking=0"})
                           << strings({"Settings=9600,n,8,1", "CommPort=3", "Handshaking=0"}) << QStringList();
    QTest::newRow("taken, the port's own settings and mode kept")
        << 5 << QStringLiteral("19200,e,7,1.5") << 3 << QString() << QStringLiteral("take")
        << QStringLiteral("Com3 è ora la porta del pannello.")
        << strings({"CommPort=3", "Settings=19200,E,7,1.5", "Handshaking=3"})
        << strings({"Settings=19200,e,7,1.5", "CommPort=3", "Handshaking=3"}) << QStringList();
    // The settings window would show no speed it does not list, and the first option for
    // a mode it has none for; its OK would apply that, and so does the offer.
    QTest::newRow("taken, what the settings window cannot show")
        << 1 << QStringLiteral("12345,n,8,1") << 7 << QString() << QStringLiteral("take") << QString()
        << strings({"CommPort=3", "Settings=,N,8,1"}) << QStringList() << strings({"Morvane: <refusal>"});
    // The same mode 7 as the row above, now with a speed the settings window does list. The
    // settings are accepted, so the work goes on to the mode, which becomes 0, the first option,
    // both at the port and in the settings.
    QTest::newRow("taken, a mode the settings window cannot show")
        << 1 << QStringLiteral("9600,n,8,2") << 7 << QString() << QStringLiteral("take")
        << QStringLiteral("Com3 è ora la porta del pannello.")
        << strings({"CommPort=3", "Settings=9600,N,8,2", "Handshaking=0"})
        << strings({"Settings=9600,n,8,2", "CommPort=3", "Handshaking=0"}) << QStringList();
    // A refused number must leave things as they were: the write of 3 fails, 1 is written back,
    // the settings string and the mode are not touched, nothing is saved, and the port's own words
    // appear in a box.
    QTest::newRow("taken, the port refuses the number")
        << 1 << QStringLiteral("9600,n,8,1") << 0 << QStringLiteral("CommPort=3") << QStringLiteral("take")
        << QString() << strings({"CommPort=3", "CommPort=1"}) << QStringList()
        << strings({"Morvane: Com3 rifiutata"});
    QTest::newRow("left") << 1 << QStringLiteral("9600,n,8,1") << 0 << QString() << QStringLiteral("leave") << QString()
                          << QStringList() << QStringList() << QStringList();
    QTest::newRow("not answered") << 1 << QStringLiteral("9600,n,8,1") << 0 << QString() << QString() << question
                                  << QStringList() << QStringList() << QStringList();
    // There is nothing to ask here: the line states that Com3 is already the panel's port, both
    // buttons are hidden, and neither the port nor the settings are written.
    QTest::newRow("already the panel's port") << 3 << QStringLiteral("9600,n,8,1") << 0 << QString() << QString()
                                              << QStringLiteral("Com3 è già la porta del pannello.") << QStringList()
                                              << QStringList() << QStringList();
}

// Binds Com3 with the panel on the port the row names, answers the offer, and compares port,
// settings, boxes and window. The binding is checked before and after the answer, since it must
// not depend on it.
void TestPortsForm::offerAfterAssign()
{
    QFETCH(int, panelPort);
    QFETCH(QString, settings);
    QFETCH(int, mode);
    QFETCH(QString, refused);
    QFETCH(QString, answer);
    QFETCH(QString, offer);
    QFETCH(QStringList, writes);
    QFETCH(QStringList, saved);
    QFETCH(QStringList, boxes);

    Rig rig;
    rig.lister.put(boundDevice);
    rig.start();
    // Set directly on the fake, so these values do not count as writes; the check further down
    // that nothing was written before the answer relies on it. The program is started here, and
    // not by open(), because the port must have them before the window opens.
    rig.port()->number = qint16(panelPort);
    rig.port()->settingsText = settings;
    rig.port()->mode = mode;
    if (!refused.isEmpty())
        rig.port()->failWrite(refused, QStringLiteral("Com3 rifiutata"));
    PortsForm *form = rig.open();
    QWidget *line = form->findChild<QWidget *>(QStringLiteral("offer"));
    QVERIFY(line);
    QVERIFY(!line->isVisible());
    QVERIFY(rig.find<QLabel>(QStringLiteral("lblHint"))->isVisible());

    rig.bindInWindow(3, boundDevice);
    QCOMPARE(rig.bound(3), boundDevice);
    // The hint and the offer take turns: one is hidden whenever the other shows. That is checked
    // at the opening, after the binding and after the answer.
    QVERIFY(line->isVisible());
    QVERIFY(!rig.find<QLabel>(QStringLiteral("lblHint"))->isVisible());
    // Every row binds Com3, so there is a question unless the panel is on port 3 already. Both
    // buttons follow this one condition.
    const bool asked = panelPort != 3;
    QCOMPARE(rig.button(QStringLiteral("cmdUsePort"))->isVisible(), asked);
    QCOMPARE(rig.button(QStringLiteral("cmdKeepPort"))->isVisible(), asked);
    // Nothing reaches the port or the settings before the answer.
    QCOMPARE(rig.port()->writes, QStringList());
    if (answer == QStringLiteral("take"))
        QTest::mouseClick(rig.button(QStringLiteral("cmdUsePort")), Qt::LeftButton);
    else if (answer == QStringLiteral("leave"))
        QTest::mouseClick(rig.button(QStringLiteral("cmdKeepPort")), Qt::LeftButton);

    QCOMPARE(line->isVisible(), !offer.isEmpty());
    if (!offer.isEmpty())
        QCOMPARE(rig.find<QLabel>(QStringLiteral("lblOffer"))->text(), offer);
    QCOMPARE(rig.find<QLabel>(QStringLiteral("lblHint"))->isVisible(), offer.isEmpty());
    QCOMPARE(rig.port()->writes, writes);
    QStringList properties;
    // Read in this fixed order, leaving out keys that are not there or are empty. The saved column
    // of the data must list its values in the same order: Settings, CommPort, Handshaking.
    for (const char *key : {"Settings", "CommPort", "Handshaking"}) {
        const QString value = rig.store.value(AppInfo::propertiesSection, QLatin1String(key));
        if (!value.isEmpty())
            properties << QLatin1String(key) + u'=' + value;
    }
    QCOMPARE(properties, saved);
    // "<refusal>" is a marker of the data and not a text of the program. For that row the box
    // needs just the right title and some text, so the port may change its wording without failing
    // this test.
    if (boxes == strings({"Morvane: <refusal>"})) {
        // The port's own words for a settings string without its speed.
        QCOMPARE(rig.boxes.shown.size(), 1);
        QCOMPARE(rig.boxes.shown[0].title, AppInfo::title);
        QVERIFY(!rig.boxes.shown[0].text.isEmpty());
    } else {
        QCOMPARE(rig.boxTexts(), boxes);
    }
    QCOMPARE(rig.bound(3), boundDevice);  // the binding stands whatever the answer
    QVERIFY(rig.app()->portsWindow());
}

// With the main window gone there is no panel's port to offer.
void TestPortsForm::offerLeavesWithTheMainWindow()
{
    // Closes the main window before the binding is made. The port window must go on working alone:
    // the device is bound as usual, the offer stays hidden and no box comes up.
    Rig rig;
    rig.lister.put(boundDevice);
    PortsForm *form = rig.open();
    rig.window()->close();
    // Closing leaves the deletion for later, as a posted event. Sending the pending deletions now
    // makes the window and its port really go, so that the next line finds no port and the binding
    // below runs without one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!rig.port());
    rig.bindInWindow(3, boundDevice);
    QCOMPARE(rig.bound(3), boundDevice);
    QVERIFY(!form->findChild<QWidget *>(QStringLiteral("offer"))->isVisible());
    QVERIFY(rig.boxes.shown.isEmpty());
}

// One row for each reason to refuse, with the whole text of the box expected. The device rules
// differ by platform, so each has rows of its own; blanks alone count as nothing typed on both.
void TestPortsForm::assignRefusesWhatCannotBeBound_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("box");
    QTest::newRow("nothing typed") << QStringLiteral("   ")
                                   << QStringLiteral("Morvane: Scegliere o scrivere il dispositivo da assegnare");
#ifdef Q_OS_WIN
    QTest::newRow("a POSIX path") << QStringLiteral("/dev/ttyS0")
                                  << QStringLiteral("Morvane: Il dispositivo deve essere una porta COM, come COM3: "
                                                    "\"/dev/ttyS0\"");
    // It has the form of a COM port and is refused all the same, since the number 0 is not
    // accepted.
    QTest::newRow("COM0") << QStringLiteral("COM0")
                          << QStringLiteral("Morvane: Il dispositivo deve essere una porta COM, come COM3: \"COM0\"");
#else
    QTest::newRow("relative path")
        << QStringLiteral("ttyUSB0")
        << QStringLiteral("Morvane: Il dispositivo deve essere un percorso assoluto, come /dev/rfcomm0: \"ttyUSB0\"");
    QTest::newRow("not there") << QStringLiteral("/dev/rfcomm7")
                               << QStringLiteral("Morvane: Il dispositivo /dev/rfcomm7 non esiste");
    // This path is absolute and the lister knows it, so it gets past the checks of the rows before
    // it and fails on the kind of file alone.
    QTest::newRow("not a character device")
        << QStringLiteral("/home/mario/board.txt")
        << QStringLiteral("Morvane: /home/mario/board.txt non è un dispositivo a caratteri, come una porta seriale");
    // After the line break comes text that looks like an entry for another port. The name must be
    // refused whole, and the box shows the break as "?", keeping the message on one line.
    QTest::newRow("line break inside") << QStringLiteral("/dev/rfcomm0\nCOM1=/dev/ttyS0")
                                       << QStringLiteral("Morvane: Il nome del dispositivo contiene caratteri non "
                                                         "ammessi: \"/dev/rfcomm0?COM1=/dev/ttyS0\"");
    // The name is 605 characters long, "/dev/" and 600 times x. The box quotes its first 40, that
    // is "/dev/" and 35 x, and ends them with an ellipsis, so a huge name cannot make a huge
    // message.
    QTest::newRow("long path quoted short")
        << QStringLiteral("/dev/") + QString(600, u'x')
        << QStringLiteral("Morvane: Il dispositivo /dev/%1… non esiste").arg(QString(35, u'x'));
#endif
}

void TestPortsForm::assignRefusesWhatCannotBeBound()
{
    QFETCH(QString, typed);
    QFETCH(QString, box);
    Rig rig;
    rig.lister.put(QStringLiteral("/dev/rfcomm0"));
    rig.lister.put(QStringLiteral("/home/mario/board.txt"));
    // Changed after the put that creates the entry. The file stays present, so the refusal has to
    // be about its kind and not about its absence.
    rig.lister.states[QStringLiteral("/home/mario/board.txt")].characterDevice = false;
    rig.open();
    rig.store.saves.clear();
    // Index 2 is Com3, the port whose binding is looked up at the end. A refusal must save nothing
    // at all: the list of saves stays empty and Com3 stays without a key.
    rig.portChoice()->setCurrentIndex(2);
    // Typed straight into the line, past the field's own length limit.
    rig.deviceChoice()->lineEdit()->setMaxLength(32767);
    rig.deviceChoice()->setEditText(typed);
    QTest::mouseClick(rig.button(QStringLiteral("cmdAssign")), Qt::LeftButton);
    QCOMPARE(rig.boxTexts(), QStringList{box});
    QVERIFY(rig.store.saves.isEmpty());
    QCOMPARE(rig.bound(3), QStringLiteral("<none>"));
}

void TestPortsForm::removeGoesBackToTheDefault()
{
    Rig rig;
    rig.lister.put(QStringLiteral("/dev/rfcomm0"));
    // Com1 and Com4 are bound to the same device. Removing must go by the port and not by the
    // path: Com4 loses its binding and Com1 keeps the device.
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM1"), QStringLiteral("/dev/rfcomm0"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM4"), QStringLiteral("/dev/rfcomm0"));
    rig.open();
    QCOMPARE(rig.row(rig.ports(), 3), QStringLiteral("Com4 | /dev/rfcomm0 | presente"));
    rig.store.saves.clear();
    rig.portChoice()->setCurrentIndex(3);
    QTest::mouseClick(rig.button(QStringLiteral("cmdRemove")), Qt::LeftButton);
    QVERIFY(rig.boxes.shown.isEmpty());
    // The removal is recorded as one entry, "COM4 removed", and not as an empty value saved; an
    // empty value would leave the key in the store.
    QCOMPARE(rig.store.saves, strings({"COM4 removed"}));
    QCOMPARE(rig.bound(4), QStringLiteral("<none>"));
    QCOMPARE(rig.bound(1), QStringLiteral("/dev/rfcomm0"));
    QCOMPARE(rig.row(rig.ports(), 3), QStringLiteral("Com4 | %1 (predefinito) | non trovato").arg(com4Default));
}

// The device is a good one and the store refuses the key, so the failure comes at the last step.
// The box names the port and passes on the store's reason, the table goes on showing the default,
// and the window stays open for another try.
void TestPortsForm::failedSaveSaysSo()
{
    Rig rig;
    rig.lister.put(boundDevice);
    rig.store.failingKeys << QStringLiteral("COM2");
    rig.open();
    rig.bindInWindow(2, boundDevice);
    QCOMPARE(rig.boxes.shown.size(), 1);
    QCOMPARE(rig.boxes.shown[0].title, QStringLiteral("Morvane"));
    QCOMPARE(rig.boxes.shown[0].text, QStringLiteral("Assegnazione di Com2 non salvata: store refused COM2"));
    QCOMPARE(rig.bound(2), QStringLiteral("<none>"));
    QCOMPARE(rig.row(rig.ports(), 1), QStringLiteral("Com2 | %1 (predefinito) | non trovato").arg(com2Default));
    QVERIFY(rig.app()->portsWindow());
}

// The counterpart for "Rimuovi": when the store refuses, the old binding must still be there
// afterwards, and the box speaks of a removal, not of a save.
void TestPortsForm::failedRemoveSaysSo()
{
    Rig rig;
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM3"), QStringLiteral("/dev/rfcomm0"));
    rig.store.failingKeys << QStringLiteral("COM3");
    rig.open();
    rig.portChoice()->setCurrentIndex(2);
    QTest::mouseClick(rig.button(QStringLiteral("cmdRemove")), Qt::LeftButton);
    QCOMPARE(rig.boxTexts(), QStringList{QStringLiteral("Morvane: Assegnazione di Com3 non rimossa: store refused COM3")});
    QCOMPARE(rig.bound(3), QStringLiteral("/dev/rfcomm0"));
}

void TestPortsForm::atMostOneWindow()
{
    Rig rig;
    PortsForm *first = rig.open();
    QVERIFY(first);
    // Typed text serves as a mark: it survives if the second choice of the menu item raises the
    // same window, and would be lost if the form were loaded anew.
    first->findChild<QComboBox *>(QStringLiteral("cboDevice"))->setEditText(QStringLiteral("/dev/typed"));
    PortsForm *again = rig.open();
    QCOMPARE(again, first);
    QCOMPARE(TestApp::topLevels(QStringLiteral("porte_seriali_form")), 1);
    // Brought to the front, not loaded again: what the user typed is still there.
    QCOMPARE(rig.deviceChoice()->currentText(), QStringLiteral("/dev/typed"));

    // A guarded pointer turns null when the window is destroyed, which happens some time after the
    // click and not within it. Hence the wait below, and hence no use of the first pointer after
    // it.
    QPointer<PortsForm> closed(first);
    QTest::mouseClick(rig.button(QStringLiteral("cmdClose")), Qt::LeftButton);
    QTRY_VERIFY(!closed);
    QVERIFY(rig.window());  // the main window stays
    PortsForm *fresh = rig.open();
    QVERIFY(fresh);
    // The mark is gone, so closing truly ended the first window; had it been hidden and shown
    // again, the text would still be here.
    QCOMPARE(rig.deviceChoice()->currentText(), QString());
    QCOMPARE(TestApp::topLevels(QStringLiteral("porte_seriali_form")), 1);

    // It stays open when the main window closes, like the other two.
    QPointer<PortsForm> stays(fresh);
    rig.window()->close();
    QTRY_VERIFY(!rig.window());
    // Checked once the main window is really destroyed. Looking straight after close() would prove
    // little, as the port window could still have been going with it.
    QVERIFY(stays);
}

void TestPortsForm::refreshesWhileOpen()
{
    Rig rig;
    rig.open();
    QCOMPARE(rig.devices()->rowCount(), 0);
    // A name left half typed. The refresh fills the list of the choice, which then counts one
    // entry, but it must not put that entry in place of the text.
    rig.deviceChoice()->setEditText(QStringLiteral("/dev/half-typ"));

    // An adapter plugged in while the window is open shows up by itself, and a binding
    // made elsewhere (morvane-ctl, say) too, once the watch tells of them.
    rig.lister.add(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("CP2102"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM6"), QStringLiteral("/dev/ttyUSB0"));
    // Gives the watch's cue by hand, without any delay. The refresh is done by the time it
    // returns, so the lines below compare at once and need no waiting.
    QCOMPARE(rig.watches.fire(), 1);
    QCOMPARE(rig.devices()->rowCount(), 1);
    QCOMPARE(rig.row(rig.devices(), 0), QStringLiteral("/dev/ttyUSB0 | CP2102 |  |  | presente"));
    QCOMPARE(rig.row(rig.ports(), 5), QStringLiteral("Com6 | /dev/ttyUSB0 | presente"));
    QCOMPARE(rig.deviceChoice()->currentText(), QStringLiteral("/dev/half-typ"));
    QCOMPARE(rig.deviceChoice()->count(), 1);
}

// No timer reads the devices: between the watch's cues the window reads nothing at all,
// longer than the two seconds a poll once took; the watch goes with the window.
void TestPortsForm::readsNothingWhileNothingChanges()
{
    Rig rig;
    rig.lister.add(QStringLiteral("/dev/ttyUSB0"));
    PortsForm *form = rig.open();
    QVERIFY(form);
    // value(0) gives null for an empty list where an index would be out of range. The guarded
    // pointer later shows that the watch was destroyed along with the window.
    QCOMPARE(rig.watches.made.size(), 1);
    // From the start it watches what each port opens and each device shown, wherever.
    QPointer<FakeWatch> watch = rig.watches.made.value(0);
    // With nothing bound, Com1 and Com2 open their defaults, and these head the list in the order
    // of the ports.
    QCOMPARE(watch->followed.mid(0, 2), (QStringList{com1Default, com2Default}));
    QVERIFY(watch->followed.contains(QStringLiteral("/dev/ttyUSB0")));
    QSignalSpy refreshed(form, &PortsForm::refreshed);
    QVERIFY(refreshed.isValid());
    // The count at rest, to compare with after the wait. That it is above 0 shows the opening did
    // scan through this counter, so an unchanged count later means something.
    const int scans = rig.lister.scans;
    QVERIFY(scans > 0);

    // A change made without a cue. A poll would pick it up during the wait and show a second row;
    // the window must still show one, with no scan and no refresh counted.
    rig.lister.add(QStringLiteral("/dev/rfcomm0"));
    QTest::qWait(2500);
    QCOMPARE(rig.lister.scans, scans);
    QCOMPARE(refreshed.count(), 0);
    QCOMPARE(rig.devices()->rowCount(), 1);
    // Looks for the cause as well as the effect: an active repeating timer would be a poll,
    // perhaps slower than the wait above. Single-shot timers are allowed, since they end by
    // themselves.
    for (const QTimer *timer : form->findChildren<QTimer *>())
        QVERIFY2(!timer->isActive() || timer->isSingleShot(), qPrintable(timer->objectName()));

    QCOMPARE(rig.watches.fire(), 1);
    QCOMPARE(refreshed.count(), 1);
    QVERIFY(rig.lister.scans > scans);
    QCOMPARE(rig.devices()->rowCount(), 2);
    QCOMPARE(rig.cell(rig.devices(), 1, 0), QStringLiteral("/dev/rfcomm0"));

    rig.lister.put(boundDevice);
    rig.bindInWindow(7, boundDevice);
    QCOMPARE(rig.bound(7), boundDevice);
    QVERIFY(watch->followed.contains(boundDevice));
    QTest::mouseClick(rig.button(QStringLiteral("cmdClose")), Qt::LeftButton);
    QTRY_VERIFY(!watch);
}

// Checks the links between tables and choices: device row 1 puts its path in the field, port row 8
// picks Com9, and the other way round index 11 of the choice moves the port table to row 11.
void TestPortsForm::pickingARowFillsTheChoice()
{
    Rig rig;
    rig.lister.add(QStringLiteral("/dev/ttyUSB0"));
    rig.lister.add(QStringLiteral("/dev/rfcomm0"));
    rig.open();
    rig.devices()->setCurrentCell(1, 0);
    QCOMPARE(rig.deviceChoice()->currentText(), QStringLiteral("/dev/rfcomm0"));
    rig.ports()->setCurrentCell(8, 1);
    QCOMPARE(rig.portChoice()->currentText(), QStringLiteral("Com9"));
    rig.portChoice()->setCurrentIndex(11);
    QCOMPARE(rig.ports()->currentRow(), 11);
}

void TestPortsForm::keyboard()
{
    Rig rig;
    rig.lister.put(boundDevice);
    PortsForm *form = rig.open();
    // Focus belongs to the active window. Until this one is active, focusWidget() may be null or
    // elsewhere, and the keys below would not reach the controls they are meant for.
    QApplication::setActiveWindow(form);
    QTRY_VERIFY(form->isActiveWindow());

    // Tab visits the tables, the two choices and the three buttons, in that order; it
    // leaves a table rather than walking its cells.
    rig.ports()->setFocus(Qt::OtherFocusReason);
    QStringList visited;
    // Seven stops and seven Tabs: the name is noted before each key, so after the last one the
    // focus must be on the port table again, which closes the circle.
    for (int i = 0; i < 7; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(visited, strings({"tblPorts", "tblDevices", "cboPort", "cboDevice", "cmdAssign", "cmdRemove", "cmdClose"}));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("tblPorts"));

    // Access keys reach each control.
    QTest::keyClick(form, Qt::Key_O, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), rig.portChoice());
    QTest::keyClick(form, Qt::Key_D, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), rig.deviceChoice());
    QTest::keyClick(form, Qt::Key_I, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), rig.devices());
    QTest::keyClick(form, Qt::Key_P, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), rig.ports());

    // Index 4 is Com5. The same port is bound, unbound and bound again below by access keys alone,
    // with the typed device left in the field throughout.
    rig.portChoice()->setCurrentIndex(4);
    rig.deviceChoice()->setEditText(boundDevice);
    // A button's access key clicks it after a short press animation.
    QTest::keyClick(form, Qt::Key_A, Qt::AltModifier);
    QTRY_COMPARE(rig.bound(5), boundDevice);
    QTest::keyClick(form, Qt::Key_R, Qt::AltModifier);
    QTRY_COMPARE(rig.bound(5), QStringLiteral("<none>"));

    QCOMPARE(rig.ports()->accessibleName(), QStringLiteral("Porte"));
    QCOMPARE(rig.devices()->accessibleName(), QStringLiteral("Dispositivi trovati"));

    // "Assegna" offered the port: its two answers have access keys too, and "Non ora"
    // gives the focus back to the choice's row.
    QTest::keyClick(form, Qt::Key_A, Qt::AltModifier);
    QTRY_VERIFY(rig.button(QStringLiteral("cmdUsePort"))->isVisible());
    QTest::keyClick(form, Qt::Key_N, Qt::AltModifier);
    QTRY_VERIFY(!form->findChild<QWidget *>(QStringLiteral("offer"))->isVisible());
    // Declining by Alt+N must not have touched the panel's port. The binding made by the second
    // Alt+A stays, and the last line of this test finds it again after the window has been closed
    // twice.
    QCOMPARE(rig.port()->writes, QStringList());

    QPointer<PortsForm> gone(form);
    QTest::keyClick(form, Qt::Key_C, Qt::AltModifier);
    QTRY_VERIFY(!gone);

    // Escape closes it too, from wherever the focus is.
    form = rig.open();
    QApplication::setActiveWindow(form);
    QTRY_VERIFY(form->isActiveWindow());
    gone = form;
    rig.deviceChoice()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!gone);
    QCOMPARE(rig.bound(5), boundDevice);  // closing undoes nothing
}

// In the settings window the same facts appear as a tooltip on each entry of the port list:
// "Apre", the device, and the state in brackets in the words the port window uses. Entry 1 is Com2
// and entry 2 is Com3.
void TestPortsForm::settingsWindowTooltipsTellTheState()
{
    Rig rig;
    rig.lister.put(QStringLiteral("/dev/rfcomm0"), State::NotAccessible, QStringLiteral("dialout"));
    rig.lister.put(QStringLiteral("/dev/ttyUSB0"), State::Busy, QString(), 99, QStringLiteral("cu"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM2"), QStringLiteral("/dev/rfcomm0"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM3"), QStringLiteral("/dev/ttyUSB0"));
    rig.start();
    rig.choose(QStringLiteral("com_set"));
    const QComboBox *ports = rig.find<QComboBox>(QStringLiteral("cboPort"));
    QCOMPARE(ports->itemData(1, Qt::ToolTipRole).toString(),
             QStringLiteral("Apre /dev/rfcomm0 (presente, non accessibile: gruppo dialout)"));
    QCOMPARE(ports->itemData(2, Qt::ToolTipRole).toString(),
             QStringLiteral("Apre /dev/ttyUSB0 (occupato da cu, processo 99)"));
}

// The tooltips follow the devices while the settings window is open, by its own watch.
void TestPortsForm::settingsWindowTooltipsFollowTheWatch()
{
    Rig rig;
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM2"), QStringLiteral("/dev/rfcomm0"));
    rig.start();
    rig.choose(QStringLiteral("com_set"));
    const QComboBox *ports = rig.find<QComboBox>(QStringLiteral("cboPort"));
    QCOMPARE(ports->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Apre /dev/rfcomm0 (non trovato)"));
    // One watch in all, as the port window is not open here: it must be the settings window's own,
    // and it has to follow the bound device even though that does not exist yet.
    QCOMPARE(rig.watches.made.size(), 1);
    QVERIFY(rig.watches.made.value(0)->followed.contains(QStringLiteral("/dev/rfcomm0")));

    rig.lister.put(QStringLiteral("/dev/rfcomm0"), State::Busy, QString(), 99, QStringLiteral("cu"));
    // The device has changed but no cue has come, so the old tooltip must still stand. This shows
    // that the later text comes from the watch and not from a fresh look at each question.
    QCOMPARE(ports->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Apre /dev/rfcomm0 (non trovato)"));
    QCOMPARE(rig.watches.fire(), 1);
    QCOMPARE(ports->itemData(1, Qt::ToolTipRole).toString(),
             QStringLiteral("Apre /dev/rfcomm0 (occupato da cu, processo 99)"));
    rig.lister.states.remove(QStringLiteral("/dev/rfcomm0"));
    QCOMPARE(rig.watches.fire(), 1);
    QCOMPARE(ports->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Apre /dev/rfcomm0 (non trovato)"));
}

// The device row picked and the focus stay through a refresh that changes the list: the
// selection follows the device, not its place in the list, and what the user chose in
// "Dispositivo" is not replaced by whatever lands in the picked row.
void TestPortsForm::refreshKeepsThePickedDevice_data()
{
    // Each test starts from ttyUSB0, rfcomm0, ttyACM0 with rfcomm0 picked, in row 1. A row gives
    // the list found at the refresh and the device that must be picked then; an empty name means
    // that nothing may be selected.
    QTest::addColumn<QStringList>("after");   // the devices found at the refresh
    QTest::addColumn<QString>("picked");      // the row picked after it, by its device
    QTest::newRow("nothing changed") << strings({"/dev/ttyUSB0", "/dev/rfcomm0", "/dev/ttyACM0"})
                                     << QStringLiteral("/dev/rfcomm0");
    // Rfcomm0 moves from row 1 to row 2 here, and to row 0 in the next row of data. A selection
    // kept by number would end on ttyUSB0 or ttyACM0 instead.
    QTest::newRow("one plugged in ahead")
        << strings({"/dev/serial/by-id/usb-CP2102-if00", "/dev/ttyUSB0", "/dev/rfcomm0", "/dev/ttyACM0"})
        << QStringLiteral("/dev/rfcomm0");
    QTest::newRow("one ahead unplugged") << strings({"/dev/rfcomm0", "/dev/ttyACM0"}) << QStringLiteral("/dev/rfcomm0");
    QTest::newRow("one after unplugged") << strings({"/dev/ttyUSB0", "/dev/rfcomm0"}) << QStringLiteral("/dev/rfcomm0");
    QTest::newRow("itself unplugged, last") << strings({"/dev/ttyUSB0"}) << QString();
    // The telling case: ttyACM0 moves up into row 1, where the picked device was. It must not
    // inherit the selection, nor get into the device field.
    QTest::newRow("itself unplugged, others after") << strings({"/dev/ttyUSB0", "/dev/ttyACM0"}) << QString();
    QTest::newRow("all unplugged") << QStringList() << QString();
}

void TestPortsForm::refreshKeepsThePickedDevice()
{
    QFETCH(QStringList, after);
    QFETCH(QString, picked);
    Rig rig;
    for (const char *path : {"/dev/ttyUSB0", "/dev/rfcomm0", "/dev/ttyACM0"})
        rig.lister.add(QLatin1String(path));
    PortsForm *form = rig.open();
    QApplication::setActiveWindow(form);
    QTRY_VERIFY(form->isActiveWindow());
    // Tab into the device table and go down one row, as the user would.
    rig.ports()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(rig.ports(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), rig.devices());
    QTest::keyClick(rig.devices(), Qt::Key_Down);
    QCOMPARE(rig.cell(rig.devices(), rig.devices()->currentRow(), 0), QStringLiteral("/dev/rfcomm0"));
    QCOMPARE(rig.deviceChoice()->currentText(), QStringLiteral("/dev/rfcomm0"));

    rig.lister.found.clear();
    for (const QString &path : after)
        rig.lister.add(path);
    form->refresh();

    QCOMPARE(rig.devices()->rowCount(), after.size());
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(rig.cell(rig.devices(), i, 0), after[i]);
    const QTableWidget *t = rig.devices();
    // selectedItems() gives every selected cell, several for one row, so just column 0 is kept:
    // one path for each selected row. Comparing the list also catches a second row left selected.
    QStringList selected;
    for (const QTableWidgetItem *item : t->selectedItems()) {
        if (item->column() == 0)
            selected << item->text();
    }
    if (picked.isEmpty()) {
        QCOMPARE(selected, QStringList());
    } else {
        QCOMPARE(rig.cell(t, t->currentRow(), 0), picked);
        QCOMPARE(selected, QStringList{picked});
    }
    // Holds for each row of data, also where the device is gone from the list: the user's choice
    // stays in the field until the user changes it.
    QCOMPARE(rig.deviceChoice()->currentText(), QStringLiteral("/dev/rfcomm0"));
    QCOMPARE(QApplication::focusWidget(), rig.devices());
}

void TestPortsForm::refreshKeepsTheTypedDevice()
{
    Rig rig;
    rig.lister.add(QStringLiteral("/dev/ttyUSB0"));
    PortsForm *form = rig.open();
    QApplication::setActiveWindow(form);
    QTRY_VERIFY(form->isActiveWindow());
    QLineEdit *line = rig.deviceChoice()->lineEdit();
    rig.deviceChoice()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(rig.deviceChoice(), QStringLiteral("/dev/rfcomm"));
    // "rfcomm" marked, as by Shift+Left six times.
    line->setSelection(11, -6);
    // The text "/dev/rfcomm" has 11 characters. Marking starts at its end and goes back 6, so it
    // covers "rfcomm" and leaves the cursor at 5, before the r.
    QCOMPARE(line->selectedText(), QStringLiteral("rfcomm"));

    // By the window's own watch, as when an adapter is plugged in while the user types:
    // one report of the system's, settled by the watch's own timer.
    rig.lister.add(QStringLiteral("/dev/rfcomm0"));
    // Unlike fire(), this goes through the watch's settling, so the refresh comes later from the
    // event loop. The wait below is for that, with a generous limit.
    rig.watches.made.value(0)->report();
    QTRY_COMPARE_WITH_TIMEOUT(rig.devices()->rowCount(), 2, 6000);
    QCOMPARE(rig.deviceChoice()->count(), 2);
    QCOMPARE(QApplication::focusWidget(), rig.deviceChoice());
    QCOMPARE(line->text(), QStringLiteral("/dev/rfcomm"));
    QCOMPARE(line->selectedText(), QStringLiteral("rfcomm"));
    // The cursor is checked besides the marked text because the same marking made forwards would
    // leave it at 11. A refresh that restored the selection the other way round would change what
    // Shift with an arrow does next.
    QCOMPARE(line->cursorPosition(), 5);
    // Typing goes on where it was: over the marked text.
    QTest::keyClicks(rig.deviceChoice(), QStringLiteral("ttyACM0"));
    QCOMPARE(line->text(), QStringLiteral("/dev/ttyACM0"));
}

void TestPortsForm::refreshKeepsThePickedPort()
{
    Rig rig;
    PortsForm *form = rig.open();
    QApplication::setActiveWindow(form);
    QTRY_VERIFY(form->isActiveWindow());
    rig.ports()->setFocus(Qt::TabFocusReason);
    // Five steps down from the first row end on row 5, which is Com6, and the port choice must
    // have followed the keyboard as it does a call.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(rig.ports(), Qt::Key_Down);
    QCOMPARE(rig.ports()->currentRow(), 5);
    QCOMPARE(rig.portChoice()->currentText(), QStringLiteral("Com6"));

    // Bound elsewhere (morvane-ctl, say) while the user looks at it.
    rig.lister.put(QStringLiteral("/dev/ttyUSB0"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM6"), QStringLiteral("/dev/ttyUSB0"));
    rig.lister.add(QStringLiteral("/dev/ttyUSB0"));
    form->refresh();
    QCOMPARE(rig.row(rig.ports(), 5), QStringLiteral("Com6 | /dev/ttyUSB0 | presente"));
    QCOMPARE(rig.ports()->currentRow(), 5);
    // Three cells are one whole row of this table: port, device and state. Fewer would mean a row
    // partly rewritten without its selection, more a second row selected.
    QCOMPARE(rig.ports()->selectedItems().size(), 3);
    QCOMPARE(rig.portChoice()->currentText(), QStringLiteral("Com6"));
    QCOMPARE(QApplication::focusWidget(), rig.ports());
    // The new binding is shown in the table and goes no further: the device field, which the user
    // left empty, must not be filled with it.
    QCOMPARE(rig.deviceChoice()->currentText(), QString());
}

// Binding and unbinding leave the focus where the user had it, so that the next key goes
// on from there.
void TestPortsForm::focusStaysAfterAssignAndRemove_data()
{
    QTest::addColumn<QString>("focused");  // the control the user is on
    QTest::addColumn<int>("key");          // pressed there, with Alt where an access key
    QTest::addColumn<bool>("alt");
    QTest::addColumn<QString>("bound");    // Com5 afterwards
    QTest::addColumn<QString>("next");     // where Tab goes then
    // The expected next control follows the window's normal Tab order. The offer that a binding
    // brings up does not come in between: after Space on "Assegna", Tab still goes to "Rimuovi".
    QTest::newRow("Enter in the device choice")
        << "cboDevice" << int(Qt::Key_Return) << false << boundDevice << "cmdAssign";
    QTest::newRow("Alt+A from the port table") << "tblPorts" << int(Qt::Key_A) << true << boundDevice << "tblDevices";
    QTest::newRow("Alt+A from the device table") << "tblDevices" << int(Qt::Key_A) << true << boundDevice << "cboPort";
    QTest::newRow("Space on Assegna") << "cmdAssign" << int(Qt::Key_Space) << false << boundDevice << "cmdRemove";
    QTest::newRow("Alt+R from the port table") << "tblPorts" << int(Qt::Key_R) << true << "<none>" << "tblDevices";
    QTest::newRow("Alt+R from the port choice") << "cboPort" << int(Qt::Key_R) << true << "<none>" << "cboDevice";
    QTest::newRow("Space on Rimuovi") << "cmdRemove" << int(Qt::Key_Space) << false << "<none>" << "cmdClose";
}

void TestPortsForm::focusStaysAfterAssignAndRemove()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(bool, alt);
    QFETCH(QString, bound);
    QFETCH(QString, next);
    Rig rig;
    rig.lister.add(boundDevice);
    rig.lister.add(otherDevice);
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM5"), otherDevice);
    PortsForm *form = rig.open();
    QApplication::setActiveWindow(form);
    QTRY_VERIFY(form->isActiveWindow());
    // Row 4 is Com5 and device row 0 is the first one added, boundDevice. Both picks are set
    // before the focus is moved, and both must be the same after the key.
    rig.ports()->setCurrentCell(4, 0);
    rig.devices()->setCurrentCell(0, 0);
    QCOMPARE(rig.deviceChoice()->currentText(), boundDevice);
    QWidget *control = rig.find(focused);
    control->setFocus(Qt::TabFocusReason);
    QWidget *had = QApplication::focusWidget();
    QCOMPARE(had, control);

    QTest::keyClick(had, Qt::Key(key), alt ? Qt::AltModifier : Qt::NoModifier);
    // Waited for, because a button pressed by its access key is clicked a moment later. The focus
    // must be looked at after the binding has changed, not before.
    QTRY_COMPARE(rig.bound(5), bound);
    QVERIFY2(rig.boxes.shown.isEmpty(), qPrintable(rig.boxTexts().join(u'\n')));
    QCOMPARE(QApplication::focusWidget(), had);
    QCOMPARE(rig.ports()->currentRow(), 4);
    QCOMPARE(rig.devices()->currentRow(), 0);
    QCOMPARE(rig.portChoice()->currentText(), QStringLiteral("Com5"));
    QCOMPARE(rig.deviceChoice()->currentText(), boundDevice);
    // And the next key is taken there: Tab goes on to the control after it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget *now = QApplication::focusWidget();
    QVERIFY(now);
    QCOMPARE(now->objectName(), next);
}

// By keyboard alone: Tab to the device choice (which marks its text), back to the device
// table to pick another row, forward again, Enter. The device shown is the one bound, at
// the first Enter. The devices are of the platform's own form: on Windows only a COM port
// can be bound.
void TestPortsForm::enterAssignsTheDeviceShown()
{
    Rig rig;
    rig.lister.add(boundDevice);
    rig.lister.add(otherDevice);
    PortsForm *form = rig.open();
    QApplication::setActiveWindow(form);
    QTRY_VERIFY(form->isActiveWindow());
    const auto press = [](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    // Index 3 is Com4, the port looked up at the end. It is picked directly, since this test is
    // about the device and the keys that lead to it.
    rig.portChoice()->setCurrentIndex(3);
    rig.devices()->setFocus(Qt::TabFocusReason);
    QCOMPARE(rig.deviceChoice()->currentText(), boundDevice);
    // Two Tabs from the device table: the first stops at the port choice, the second at the device
    // choice. The way back takes two with Shift for the same reason.
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), rig.deviceChoice());
    // The field now has the first device marked. The danger being tested is that this earlier text
    // comes back when the user returns with another row picked.
    QCOMPARE(rig.deviceChoice()->lineEdit()->selectedText(), boundDevice);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), rig.devices());
    press(Qt::Key_Down);
    QCOMPARE(rig.deviceChoice()->currentText(), otherDevice);
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), rig.deviceChoice());

    press(Qt::Key_Return);
    // Compared at once, without waiting or a second key: the first Enter has to bind, and it must
    // bind the device picked last, which the field still shows.
    QCOMPARE(rig.bound(4), otherDevice);
    QCOMPARE(rig.deviceChoice()->currentText(), otherDevice);
    QVERIFY2(rig.boxes.shown.isEmpty(), qPrintable(rig.boxTexts().join(u'\n')));
}

// Supplies main(), with a QApplication because the tests need widgets. The moc output is included
// after it since the test class is declared in this source and not in a header.
QTEST_MAIN(TestPortsForm)
#include "test_portsform.moc"
