// The port settings window as the user sees and drives it.
#include "settings/comsetform.h"

#include "app/mainwindow.h"
#include "base/appinfo.h"
#include "support/testapp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryFile>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QSerialPortInfo>
#include <QTest>

namespace {

// One window over a fake port and store, deleted with the fixture if it is still open.
struct Fixture
{
    // Fill the port and the store before open(), because the tests check what the window shows as
    // soon as that call returns.
    FakePort port;
    FakeStore store;
    FakeBoxes boxes;
    // The pointer turns null by itself once the window is deleted. closedAndGone() relies on that,
    // and it makes the destructor's delete harmless for a window that has already gone or was
    // never opened.
    QPointer<ComSetForm> form;
    // Not owned, and read only in open(), so it must be set before that call. The tests that use
    // one declare it ahead of the Fixture, so it is destroyed after the window.
    const DeviceLister *lister = nullptr;  // the system's when none

    ComSetForm *open()
    {
        form = lister ? new ComSetForm(&port, store, boxes, *lister) : new ComSetForm(&port, store, boxes);
        form->show();
        // A window that is not exposed in time gives only a warning. The test goes on, and the
        // line in the log helps to explain any click or key that then fails to arrive.
        if (!QTest::qWaitForWindowExposed(form))
            qWarning("settings window not exposed");
        return form;
    }
    // This body runs before the members are destroyed, so a window still open goes while the port,
    // store and boxes it was given still exist.
    ~Fixture() { delete form; }

    // Searches the whole tree below the window, so a control inside a nested frame is found by its
    // object name alone. A wrong name or type ends the whole test program with that name in the
    // message, instead of a null pointer failing somewhere later.
    template<typename W = QWidget>
    W *find(const char *name) const
    {
        W *w = form->findChild<W *>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QComboBox *list(const char *name) const { return find<QComboBox>(name); }
    // i must be 0 to 3. Unlike find(), this does not stop on a missing control but returns null,
    // and the callers use the result at once.
    QRadioButton *option(int i) const
    {
        return form->findChild<QRadioButton *>(QStringLiteral("optFlow_%1").arg(i));
    }
    // Gives -1 when no option is on, which is what a mode outside 0 to 3 leads to when loaded.
    // flowIndex() reports 0 in that case, so the two are checked separately.
    int optionOn() const
    {
        for (int i = 0; i < 4; ++i) {
            if (option(i)->isChecked())
                return i;
        }
        return -1;
    }
    // Picks an item the way a user does with the keyboard: typing its first characters.
    void pick(const char *name, const char *typed) const
    {
        // A list that is not editable gathers the typed characters and moves to an item that
        // begins with them. Type enough to single one out: in the speed list "1" still fits
        // several items, while "19" leaves only 19200.
        QTest::keyClicks(list(name), QString::fromLatin1(typed));
    }
    void click(const char *name) const { QTest::mouseClick(find(name), Qt::LeftButton); }
    void clickOption(int i) const
    {
        // On the indicator: the middle of a wide option with a short text is not on it.
        QTest::mouseClick(option(i), Qt::LeftButton, {}, QPoint(6, option(i)->height() / 2));
    }
    // Closing deletes the window; let the deferred delete run.
    bool closedAndGone()
    {
        // deleteLater() only posts an event, and no event loop is running here to deliver it, so
        // it is sent by hand. Without this the pointer would still be set after a proper close.
        // Tests that expect the window to stay negate the result, which shows that no deletion was
        // pending either.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form.isNull();
    }
};

QStringList texts(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

// For plain ASCII items only. A letter such as "à" is two bytes in UTF-8 source and would come out
// as two characters here, so accented texts in these tests go through QStringLiteral instead.
QStringList latin1(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out << QString::fromLatin1(s);
    return out;
}

// The system's device states, with the port defaults of a machine laid out by the test.
struct SystemStates : DeviceLister
{
    // Stands in for the part of the system that decides which device a port number leads to by
    // default. Tests lay it out before opening the window.
    FakeSysfs sysfs;
    QList<PortSurvey::FoundDevice> devices() const override { return system.devices(); }
    PortSurvey::DeviceState state(const QString &device) const override { return system.state(device); }
    // Only the step from port number to device is worked out against the fake tree. The list of
    // devices and the state of each still come from the real machine, so a device a test expects
    // to be present must really exist there.
    PortTarget target(const SettingsStore &store, qint16 number) const override
    {
        return portTarget(store, number, sysfs.root());
    }
    SystemDeviceLister system;
};

} // namespace

// QTest runs the private slots in the order declared and calls the slot ending in _data first to
// supply the rows for its namesake. Each test builds its own port, store and boxes, so none
// depends on what an earlier one left behind.
class TestComSetForm : public QObject
{
    Q_OBJECT
private slots:
    void loads_data();
    void loads();
    void listsHoldExactlyTheirItems();
    void loadWithoutPort();
    void okAppliesWhatWasLoaded();
    void okAppliesUserChoice();
    void portNumberAloneIsTheWindowsOk_data();
    void portNumberAloneIsTheWindowsOk();
    void optionTakesAClickOverItsWidth_data();
    void optionTakesAClickOverItsWidth();
    void enterPressesOk();
    void escapeDoesNothing();
    void refusedOkKeepsChoiceOpen();
    void closingAppliesNothing_data();
    void closingAppliesNothing();
    void menuShowsOneWindowLoadedAfresh();
    void mainWindowClosedBeforeOk();
    void layout_data();
    void layout();
    void placement();
    void windowDecorations();
    void tabOrder();
    void portToolTips();
    void portToolTipsSayWhyAPortOpensNothing();
    void textsFitTheirControls();
};

void TestComSetForm::loads_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("shown");  // port, speed, data bits, parity, stop bits
    QTest::addColumn<int>("optionOn");

    QTest::newRow("9600,n,8,1 on Com1")
        << QStringLiteral("9600,n,8,1") << 1 << 0
        << latin1({"Com1", "9600", "8", "Nessuna", "1"}) << 0;
    // The port's settings text has a decimal point, while the list shows the same stop bits with a
    // comma: "1.5" must select the item "1,5".
    QTest::newRow("2400,o,7,1.5") << QStringLiteral("2400,o,7,1.5") << 2 << 1
                                  << latin1({"Com2", "2400", "7", "Odd", "1,5"}) << 1;
    QTest::newRow("115200,m,8,2") << QStringLiteral("115200,m,8,2") << 4 << 2
                                  << latin1({"Com4", "115200", "8", "Mark", "2"}) << 2;
    // The highest port and the highest mode that the controls can show.
    QTest::newRow("19200,e,8,1 on Com16 with mode 3")
        << QStringLiteral("19200,e,8,1") << 16 << 3
        << latin1({"Com16", "19200", "8", "Even", "1"}) << 3;
    QTest::newRow("space parity") << QStringLiteral("110,s,4,1") << 1 << 0
                                  << latin1({"Com1", "110", "4", "Space", "1"}) << 0;
    // The parity letter is matched by case when loading: "n" selects Nessuna, "N" selects nothing.
    // OK is the other way round towards the port, which it gives capitals, while the store gets
    // lower case.
    QTest::newRow("upper-case N selects no parity")
        << QStringLiteral("9600,N,8,1") << 1 << 0 << latin1({"Com1", "9600", "8", "", "1"}) << 0;
    // One part without a match leaves just its own list blank. The data bits, parity and stop bits
    // of the same text are still selected.
    QTest::newRow("speed not in the list") << QStringLiteral("12345,n,8,1") << 1 << 0
                                           << latin1({"Com1", "", "8", "Nessuna", "1"}) << 0;
    QTest::newRow("port 17") << QStringLiteral("9600,n,8,1") << 17 << 0
                             << latin1({"", "9600", "8", "Nessuna", "1"}) << 0;
    // Mode 7 has no option, so none is switched on, and the -1 here is what optionOn() returns for
    // that.
    QTest::newRow("mode out of range") << QStringLiteral("9600,n,8,1") << 1 << 7
                                       << latin1({"Com1", "9600", "8", "Nessuna", "1"}) << -1;
}

void TestComSetForm::loads()
{
    QFETCH(QString, settings);
    QFETCH(int, port);
    QFETCH(int, mode);
    QFETCH(QStringList, shown);
    QFETCH(int, optionOn);

    Fixture f;
    f.port.settingsText = settings;
    f.port.number = qint16(port);
    f.port.mode = mode;
    f.open();

    // In the order of the shown column, since the loop pairs the two by index.
    const char *names[] = {"cboPort", "cboSpeed", "cboDataBits", "cboParity", "cboStopBits"};
    for (int i = 0; i < 5; ++i) {
        const QComboBox *list = f.list(names[i]);
        QCOMPARE(list->currentText(), shown[i]);
        // No match means no selection at all, not the first item.
        QCOMPARE(list->currentIndex() == -1, shown[i].isEmpty());
    }
    QCOMPARE(f.optionOn(), optionOn);
    // Loading switches the option on from code, and flowIndex still follows it.
    QCOMPARE(int(f.form->flowIndex()), optionOn == -1 ? 0 : optionOn);
    // Selecting items and switching on an option from code must not reach the port. Only OK
    // writes.
    QVERIFY(f.port.writes.isEmpty());
}

void TestComSetForm::listsHoldExactlyTheirItems()
{
    Fixture f;
    f.open();
    QStringList ports;
    // Com1 is at index 0, so port n sits at index n - 1. Other tests here count on that when they
    // select a port or read its tooltip by index.
    for (int n = 1; n <= 16; ++n)
        ports << QStringLiteral("Com%1").arg(n);
    QCOMPARE(texts(f.list("cboPort")), ports);
    // The whole list is compared in order, so a missing, doubled or misplaced speed fails as well
    // as a wrong one.
    QCOMPARE(texts(f.list("cboSpeed")),
             latin1({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200",
                     "28800", "38400", "56000", "57600", "115200", "128000", "256000"}));
    QCOMPARE(texts(f.list("cboDataBits")), latin1({"4", "5", "6", "7", "8"}));
    QCOMPARE(texts(f.list("cboParity")), latin1({"Even", "Odd", "Nessuna", "Mark", "Space"}));
    QCOMPARE(texts(f.list("cboStopBits")), latin1({"1", "1,5", "2"}));
    // An editable list would let the user enter values outside these items, and typing would edit
    // the text instead of jumping to an item as pick() needs.
    for (const char *name : {"cboPort", "cboSpeed", "cboDataBits", "cboParity", "cboStopBits"})
        QVERIFY2(!f.list(name)->isEditable(), name);
}

void TestComSetForm::loadWithoutPort()
{
    FakeStore store;
    FakeBoxes boxes;
    // Built by hand because Fixture passes its own port every time, and here there must be none.
    QPointer<ComSetForm> form = new ComSetForm(nullptr, store, boxes);
    form->show();
    for (const char *name : {"cboPort", "cboSpeed", "cboDataBits", "cboParity", "cboStopBits"}) {
        const auto *list = form->findChild<QComboBox *>(QLatin1String(name));
        // The lists are filled even with nothing to load from. They just have no selection.
        QVERIFY2(list->count() > 0 && list->currentIndex() == -1, name);
    }
    QCOMPARE(form->flowIndex(), qint16(0));

    QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
    // With no port, OK shows one message and the window still closes. That differs from a port
    // that refuses a value, where the window stays open for another try.
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].text, ComSet::portGoneText());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form.isNull());
}

void TestComSetForm::okAppliesWhatWasLoaded()
{
    Fixture f;
    f.port.settingsText = QStringLiteral("2400,o,7,1.5");
    f.port.number = 16;
    f.port.mode = 3;
    f.open();

    // The port number is still the 16 that was loaded, so no CommPort write is expected. Settings
    // and Handshaking are written even though the user changed nothing.
    f.click("cmdOK");
    // Nobody clicked an option, yet the mode shown is the one applied.
    QCOMPARE(f.port.writes, latin1({"Settings=2400,O,7,1.5", "Handshaking=3"}));
    QVERIFY(f.closedAndGone());
}

void TestComSetForm::okAppliesUserChoice()
{
    Fixture f;
    f.open();
    f.pick("cboPort", "Com3");
    f.pick("cboSpeed", "19200");
    f.pick("cboParity", "E");
    f.pick("cboDataBits", "7");
    f.pick("cboStopBits", "2");
    f.clickOption(2);
    // A click on an option is recorded at once, before OK is pressed.
    QCOMPARE(f.form->flowIndex(), qint16(2));

    f.click("cmdOK");
    // The order counts: the port is switched first, then its settings and its mode are written.
    QCOMPARE(f.port.writes, latin1({"CommPort=3", "Settings=19200,E,7,2", "Handshaking=2"}));
    QVERIFY(f.boxes.shown.isEmpty());
    // The store keeps the parity letter in lower case although the port was given "E". Lower case
    // is the form that loading can match to an item again.
    QCOMPARE(f.store.value(AppInfo::propertiesSection, AppInfo::settingsKey),
             QStringLiteral("19200,e,7,2"));
    QCOMPARE(f.store.value(AppInfo::propertiesSection, AppInfo::commPortKey), QStringLiteral("3"));
    QCOMPARE(f.store.value(AppInfo::propertiesSection, AppInfo::handshakingKey),
             QStringLiteral("2"));
    QVERIFY(f.closedAndGone());
}

// The port window's offer after "Assegna" does what this window does when it is opened,
// only the port picked, and OK clicked: the same writes, saves and boxes, whatever the
// port holds, even what the lists cannot show.
void TestComSetForm::portNumberAloneIsTheWindowsOk_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("to Com3") << QStringLiteral("9600,n,8,1") << 0 << 3
                             << latin1({"CommPort=3", "Settings=9600,N,8,1", "Handshaking=0"});
    QTest::newRow("to Com16, its settings and mode kept") << QStringLiteral("19200,e,7,1.5") << 2 << 16
                                                          << latin1({"CommPort=16", "Settings=19200,E,7,1.5",
                                                                     "Handshaking=2"});
    // Number 1 is what the fake port starts with, so picking it changes nothing and no CommPort
    // write appears.
    QTest::newRow("the same port") << QStringLiteral("2400,o,8,2") << 1 << 1
                                   << latin1({"Settings=2400,O,8,2", "Handshaking=1"});
    // 12345 selects no speed, so the text built from the lists begins with an empty part:
    // ",N,8,1". The writes end there, with no Handshaking after it.
    QTest::newRow("a speed the list lacks") << QStringLiteral("12345,n,8,1") << 0 << 2
                                            << latin1({"CommPort=2", "Settings=,N,8,1"});
    // Mode 9 switches no option on, flowIndex() is then 0, and OK writes that 0 in place of the 9.
    QTest::newRow("a mode no option shows") << QStringLiteral("9600,n,8,1") << 9 << 2
                                            << latin1({"CommPort=2", "Settings=9600,N,8,1", "Handshaking=0"});
}

// Runs the same start state twice, once through the window and once through applyPortNumber(), and
// compares everything the two leave behind. A change to the way OK applies values has to hold for
// both paths.
void TestComSetForm::portNumberAloneIsTheWindowsOk()
{
    QFETCH(QString, settings);
    QFETCH(int, mode);
    QFETCH(int, number);
    QFETCH(QStringList, writes);
    // Joins title and text of each box into one string, so that both runs can be compared as plain
    // lists and a mismatch is printed readably.
    const auto boxTexts = [](const FakeBoxes &boxes) {
        QStringList texts;
        for (const auto &b : boxes.shown)
            texts << b.title + u':' + b.text;
        return texts;
    };

    Fixture window;
    window.port.settingsText = settings;
    window.port.mode = mode;
    window.open();
    window.list("cboPort")->setCurrentIndex(number - 1);
    window.click("cmdOK");
    QCOMPARE(window.port.writes, writes);

    // This fixture is never opened. The function works on the port, store and boxes alone, without
    // a window.
    Fixture offer;
    offer.port.settingsText = settings;
    offer.port.mode = mode;
    const ComSet::ApplyResult result = ComSet::applyPortNumber(qint16(number), &offer.port, offer.store, offer.boxes);
    QCOMPARE(offer.port.writes, writes);
    QCOMPARE(offer.store.values, window.store.values);
    QCOMPARE(boxTexts(offer.boxes), boxTexts(window.boxes));
    // The window closes only when its values were applied, so its being gone must agree with the
    // result of the function. In the row with the unlisted speed both sides are expected to tell
    // the same story, whichever it is.
    QCOMPARE(result == ComSet::ApplyResult::Applied, window.closedAndGone());
}

// Anywhere across an option, not only over its indicator and short text, switches it on
// and records its index, as the mode OK applies.
void TestComSetForm::optionTakesAClickOverItsWidth_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("x");  // from the option's left edge; -1: its last pixel
    // Rows for one option at growing distances show where along its width a click would stop
    // working, if it did.
    QTest::newRow("RTS on its indicator") << 2 << 6;
    QTest::newRow("RTS on its text") << 2 << 25;
    QTest::newRow("RTS past its text") << 2 << 45;
    QTest::newRow("RTS at 60 px") << 2 << 60;
    QTest::newRow("RTS at its right edge") << 2 << -1;
    QTest::newRow("Nessuno at 60 px") << 0 << 60;
    QTest::newRow("Xon/Xoff at its right edge") << 1 << -1;
    QTest::newRow("Xon/RTS at 70 px") << 3 << 70;
}

void TestComSetForm::optionTakesAClickOverItsWidth()
{
    QFETCH(int, option);
    QFETCH(int, x);
    Fixture f;
    // The target must be off before the click, or the test would prove nothing. Option 1 therefore
    // starts from mode 0, and the others start from mode 1.
    f.port.mode = option == 1 ? 0 : 1;  // another option on at first
    f.open();
    QRadioButton *target = f.option(option);
    QVERIFY(!target->isChecked());
    // The x values of the rows are chosen for this width. In a narrower option the click at 70
    // would land outside it.
    QCOMPARE(target->width(), 73);
    // For -1 this gives 73 - 1 = 72, the last pixel still inside the option.
    const int at = x < 0 ? target->width() - 1 : x;
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(at, target->height() / 2));
    QVERIFY(target->isChecked());
    QCOMPARE(f.optionOn(), option);
    QCOMPARE(f.form->flowIndex(), qint16(option));

    f.click("cmdOK");
    // Handshaking is written after Settings, so the last write is the one that carries the option.
    QCOMPARE(f.port.writes.last(), QStringLiteral("Handshaking=%1").arg(option));
}

void TestComSetForm::enterPressesOk()
{
    Fixture f;
    f.open();
    f.pick("cboSpeed", "4800");
    // The key goes to the list, not to the button: Return has to pass from the control with the
    // focus to the window's default button.
    QTest::keyClick(f.list("cboSpeed"), Qt::Key_Return);
    QCOMPARE(f.port.writes, latin1({"Settings=4800,N,8,1", "Handshaking=0"}));
    QVERIFY(f.closedAndGone());
}

void TestComSetForm::escapeDoesNothing()
{
    Fixture f;
    f.open();
    // Qt dialogs close on Escape by default, so this behaviour has to be kept off on purpose. The
    // key is tried on a list, on the window itself and on the Cancel button, since each could
    // handle it in its own way.
    QTest::keyClick(f.list("cboParity"), Qt::Key_Escape);
    QTest::keyClick(f.form, Qt::Key_Escape);
    QTest::keyClick(f.find("cmdCancel"), Qt::Key_Escape);
    QVERIFY(!f.closedAndGone());
    // Checked as well as deletion, because a window that was merely hidden would also pass the
    // line above.
    QVERIFY(f.form->isVisible());
    QVERIFY(f.port.writes.isEmpty());
}

void TestComSetForm::refusedOkKeepsChoiceOpen()
{
    Fixture f;
    // Every write of Settings now fails with this text, which is expected to reach the user
    // unchanged.
    f.port.failWith(QStringLiteral("Settings"), QStringLiteral("Velocità non supportata"));
    f.open();
    f.pick("cboSpeed", "256000");
    f.clickOption(1);

    f.click("cmdOK");
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.boxes.shown[0].title, AppInfo::title);
    QCOMPARE(f.boxes.shown[0].text, QStringLiteral("Velocità non supportata"));
    QVERIFY(!f.closedAndGone());
    QCOMPARE(f.list("cboSpeed")->currentText(), QStringLiteral("256000"));
    QCOMPARE(f.optionOn(), 1);
    QCOMPARE(f.form->flowIndex(), qint16(1));
    // Nothing may be saved for a port that refused it. Otherwise the store would hold settings
    // that were never in effect.
    QVERIFY(f.store.saves.isEmpty());

    // The user may try again once the port takes it.
    f.port.failing.clear();
    // The boxes keep their record, so a count that is still 1 after this click means that the
    // second try showed no new message.
    f.click("cmdOK");
    QCOMPARE(f.boxes.shown.size(), 1);
    QCOMPARE(f.store.value(AppInfo::propertiesSection, AppInfo::settingsKey),
             QStringLiteral("256000,n,8,1"));
    QVERIFY(f.closedAndGone());
}

void TestComSetForm::closingAppliesNothing_data()
{
    QTest::addColumn<bool>("byCancel");
    QTest::newRow("Annulla") << true;
    QTest::newRow("close box") << false;
}

void TestComSetForm::closingAppliesNothing()
{
    QFETCH(bool, byCancel);
    Fixture f;
    // An open port, together with the changed choices below, makes sure there is something that
    // closing could wrongly apply.
    f.port.open = true;
    f.open();
    f.pick("cboPort", "Com5");
    f.pick("cboSpeed", "300");
    f.clickOption(3);

    // Both ways out must end the same: the window is deleted, and nothing is written, saved or
    // shown.
    if (byCancel)
        f.click("cmdCancel");
    else
        QVERIFY(f.form->close());
    QVERIFY(f.closedAndGone());
    QVERIFY(f.port.writes.isEmpty());
    QVERIFY(f.store.saves.isEmpty());
    QVERIFY(f.boxes.shown.isEmpty());
}

namespace {

// The program with its main window, from whose menu the settings window is opened.
struct Panel : FakeApp
{
    Panel() { start(); }
    void setupCom() { choose(QStringLiteral("com_set")); }
    ComSetForm *comSet() const { return app()->settingsWindow(); }
    // Counts the windows that exist by object name instead of asking the application, which knows
    // of just one. A second window opened by mistake would show up here.
    static int settingsWindows() { return topLevels(QStringLiteral("com_set_form")); }
};

} // namespace

void TestComSetForm::menuShowsOneWindowLoadedAfresh()
{
    Panel p;
    p.setupCom();
    QVERIFY(p.comSet());
    QVERIFY(p.comSet()->isVisible());
    auto *speed = p.comSet()->findChild<QComboBox *>(QStringLiteral("cboSpeed"));
    // Changes the choice without pressing OK, so that a reload by the second menu command would be
    // noticed.
    QTest::keyClicks(speed, QStringLiteral("110"));

    // Again while open: the same window, not loaded again, so the user's choice stays.
    const ComSetForm *first = p.comSet();
    p.setupCom();
    QCOMPARE(p.comSet(), first);
    QCOMPARE(Panel::settingsWindows(), 1);
    // Filling the lists a second time would give 32 speeds.
    QCOMPARE(speed->count(), 16);
    QCOMPARE(speed->currentText(), QStringLiteral("110"));

    QTest::mouseClick(p.comSet()->findChild<QPushButton *>(QStringLiteral("cmdCancel")),
                      Qt::LeftButton);
    // The old window has to be really gone before the menu is used again, or the command would
    // meet it instead of making a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!p.comSet());
    QCOMPARE(Panel::settingsWindows(), 0);

    // After closing: a new window, loaded from the port as it is now, lists not doubled.
    p.port()->settingsText = QStringLiteral("38400,e,7,2");
    p.port()->mode = 2;
    p.setupCom();
    QVERIFY(p.comSet());
    QCOMPARE(Panel::settingsWindows(), 1);
    // Item counts in the order of the names below.
    const int counts[] = {16, 16, 5, 5, 3};
    const char *names[] = {"cboPort", "cboSpeed", "cboDataBits", "cboParity", "cboStopBits"};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(p.comSet()->findChild<QComboBox *>(QLatin1String(names[i]))->count(), counts[i]);
    QCOMPARE(p.comSet()->findChild<QComboBox *>(QStringLiteral("cboSpeed"))->currentText(),
             QStringLiteral("38400"));
    QCOMPARE(p.comSet()->flowIndex(), qint16(2));
}

void TestComSetForm::mainWindowClosedBeforeOk()
{
    Panel p;
    p.setupCom();
    // The settings window is a top-level window of its own and must outlive the main window,
    // although the port it works on goes with that one.
    QVERIFY(p.window()->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!p.window());  // and with it the port
    QVERIFY(p.comSet() && p.comSet()->isVisible());

    QTest::mouseClick(p.comSet()->findChild<QPushButton *>(QStringLiteral("cmdOK")),
                      Qt::LeftButton);
    // The window was opened with a valid port that has since been destroyed. It must notice this
    // and give the same message as a window that never had one, instead of using the old pointer.
    QCOMPARE(p.boxes.shown.size(), 1);
    QCOMPARE(p.boxes.shown[0].title, AppInfo::title);
    QCOMPARE(p.boxes.shown[0].text, ComSet::portGoneText());
    QVERIFY(p.store.saves.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!p.comSet());
}

void TestComSetForm::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("rect");  // pixels at 96 dpi, in the parent

    // The name serves both as the row's tag in the test log and as the object name to look up.
    auto row = [](const char *name, const char *parent, const QString &caption, int l, int t,
                  int w, int h) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent)
                            << caption << QRect(l, t, w, h);
    };
    // The tab widget and fraSettings are both children of the window. The controls lie in
    // fraSettings or its frames, so their positions count from there and not from the tab page.
    row("tabSettings", "com_set_form", QStringLiteral("Proprietà"), 6, 7, 388, 271);
    row("Frame5", "fraSettings", QStringLiteral("&Controllo di flusso"), 173, 109, 108, 118);
    row("cmdOK", "fraSettings", QStringLiteral("OK"), 289, 47, 72, 20);
    row("cboPort", "fraSettings", QString(), 60, 10, 95, 21);
    row("fraConnection", "fraSettings", QStringLiteral("Impostazioni connessione"), 12, 109, 155, 118);
    row("Label1", "fraSettings", QStringLiteral("Porta:"), 22, 12, 33, 21);
    row("cboDataBits", "fraConnection", QString(), 70, 22, 76, 21);
    row("cboParity", "fraConnection", QString(), 70, 54, 76, 21);
    row("cboStopBits", "fraConnection", QString(), 70, 84, 76, 21);
    row("Label3", "fraConnection", QStringLiteral("Bit di dati:"), 12, 25, 55, 19);
    row("Label4", "fraConnection", QStringLiteral("Parità:"), 12, 57, 41, 19);
    row("Label5", "fraConnection", QStringLiteral("Bit di stop:"), 12, 88, 59, 19);
    row("Frame1", "fraSettings", QStringLiteral("Velocità massima"), 12, 42, 156, 58);
    row("cboSpeed", "Frame1", QString(), 25, 22, 113, 21);
    row("cmdCancel", "fraSettings", QStringLiteral("Annulla"), 289, 71, 72, 20);
    // The options stand 20 pixels apart and are all 73 wide, which is the width the click test
    // depends on.
    row("optFlow_0", "Frame5", QStringLiteral("Nessuno"), 12, 23, 73, 17);
    row("optFlow_1", "Frame5", QStringLiteral("Xon/Xoff"), 12, 43, 73, 17);
    row("optFlow_2", "Frame5", QStringLiteral("RTS"), 12, 63, 73, 17);
    row("optFlow_3", "Frame5", QStringLiteral("Xon/RTS"), 12, 83, 73, 17);
}

void TestComSetForm::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, rect);

    Fixture f;
    f.open();
    const QWidget *w = f.form->findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->geometry(), rect);
    QString shown;
    // Where the caption is found depends on the type of control. A list matches none of these
    // branches and leaves the text empty, as its row expects. A tab widget with more or fewer than
    // one page gives a text such as "(2 tabs)", which fails and says why.
    if (auto *tab = qobject_cast<const QTabWidget *>(w))
        shown = tab->count() == 1 ? tab->tabText(0) : QStringLiteral("(%1 tabs)").arg(tab->count());
    else if (auto *box = qobject_cast<const QGroupBox *>(w))
        shown = box->title();
    else if (auto *button = qobject_cast<const QAbstractButton *>(w))
        shown = button->text();
    else if (auto *label = qobject_cast<const QLabel *>(w))
        shown = label->text();
    QCOMPARE(shown, caption);
}

void TestComSetForm::placement()
{
    Fixture f;
    f.open();
    QCOMPARE(f.form->size(), QSize(401, 284));
    const QRect screen = f.form->screen()->geometry();
    // One pixel of slack, because the centre of a rectangle is rounded to whole pixels and an odd
    // width such as 401 need not halve the same way as the screen's.
    QVERIFY2(qAbs(f.form->frameGeometry().center().x() - screen.center().x()) <= 1
                 && qAbs(f.form->frameGeometry().center().y() - screen.center().y()) <= 1,
             "not centred on the screen");

    // fraSettings keeps its size, sits at the corner of the tab's page and in front of it.
    const auto *tab = f.find<QTabWidget>("tabSettings");
    const QWidget *fra = f.find("fraSettings");
    QCOMPARE(fra->parentWidget(), f.form.data());
    QCOMPARE(fra->size(), QSize(363, 233));
    // The frame is not a child of the page, so the page's origin is first translated into the
    // window's coordinates before the two are compared.
    QCOMPARE(fra->pos(), tab->currentWidget()->mapTo(f.form, QPoint(0, 0)));
    // A point just inside the far corner of the frame. childAt() returns the topmost control
    // there, so if the tab widget were in front it would be found instead of the frame or
    // something in it.
    const QPoint inside = fra->geometry().bottomRight() - QPoint(2, 2);
    QWidget *hit = f.form->childAt(inside);
    QVERIFY(hit == fra || fra->isAncestorOf(hit));
}

void TestComSetForm::windowDecorations()
{
    Fixture f;
    f.open();
    const Qt::WindowFlags flags = f.form->windowFlags();
    QCOMPARE(f.form->windowTitle(), QStringLiteral("Proprietà porta di comunicazione"));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    // Equal limits mean that the user cannot resize the window, which the fixed pixel layout
    // needs.
    QCOMPARE(f.form->minimumSize(), f.form->maximumSize());
    QVERIFY(!f.form->isModal());
    QVERIFY(f.find<QPushButton>("cmdOK")->isDefault());
    QVERIFY(!f.find<QPushButton>("cmdCancel")->isDefault());
    // Its own picture, not the application's.
    const QImage icon = f.form->windowIcon().pixmap(32, 32).toImage();
    QCOMPARE(icon.size(), QSize(32, 32));
    // A grey plug with yellow pins on a navy cable, on a clear background.
    const struct { QPoint at; QRgb colour; } pixels[] = {
        {{0, 0}, qRgba(0, 0, 0, 0)},           {{15, 21}, qRgb(0x80, 0x80, 0x80)},
        {{7, 12}, qRgb(0xff, 0xff, 0x00)},     {{9, 18}, qRgb(0xff, 0xff, 0x00)},
        {{6, 11}, qRgb(0x00, 0x00, 0x00)},     {{15, 28}, qRgb(0x00, 0x00, 0x80)},
        {{2, 28}, qRgba(0, 0, 0, 0)},
    };
    // The alpha value is part of the comparison. Without it the clear corner at (0, 0) and the
    // black pixel at (6, 11) would count as the same colour.
    for (const auto &px : pixels)
        QCOMPARE(QColor::fromRgba(icon.pixel(px.at)), QColor::fromRgba(px.colour));
    QVERIFY(icon.pixelColor(16, 16).alpha() > 0);
}

void TestComSetForm::tabOrder()
{
    Fixture f;
    // Decides which option is on, and so which one Tab is expected to enter.
    f.port.mode = 2;
    f.open();
    QApplication::setActiveWindow(f.form);
    // Until a window is active the application has no focus widget, and the loop below would work
    // on a null pointer.
    QVERIFY(QTest::qWaitForWindowActive(f.form));
    f.find("tabSettings")->setFocus();

    QStringList visited;
    // Nine stops: the tab strip and the eight controls listed below. Each is recorded before Tab
    // is pressed, so the ninth press should lead back to the first.
    for (int i = 0; i < 9; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The tab strip takes focus through its tab bar, and Tab comes round to it again.
    QCOMPARE(QApplication::focusWidget()->objectName(), visited[0]);
    QVERIFY(f.find("tabSettings")->isAncestorOf(QApplication::focusWidget()));
    // The options are one stop, entered at the one that is on.
    QCOMPARE(visited.mid(1), latin1({"cmdOK", "cboPort", "cboDataBits", "cboParity",
                                     "cboStopBits", "cboSpeed", "cmdCancel", "optFlow_2"}));

    // Going backwards from the tab strip wraps to the last stop, and one step more must leave the
    // whole group of options, not move to another option in it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), f.option(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), f.find("cmdCancel"));

    // The access key of "&Controllo di flusso" leads into the options.
    QTest::keyClick(f.form, Qt::Key_C, Qt::AltModifier);
    // The focus was on cmdCancel just before, so it can only be here because the access key moved
    // it.
    QCOMPARE(QApplication::focusWidget(), f.option(2));
}

void TestComSetForm::portToolTips()
{
#ifdef Q_OS_WIN
    // Ports of Windows' own form: one the system lists, and COM250, which it has not.
    const QList<QSerialPortInfo> system = QSerialPortInfo::availablePorts();
    if (system.isEmpty())
        QSKIP("this machine lists no serial port");
    const QString present = system.first().portName();
    const QString missing = QStringLiteral("COM250");
#else
    // An ordinary file is enough to count as present. It exists for as long as this object lives,
    // so the object stays in the test's scope until the end.
    QTemporaryFile device;
    QVERIFY(device.open());
    const QString present = device.fileName();
    const QString missing = present + QStringLiteral(".missing");
#endif
    // A machine where every ttyS name is a UART and the console is elsewhere.
    SystemStates lister;
    // ttyS0 to ttyS15 are the defaults behind Com1 to Com16. With all of them usable, the ports
    // that have no entry in the store also get a tooltip that begins with "Apre ".
    for (int i = 0; i < 16; ++i)
        QVERIFY(lister.sysfs.uart(i));
    QVERIFY(lister.sysfs.console("tty0\n"));
    Fixture f;
    f.lister = &lister;
    // The store's key is in capitals, COM3, while the list shows Com3 for the same port.
    f.store.put(AppInfo::portsSection, QStringLiteral("COM3"), present);
    f.store.put(AppInfo::portsSection, QStringLiteral("COM4"), missing);
    f.open();

    const QComboBox *ports = f.list("cboPort");
    QCOMPARE(ports->itemText(2), QStringLiteral("Com3"));
    QCOMPARE(ports->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("Apre %1 (presente)").arg(present));
    QCOMPARE(ports->itemData(3, Qt::ToolTipRole).toString(),
             QStringLiteral("Apre %1 (non trovato)").arg(missing));
    for (int i = 0; i < ports->count(); ++i)
        QVERIFY2(ports->itemData(i, Qt::ToolTipRole).toString().startsWith(QStringLiteral("Apre ")),
                 qPrintable(ports->itemText(i)));
}

// A port that opens nothing says why in its tooltip, and the settings window still
// offers it (the port window is where it gets a device).
void TestComSetForm::portToolTipsSayWhyAPortOpensNothing()
{
#ifdef Q_OS_WIN
    QSKIP("Windows opens COMn whatever the machine");
#else
    SystemStates lister;
    QVERIFY(lister.sysfs.console("tty0 ttyS0\n"));
    // One case for each outcome: ttyS0 is the console, ttyS1 has no port behind it, and ttyS2 is
    // usable. They are seen as Com1, Com2 and Com3, one number higher than the device.
    QVERIFY(lister.sysfs.uart(0) && lister.sysfs.uart(1, "0\n") && lister.sysfs.uart(2));
    Fixture f;
    f.lister = &lister;
    f.open();

    const QComboBox *ports = f.list("cboPort");
    QCOMPARE(ports->itemData(0, Qt::ToolTipRole).toString(),
             QStringLiteral("/dev/ttyS0 è la console del sistema: la porta Com1 non apre nulla finché non è "
                            "assegnata a un dispositivo (morvane-ctl map 1 DISPOSITIVO, o la finestra \"Porte "
                            "seriali\" del pannello)"));
    QCOMPARE(ports->itemData(1, Qt::ToolTipRole).toString(),
             QStringLiteral("Dietro /dev/ttyS1 non c'è una porta seriale: la porta Com2 non apre nulla finché non "
                            "è assegnata a un dispositivo (morvane-ctl map 2 DISPOSITIVO, o la finestra \"Porte "
                            "seriali\" del pannello)"));
    // Only the beginning is compared. The part in brackets says whether the device is there, and
    // that is asked of the real machine, so it can differ from one to the next.
    QVERIFY2(ports->itemData(2, Qt::ToolTipRole).toString().startsWith(QStringLiteral("Apre /dev/ttyS2 (")),
             qPrintable(ports->itemData(2, Qt::ToolTipRole).toString()));
    // The reason appears in the tooltip alone. The item keeps its usual text.
    QCOMPARE(ports->itemText(0), QStringLiteral("Com1"));
#endif
}

// The twips layout is tight; the window's font must leave every label and list item
// readable in full, not clipped by the control beside it.
void TestComSetForm::textsFitTheirControls()
{
    Fixture f;
    f.open();
    for (const char *name : {"Label1", "Label3", "Label4", "Label5"}) {
        const auto *label = f.find<QLabel>(name);
        QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(), name);
    }
    for (const char *name : {"cboPort", "cboSpeed", "cboDataBits", "cboParity", "cboStopBits"}) {
        QComboBox *list = f.list(name);
        QStyleOptionComboBox option;
        option.initFrom(list);
        // The area left for the text once the arrow and the border are taken off. Measuring
        // against the full width of the list would let an item pass that runs under the arrow.
        const QRect text = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, list);
        // Every item is measured, not just the current one, since the user can pick any of them.
        for (const QString &item : texts(list))
            QVERIFY2(list->fontMetrics().horizontalAdvance(item) <= text.width(),
                     qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), item)));
    }
}

// Supplies main() with the application object that widgets need. The moc file has to be included
// below because the test class is declared in this source file and not in a header.
QTEST_MAIN(TestComSetForm)
#include "test_comsetform.moc"
