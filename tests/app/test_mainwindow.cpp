/*
 * Drives the main window with simulated clicks and keys and checks its layout, menus, lamps,
 * status panels and focus. Each test makes its own rig, with build() where the window alone is
 * enough and start() where the running program is needed. A click opens the port, sends a command
 * such as L11, waits for a number, sets the lamps from its bits and closes the port, all before
 * the simulated click returns. Replies and hooks must therefore be in place before the click, and
 * what happens during the wait can be seen only from the pump's or the boxes' callbacks.
 */
#include "app/lamp.h"
#include "app/mainwindow.h"
#include "base/appinfo.h"
#include "device/systemserialport.h"
#include "support/testapp.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The dark red of a lamp that is out; a lit one is QColor(255, 0, 0).
const QColor offColour(128, 0, 0);

// The index counts from 0 while captions and commands count from 1: on(rig, 2) is the "ON" button
// of LED 3 and sends L31.
QPushButton *on(const TestApp &rig, int i) { return rig.button(QStringLiteral("Command1_%1").arg(i)); }
QPushButton *off(const TestApp &rig, int i) { return rig.button(QStringLiteral("Command2_%1").arg(i)); }

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void layout();
    void geometry_data();
    void geometry();
    void tabOrder();
    void menus();
    void startup();
    void click_data();
    void click();
    void buttonsLockedDuringTheWait();
    void ledStatus_data();
    void ledStatus();
    void closedDuringTheWait_data();
    void closedDuringTheWait();
    void exitClosesTheWindow();
    void openFailureExplainedInTheToolTip();
    void openFailureOfTheRealPortExplained();
    void keyboardKeepsTheFocusAcrossASwitch_data();
    void keyboardKeepsTheFocusAcrossASwitch();
    void statusPanels_data();
    void statusPanels();
    void lampPaintedBeforeThePortCloses_data();
    void lampPaintedBeforeThePortCloses();
    void lampPaintsItsFramesColourAroundIt();
    void unreadableSafetyToldOnce();
};

// Uses build() without start(), so both status panels are still empty when they are checked at the
// end.
void TestMainWindow::layout()
{
    FakeApp rig;
    MainWindow *window = rig.build().mainWindow();
    QCOMPARE(window->objectName(), QStringLiteral("main"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Vandelo"));
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->minimumSize(), window->maximumSize());  // cannot be resized

    for (int i = 0; i < 4; ++i) {
        auto *frame = rig.find<QGroupBox>(QStringLiteral("Frame1_%1").arg(i));
        QCOMPARE(frame->title(), QStringLiteral("LED %1").arg(i + 1));
        QCOMPARE(on(rig, i)->text(), QStringLiteral("ON"));
        QCOMPARE(off(rig, i)->text(), QStringLiteral("OFF"));
        QCOMPARE(on(rig, i)->parentWidget(), frame);
        QCOMPARE(off(rig, i)->parentWidget(), frame);
    }
    QCOMPARE(rig.lamps(), QStringLiteral("0000"));
    // The lamp is painted, not just stored: the centre pixel carries the colour.
    const QImage image = rig.find(QStringLiteral("Shape1_0"))->grab().toImage();
    // For a lamp of 33 by 25 pixels the integer division picks pixel (16, 12), well inside the
    // circle.
    QCOMPARE(QColor(image.pixel(image.width() / 2, image.height() / 2)), offColour);
    QCOMPARE(rig.panel(1), QString());
    QCOMPARE(rig.panel(2), QString());
}

// In pixels at 96 dpi, each relative to its container.
void TestMainWindow::geometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("rect");
    // An empty name stands for the central widget, which geometry() handles apart from the named
    // ones.
    QTest::newRow("client area") << "" << QRect(0, 0, 362, 229);
    QTest::newRow("Toolbar1") << "Toolbar1" << QRect(0, 0, 362, 42);
    // The frames start 88 pixels apart, each 81 wide with a gap of 7, so the last one ends at 272
    // + 81 = 353 of 362.
    QTest::newRow("Frame1_0") << "Frame1_0" << QRect(8, 24, 81, 161);
    QTest::newRow("Frame1_1") << "Frame1_1" << QRect(96, 24, 81, 161);
    QTest::newRow("Frame1_2") << "Frame1_2" << QRect(184, 24, 81, 161);
    QTest::newRow("Frame1_3") << "Frame1_3" << QRect(272, 24, 81, 161);
    // The lamp and the two buttons have the same rectangle in each frame, because positions are
    // relative to the frame and not to the window.
    for (int i = 0; i < 4; ++i) {
        const QByteArray n = QByteArray::number(i);
        QTest::newRow("Shape1_" + n) << QString::fromLatin1("Shape1_" + n) << QRect(24, 24, 33, 25);
        QTest::newRow("Command1_" + n) << QString::fromLatin1("Command1_" + n) << QRect(8, 64, 65, 41);
        QTest::newRow("Command2_" + n) << QString::fromLatin1("Command2_" + n) << QRect(8, 112, 65, 41);
    }
    // Closes off the client area at the bottom: 204 + 25 = 229, its full height.
    QTest::newRow("StatusBar1") << "StatusBar1" << QRect(0, 204, 362, 25);
}

void TestMainWindow::geometry()
{
    QFETCH(QString, name);
    QFETCH(QRect, rect);
    FakeApp rig;
    MainWindow *window = rig.build().mainWindow();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QWidget *w = name.isEmpty() ? window->centralWidget() : rig.find(name);
    // Only the size of the central widget is compared, with its origin set to (0, 0), since its
    // position in the window depends on the menu bar above it.
    QCOMPARE(name.isEmpty() ? QRect(QPoint(0, 0), w->size()) : w->geometry(), rect);
}

void TestMainWindow::tabOrder()
{
    FakeApp rig;
    rig.start();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window()));
    // The order starts at "OFF" of LED 1 and goes back to its "ON"; for the other three LEDs "ON"
    // comes first.
    const QStringList expected{"Command2_0", "Command1_0", "Command1_1", "Command2_1",
                               "Command1_2", "Command2_2", "Command1_3", "Command2_3"};
    QWidget *w = off(rig, 0);
    QStringList order;
    for (int i = 0; i < expected.size(); ++i) {
        order << w->objectName();
        w = w->nextInFocusChain();
        // The focus chain also holds labels, frames and other widgets, which are stepped over. It
        // is a ring, so the search ends at the latest when it comes back to the starting button.
        while (w->focusPolicy() == Qt::NoFocus || !qobject_cast<QPushButton *>(w))
            w = w->nextInFocusChain();
    }
    QCOMPARE(order, expected);
}

void TestMainWindow::menus()
{
    FakeApp rig;
    const QList<QAction *> top = rig.build().mainWindow()->menuBar()->actions();
    QStringList titles;
    for (QAction *a : top)
        titles << a->text();
    QCOMPARE(titles, (QStringList{"File", "Opzioni", "?"}));
    // Menus are looked up by object name, which need not be the title: the one shown as "?" is
    // called INFO.
    const struct { const char *menu, *item, *text; } items[] = {
        {"File", "Exit", "Exit"}, {"Opzioni", "com_set", "Setup COM"}, {"INFO", "About", "About"}};
    for (const auto &i : items) {
        auto *menu = rig.window()->findChild<QMenu *>(QString::fromLatin1(i.menu));
        QVERIFY(menu);
        auto *action = rig.window()->findChild<QAction *>(QString::fromLatin1(i.item));
        QVERIFY(action);
        QVERIFY(menu->actions().contains(action));
        QCOMPARE(action->text(), QString::fromLatin1(i.text));
        // A shortcut would work without the menu being open, so each of these entries must have
        // none.
        QVERIFY(action->shortcut().isEmpty());
    }
}

void TestMainWindow::startup()
{
    FakeApp rig;
    // Stored before start(), because the settings are expected to be on the port as soon as the
    // program is up.
    rig.store.put(QStringLiteral("Properties"), QStringLiteral("Settings"), QStringLiteral("19200,e,7,2"));
    rig.store.put(QStringLiteral("Properties"), QStringLiteral("CommPort"), QStringLiteral("3"));
    rig.start();
    QCOMPARE(rig.panel(1), QStringLiteral("Vandelo 1.0"));
    QCOMPARE(rig.port()->settings(), QStringLiteral("19200,e,7,2"));
    QCOMPARE(rig.port()->commPort(), qint16(3));

    FakeApp refused;
    // Three fields where the first rig has four, the stop bits missing. The start is then answered
    // by one box, and panel 1 stays empty.
    refused.store.put(QStringLiteral("Properties"), QStringLiteral("Settings"), QStringLiteral("9600,n,8"));
    refused.start();
    QCOMPARE(refused.boxes.shown.size(), 1);
    QCOMPARE(refused.panel(1), QString());
}

// The command is L, the LED's number, then 1 for on or 0 for off. The reply is a sum of 1, 2, 4
// and 8 for LEDs 1 to 4, and the lamps are written with LED 1 at the left.
void TestMainWindow::click_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("lamps");
    QTest::newRow("ON of LED 3") << "Command1_2" << QByteArray("4\r\n") << QByteArray("L31") << "0010";
    // 5 is 1 + 4, so LEDs 1 and 3 stay lit and LED 2 goes out.
    QTest::newRow("OFF of LED 2") << "Command2_1" << QByteArray("5\r\n") << QByteArray("L20") << "1010";
    // This reply has no line end and still counts in full: 12 is 4 + 8, which lights LEDs 3 and 4.
    QTest::newRow("ON of LED 4") << "Command1_3" << QByteArray("12") << QByteArray("L41") << "0011";
    QTest::newRow("no answer keeps the lamps") << "Command1_0" << QByteArray() << QByteArray("L11") << "1111";
}

void TestMainWindow::click()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, sent);
    QFETCH(QString, lamps);
    FakeApp rig;
    rig.start();
    // All four lamps are lit first, so the test sees that a reply sets every lamp and not just the
    // clicked one: after ON of LED 3 with reply 4, the other three are out.
    rig.window()->led_status(15);
    rig.answerWith(reply);
    QTest::mouseClick(rig.button(button), Qt::LeftButton);
    QCOMPARE(rig.port()->sent, sent);
    QCOMPARE(rig.lamps(), lamps);
    // Only the missing answer brings up a box; the port is closed and the buttons are enabled
    // again in either case.
    QCOMPARE(rig.boxes.shown.size(), reply.isEmpty() ? 1 : 0);
    QVERIFY(!rig.port()->open);
    QCOMPARE(rig.buttonsEnabled(), QList<bool>(8, true));
    QCOMPARE(rig.panel(2), QStringLiteral("STATO COM  1: Disconnesso"));
}

void TestMainWindow::buttonsLockedDuringTheWait()
{
    FakeApp rig;
    rig.start();
    QList<bool> during;
    QString panelDuring;
    // Runs inside the wait of the click below. The captured locals outlive it, since that click
    // returns before they go out of scope.
    rig.pump.onPass = [&](int pass) {
        if (pass == 0) {
            during = rig.buttonsEnabled();
            panelDuring = rig.panel(2);
            // A second click while waiting is not taken.
            QTest::mouseClick(on(rig, 1), Qt::LeftButton);
        }
        // The reply comes only on the second pass, so the first pass is certain to see the panel
        // still waiting.
        if (pass == 1)
            rig.port()->rxBuffer = "1\r\n";
    };
    QTest::mouseClick(on(rig, 0), Qt::LeftButton);
    QCOMPARE(during, QList<bool>(8, false));
    QCOMPARE(panelDuring, QStringLiteral("STATO COM  1: Connesso"));
    // Had the second click been taken, L21 would be here as well.
    QCOMPARE(rig.port()->sent, QByteArray("L11"));
    QCOMPARE(rig.buttonsEnabled(), QList<bool>(8, true));
}

void TestMainWindow::ledStatus_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("lamps");
    QTest::newRow("0") << 0 << "0000";
    QTest::newRow("15") << 15 << "1111";
    QTest::newRow("5") << 5 << "1010";
    QTest::newRow("10") << 10 << "0101";
    // 21 is 16 + 4 + 1; the 16 belongs to no lamp and is ignored, which leaves the same picture as
    // 5.
    QTest::newRow("21") << 21 << "1010";
    // In two's complement -2 has every bit set but the lowest, so only LED 1 is out.
    QTest::newRow("-2") << -2 << "0111";
    // The lowest value of a qint16 has bit 15 alone set, so none of the four lamps lights.
    QTest::newRow("-32768") << -32768 << "0000";
}

void TestMainWindow::ledStatus()
{
    QFETCH(int, value);
    QFETCH(QString, lamps);
    FakeApp rig;
    rig.build();
    rig.window()->led_status(qint16(value));
    QCOMPARE(rig.lamps(), lamps);
    // The same value again must change nothing: the lamps are set from the bits, not toggled.
    rig.window()->led_status(qint16(value));
    QCOMPARE(rig.lamps(), lamps);
}

void TestMainWindow::closedDuringTheWait_data()
{
    QTest::addColumn<bool>("duringBox");
    QTest::newRow("while waiting") << false;
    QTest::newRow("while the warning is open") << true;
}

// Closing from the menu while the exchange waits: the exchange stops touching the window,
// and the window goes away once the exchange has let go. ASan checks the rest.
void TestMainWindow::closedDuringTheWait()
{
    QFETCH(bool, duringBox);
    FakeApp rig;
    rig.start();
    // A QPointer turns null when the button is deleted, so it can still be tested after the window
    // is gone.
    QPointer<QPushButton> button = on(rig, 2);
    auto close = [&] {
        rig.choose(QStringLiteral("Exit"));
        QCoreApplication::processEvents();
        // Forces any pending deleteLater() through. The window has to survive this, or the
        // exchange further up the stack would return into a deleted object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A failure here leaves only the lambda, but Qt Test still records the whole test as
        // failed.
        QVERIFY(rig.window());  // still there while the exchange runs
        QVERIFY(!rig.window()->isVisible());
    };
    if (duringBox)
        rig.boxes.onShow = [&](const FakeBoxes::Box &) { close(); };
    else
        rig.pump.onPass = [&](int pass) {
            if (pass == 1)
                close();
        };
    QTest::mouseClick(button, Qt::LeftButton);
    // The click has returned, so the exchange is over. No event loop runs between these lines, and
    // the deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!rig.window());
    QVERIFY(!button);
}

// The counterpart without an exchange: nothing holds the window back, so it is gone with the first
// delivery of deferred deletions.
void TestMainWindow::exitClosesTheWindow()
{
    FakeApp rig;
    rig.start();
    rig.choose(QStringLiteral("Exit"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!rig.window());
}

// A click that cannot open the port shows no box and leaves the panel's text alone; only
// the tooltip says why, always for the latest click, and a click that gets through clears it.
void TestMainWindow::openFailureExplainedInTheToolTip()
{
    FakeApp rig;
    rig.start();
    auto *panel = rig.find<QLabel>(QStringLiteral("StatusBar1_panel2"));

    // Makes the fake port refuse to open, with this text as the reason the tooltip must show.
    rig.port()->failWrite(QStringLiteral("PortOpen=1"), QStringLiteral("Com1 occupata"));
    QTest::mouseClick(on(rig, 0), Qt::LeftButton);
    QCOMPARE(panel->toolTip(), QStringLiteral("Com1 occupata"));
    QCOMPARE(panel->text(), QStringLiteral("STATO COM  1: Disconnesso"));
    QCOMPARE(rig.boxes.shown.size(), 0);
    QCOMPARE(rig.port()->sent, QByteArray());

    rig.port()->number = 3;
    // Another port and another text than before, so a tooltip left over from the first click would
    // not pass.
    rig.port()->failWrite(QStringLiteral("PortOpen=1"), QStringLiteral("Com3 non trovata"));
    QTest::mouseClick(off(rig, 2), Qt::LeftButton);
    QCOMPARE(panel->toolTip(), QStringLiteral("Com3 non trovata"));
    QCOMPARE(panel->text(), QStringLiteral("STATO COM  3: Disconnesso"));

    // From here the port opens again, and the click that gets through must empty the tooltip.
    rig.port()->failingWrites.clear();
    rig.answerWith("1\r\n");
    QTest::mouseClick(on(rig, 0), Qt::LeftButton);
    QCOMPARE(rig.port()->sent, QByteArray("L11"));
    QCOMPARE(panel->toolTip(), QString());
    QCOMPARE(rig.boxes.shown.size(), 0);
}

// The real port's own words reach the tooltip: which port, which device, and that it is missing.
void TestMainWindow::openFailureOfTheRealPortExplained()
{
#ifdef Q_OS_WIN
    // A port of Windows' own form that the system does not have.
    const QString device = QStringLiteral("COM250");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The directory was created a moment ago and is empty, so this device cannot exist.
    const QString device = dir.filePath(QStringLiteral("rfcomm0"));
#endif
    LineApp rig;
    // Done before start(), so that Com1 already stands for the missing device when the program
    // comes up.
    rig.mapDevice(device);
    rig.start();

    QTest::mouseClick(on(rig, 0), Qt::LeftButton);
    auto *panel = rig.find<QLabel>(QStringLiteral("StatusBar1_panel2"));
    // Each thing said once: the port, its device, missing.
    QVERIFY2(panel->toolTip().startsWith(QStringLiteral("La porta Com1 (")), qPrintable(panel->toolTip()));
    QVERIFY2(panel->toolTip().endsWith(QStringLiteral(") non esiste")), qPrintable(panel->toolTip()));
    QVERIFY2(panel->toolTip().contains(device), qPrintable(panel->toolTip()));
    QCOMPARE(panel->text(), QStringLiteral("STATO COM  1: Disconnesso"));
    QCOMPARE(rig.boxes.shown.size(), 0);
}

void TestMainWindow::keyboardKeepsTheFocusAcrossASwitch_data()
{
    QTest::addColumn<int>("tabs");  // from "OFF" of LED 1
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("next");  // where Tab goes on to
    // Tab follows the order checked in tabOrder(). From "OFF" of LED 1 the four steps are
    // Command1_0, Command1_1, Command2_1 and Command1_2.
    QTest::newRow("ON of LED 3") << 4 << "Command1_2" << QByteArray("L31") << "Command2_2";
    QTest::newRow("OFF of LED 1") << 0 << "Command2_0" << QByteArray("L10") << "Command1_0";
    // The last button in the ring, so the next Tab wraps round to the first.
    QTest::newRow("OFF of LED 4") << 7 << "Command2_3" << QByteArray("L40") << "Command2_0";
}

// Tab to a button and press Space: the switch runs, and the focus is still on that
// button afterwards, so Space repeats it and Tab goes on from there.
void TestMainWindow::keyboardKeepsTheFocusAcrossASwitch()
{
    QFETCH(int, tabs);
    QFETCH(QString, button);
    QFETCH(QByteArray, command);
    QFETCH(QString, next);
    FakeApp rig;
    rig.start();
    // Without an active window QApplication::focusWidget() is null, and the key clicks below would
    // have no target.
    QApplication::setActiveWindow(rig.window());
    QVERIFY(QTest::qWaitForWindowActive(rig.window()));
    // The board answers every exchange at once.
    rig.pump.onPass = [&](int) {
        // Fills the buffer only while the port is open and nothing is waiting to be read, so one
        // reply is not laid over another. The answer is 4 whichever button was pressed, hence
        // "0010" in each row.
        if (rig.port() && rig.port()->open && rig.port()->rxBuffer.isEmpty())
            rig.port()->rxBuffer = "4\r\n";
    };

    off(rig, 0)->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < tabs; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), rig.button(button));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(rig.port()->sent, command);
    QCOMPARE(rig.lamps(), QStringLiteral("0010"));
    // The buttons are disabled during the wait, and Qt moves the focus off a widget that gets
    // disabled, so the window has to give it back.
    QCOMPARE(QApplication::focusWidget(), rig.button(button));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // The fake port collects what is sent over all exchanges: after two presses the first row has
    // L31L31.
    QCOMPARE(rig.port()->sent, command + command);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), rig.button(next));
}

// In pixels at 96 dpi, in the status bar: panel 1 at its left edge, 1440 twips wide, and
// panel 2 straight after it, 3945 twips wide, so that both lie inside the 5430-twip bar.
void TestMainWindow::statusPanels_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<QRect>("rect");
    // A pixel at 96 dpi is 15 twips: 1440 / 15 = 96 for this panel, 3945 / 15 = 263 for the next,
    // 5430 / 15 = 362 for the bar. The panels end at 96 + 263 = 359, inside it.
    QTest::newRow("panel 1") << 1 << QRect(0, 3, 96, 20);
    QTest::newRow("panel 2") << 2 << QRect(96, 3, 263, 20);
}

void TestMainWindow::statusPanels()
{
    QFETCH(int, panel);
    QFETCH(QRect, rect);
    FakeApp rig;
    rig.start();
    rig.answerWith("1\r\n");
    // A full exchange puts text into both panels before their places are measured, so a label that
    // grew with its text would be caught.
    QTest::mouseClick(on(rig, 0), Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(rig.window()));
    auto *label = rig.find<QLabel>(QStringLiteral("StatusBar1_panel%1").arg(panel));
    QCOMPARE(label->parentWidget(), rig.find(QStringLiteral("StatusBar1")));
    QCOMPARE(label->geometry(), rect);
    QVERIFY(label->isVisible());
    QCOMPARE(rig.find(QStringLiteral("StatusBar1"))->width(), 362);
}

namespace {

// Notes, for every paint of the lamp, its colour then and whether the port was still open.
class PaintWatch : public QObject
{
public:
    // The watch keeps a reference to the rig, so it has to be declared after it and go first. The
    // widget must really be a Lamp, because the filter casts it without a check.
    PaintWatch(QWidget *lamp, const FakeApp &rig) : m_rig(rig) { lamp->installEventFilter(this); }
    QList<QPair<QColor, bool>> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter sees the event before the widget does, so the colour noted is the one this
        // paint is about to use.
        if (event->type() == QEvent::Paint)
            paints.append({static_cast<Lamp *>(watched)->fillColor(), m_rig.port()->open});
        // Lets the event through; returning true would swallow it and the lamp would not be
        // painted.
        return false;
    }

private:
    const FakeApp &m_rig;
};

} // namespace

void TestMainWindow::lampPaintedBeforeThePortCloses_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("lamp");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("ON of LED 1") << "Command1_0" << QByteArray("1\r\n") << 0 << QColor(255, 0, 0);
    // 11 is 1 + 2 + 8; the missing 4 is LED 3, whose lamp goes dark.
    QTest::newRow("OFF of LED 3") << "Command2_2" << QByteArray("11\r\n") << 2 << offColour;
}

// The lamp is what the user waits for: it reaches the screen while the exchange still holds
// the line, not on the event loop's next pass after the close and the status texts.
void TestMainWindow::lampPaintedBeforeThePortCloses()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, reply);
    QFETCH(int, lamp);
    QFETCH(QColor, colour);
    FakeApp rig;
    rig.start();
    // Starts from the opposite state, all lit for the OFF row and all out for the ON row, so the
    // reply really changes the lamp and calls for a paint.
    rig.window()->led_status(lamp == 2 ? 15 : 0);
    QVERIFY(QTest::qWaitForWindowExposed(rig.window()));
    // Delivers repaints still pending from led_status() before the watch begins, so the first
    // paint noted belongs to the exchange.
    QCoreApplication::sendPostedEvents();
    PaintWatch watch(rig.find(QStringLiteral("Shape1_%1").arg(lamp)), rig);
    rig.answerWith(reply);
    QTest::mouseClick(rig.button(button), Qt::LeftButton);
    QVERIFY(!rig.port()->open);
    QVERIFY2(!watch.paints.isEmpty(), "the lamp was not painted during the exchange");
    // Only the first paint counts; later ones, after the port has closed, do no harm.
    QCOMPARE(watch.paints.first().first, colour);
    QVERIFY2(watch.paints.first().second, "the lamp was painted only after the port closed");
}

// The lamp paints its own rectangle alone, over the colour its frame has there: no square
// of another colour shows around the circle.
void TestMainWindow::lampPaintsItsFramesColourAroundIt()
{
    FakeApp rig;
    rig.start();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window()));
    rig.window()->led_status(1);
    QWidget *lamp = rig.find(QStringLiteral("Shape1_0"));
    QWidget *frame = rig.find(QStringLiteral("Frame1_0"));
    // Grabbing the frame draws its children too, so the lamp and its surroundings are in one image
    // and share the frame's coordinates.
    const QImage image = frame->grab().toImage();
    const QRect at = lamp->geometry();
    // Beside the lamp, within the frame, and at the lamp's own corners.
    const QColor beside = image.pixelColor(at.left() - 2, at.center().y());
    // Were the lamp not drawn at all, the corners would match their surroundings anyway; this
    // makes sure there is something to see.
    QVERIFY(beside != QColor(image.pixelColor(at.center())));
    for (const QPoint corner : {at.topLeft(), at.topRight(), at.bottomLeft(), at.bottomRight()})
        QCOMPARE(image.pixelColor(corner), beside);
    QCOMPARE(image.pixelColor(at.center()), QColor(255, 0, 0));
}

// A limit or group the user edited by hand and that does not read is not obeyed: a box says
// so before the switch goes on, once for each such text, and again once it changes.
void TestMainWindow::unreadableSafetyToldOnce()
{
    FakeApp rig;
    rig.store.put(QStringLiteral("Safety"), QStringLiteral("Interlock"), QStringLiteral("1+1"));
    rig.start();
    // Each on to another output, so that no command waits for its output's turn.
    int output = 0;
    const auto clickOn = [&rig, &output] {
        // Adds one lamp with each click: (2 << 0) - 1 = 1, then 3, then 7, as if each earlier
        // output had stayed on.
        rig.answerWith(QByteArray::number((2 << output) - 1) + "\r\n", rig.pump.passes);
        QTest::mouseClick(on(rig, output++), Qt::LeftButton);
    };
    clickOn();
    QCOMPARE(rig.boxes.shown.size(), 1);
    QVERIFY2(rig.boxes.shown.first().text.startsWith(QStringLiteral("Impostazioni di sicurezza non valide, non applicate:\n"
                                                                    "Interlock=\"1+1\" ignorato")),
             qPrintable(rig.boxes.shown.first().text));
    QCOMPARE(rig.port()->sent, QByteArray("L11"));
    // The same unreadable text as before, so the count of boxes stays at one.
    clickOn();
    QCOMPARE(rig.boxes.shown.size(), 1);
    // Changed while the program runs, so the next click has to read the settings afresh to notice
    // it.
    rig.store.put(QStringLiteral("Safety"), QStringLiteral("MaxOn2"), QStringLiteral("tanto"));
    clickOn();
    QCOMPARE(rig.boxes.shown.size(), 2);
    QVERIFY(rig.boxes.shown.last().text.contains(QStringLiteral("MaxOn2=\"tanto\" ignorato")));
    // Each command went out in spite of the boxes: text that does not read is reported but does
    // not block a switch.
    QCOMPARE(rig.port()->sent, QByteArray("L11L21L31"));
    QCOMPARE(rig.lamps(), QStringLiteral("1110"));
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
