#include "app/lamp.h"
#include "app/mainwindow.h"
#include "app/twips.h"
#include "device/qtserialport.h"
#include "settings/appinfo.h"
#include "support/fakes.h"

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

const QColor onColour(255, 0, 0);
const QColor offColour(128, 0, 0);

struct Rig
{
    FakeStore store;
    FakeClock clock;
    FakePump pump{clock};
    FakeBoxes boxes;
    FakePort *port = new FakePort;
    QPointer<MainWindow> window = new MainWindow(port, {store, clock, pump, boxes});

    ~Rig() { delete window; }
    template<typename T>
    T *child(const QString &name) const
    {
        T *c = window->findChild<T *>(name);
        if (!c)
            qWarning() << "no child" << name;
        return c;
    }
    QPushButton *on(int i) const { return child<QPushButton>(QStringLiteral("Command1_%1").arg(i)); }
    QPushButton *off(int i) const { return child<QPushButton>(QStringLiteral("Command2_%1").arg(i)); }
    Lamp *lamp(int i) const { return child<Lamp>(QStringLiteral("Shape1_%1").arg(i)); }
    QString panel(int n) const { return child<QLabel>(QStringLiteral("StatusBar1_panel%1").arg(n))->text(); }
    QString lamps() const
    {
        QString s;
        for (int i = 0; i < 4; ++i)
            s += lamp(i)->fillColor() == onColour ? u'1' : lamp(i)->fillColor() == offColour ? u'0' : u'?';
        return s;
    }
    QList<bool> buttonsEnabled() const
    {
        QList<bool> states;
        for (int i = 0; i < 4; ++i)
            states << on(i)->isEnabled() << off(i)->isEnabled();
        return states;
    }
    // The board answers on the second pass of the wait.
    void answerWith(const QByteArray &reply)
    {
        pump.onPass = [this, reply](int pass) {
            if (pass == 1)
                port->rxBuffer = reply;
        };
    }
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void layout();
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
};

void TestMainWindow::layout()
{
    Rig rig;
    QCOMPARE(rig.window->objectName(), QStringLiteral("main"));
    QCOMPARE(rig.window->windowTitle(), QStringLiteral("Vandelo"));
    QCOMPARE(rig.window->centralWidget()->size(), twipsSize(5430, 3435));
    const Qt::WindowFlags flags = rig.window->windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window));
    QCOMPARE(rig.window->minimumSize(), rig.window->maximumSize());  // cannot be resized

    for (int i = 0; i < 4; ++i) {
        auto *frame = rig.child<QGroupBox>(QStringLiteral("Frame1_%1").arg(i));
        QVERIFY(frame);
        QCOMPARE(frame->title(), QStringLiteral("LED %1").arg(i + 1));
        QCOMPARE(frame->geometry(), twipsRect(120 + 1320 * i, 360, 1215, 2415));
        QCOMPARE(rig.on(i)->text(), QStringLiteral("ON"));
        QCOMPARE(rig.off(i)->text(), QStringLiteral("OFF"));
        QCOMPARE(rig.on(i)->parentWidget(), frame);
        QCOMPARE(rig.on(i)->geometry(), twipsRect(120, 960, 975, 615));
        QCOMPARE(rig.off(i)->geometry(), twipsRect(120, 1680, 975, 615));
        QCOMPARE(rig.lamp(i)->geometry(), twipsRect(360, 360, 495, 375));
    }
    QCOMPARE(rig.lamps(), QStringLiteral("0000"));
    // The lamp is painted, not just stored: the centre pixel carries the colour.
    const QImage image = rig.lamp(0)->grab().toImage();
    QCOMPARE(QColor(image.pixel(image.width() / 2, image.height() / 2)), offColour);
    QCOMPARE(rig.child<QWidget>(QStringLiteral("StatusBar1"))->geometry(), twipsRect(0, 3060, 5430, 375));
    QCOMPARE(rig.panel(1), QString());
    QCOMPARE(rig.panel(2), QString());
}

void TestMainWindow::tabOrder()
{
    Rig rig;
    rig.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(rig.window));
    const QStringList expected{"Command2_0", "Command1_0", "Command1_1", "Command2_1",
                               "Command1_2", "Command2_2", "Command1_3", "Command2_3"};
    QWidget *w = rig.off(0);
    QStringList order;
    for (int i = 0; i < expected.size(); ++i) {
        order << w->objectName();
        w = w->nextInFocusChain();
        while (w->focusPolicy() == Qt::NoFocus || !qobject_cast<QPushButton *>(w))
            w = w->nextInFocusChain();
    }
    QCOMPARE(order, expected);
}

void TestMainWindow::menus()
{
    Rig rig;
    const QList<QAction *> top = rig.window->menuBar()->actions();
    QStringList titles;
    for (QAction *a : top)
        titles << a->text();
    QCOMPARE(titles, (QStringList{"File", "Opzioni", "?"}));
    const struct { const char *menu, *item, *text; } items[] = {
        {"File", "Exit", "Exit"}, {"Opzioni", "com_set", "Setup COM"}, {"INFO", "About", "About"}};
    for (const auto &i : items) {
        auto *menu = rig.child<QMenu>(QString::fromLatin1(i.menu));
        QVERIFY(menu);
        auto *action = rig.child<QAction>(QString::fromLatin1(i.item));
        QVERIFY(action);
        QVERIFY(menu->actions().contains(action));
        QCOMPARE(action->text(), QString::fromLatin1(i.text));
        QVERIFY(action->shortcut().isEmpty());
    }
}

void TestMainWindow::startup()
{
    Rig rig;
    rig.store.put(QStringLiteral("Properties"), QStringLiteral("Settings"), QStringLiteral("19200,e,7,2"));
    rig.store.put(QStringLiteral("Properties"), QStringLiteral("CommPort"), QStringLiteral("3"));
    rig.window->load();
    QCOMPARE(rig.panel(1), QStringLiteral("Vandelo 1.0"));
    QCOMPARE(rig.port->settings(), QStringLiteral("19200,e,7,2"));
    QCOMPARE(rig.port->commPort(), qint16(3));

    Rig refused;
    refused.store.put(QStringLiteral("Properties"), QStringLiteral("Settings"), QStringLiteral("9600,n,8"));
    refused.window->load();
    QCOMPARE(refused.boxes.shown.size(), 1);
    QCOMPARE(refused.panel(1), QString());
}

void TestMainWindow::click_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("lamps");
    QTest::newRow("ON of LED 3") << "Command1_2" << QByteArray("4\r\n") << QByteArray("L31") << "0010";
    QTest::newRow("OFF of LED 1") << "Command2_0" << QByteArray("5\r\n") << QByteArray("L10") << "1010";
    QTest::newRow("ON of LED 4") << "Command1_3" << QByteArray("12") << QByteArray("L41") << "0011";
    QTest::newRow("no answer keeps the lamps") << "Command1_0" << QByteArray() << QByteArray("L11") << "1111";
}

void TestMainWindow::click()
{
    QFETCH(QString, button);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, sent);
    QFETCH(QString, lamps);
    Rig rig;
    rig.window->show();
    rig.window->led_status(15);
    rig.answerWith(reply);
    QTest::mouseClick(rig.child<QPushButton>(button), Qt::LeftButton);
    QCOMPARE(rig.port->sent, sent);
    QCOMPARE(rig.lamps(), lamps);
    QCOMPARE(rig.boxes.shown.size(), reply.isEmpty() ? 1 : 0);
    QVERIFY(!rig.port->open);
    QCOMPARE(rig.buttonsEnabled(), QList<bool>(8, true));
    QCOMPARE(rig.panel(2), QStringLiteral("STATO COM  1: Disconnesso"));
}

void TestMainWindow::buttonsLockedDuringTheWait()
{
    Rig rig;
    rig.window->show();
    QList<bool> during;
    QString panelDuring;
    rig.pump.onPass = [&](int pass) {
        if (pass == 0) {
            during = rig.buttonsEnabled();
            panelDuring = rig.panel(2);
            // A second click while waiting is not taken.
            QTest::mouseClick(rig.on(1), Qt::LeftButton);
        }
        if (pass == 1)
            rig.port->rxBuffer = "1\r\n";
    };
    QTest::mouseClick(rig.on(0), Qt::LeftButton);
    QCOMPARE(during, QList<bool>(8, false));
    QCOMPARE(panelDuring, QStringLiteral("STATO COM  1: Connesso"));
    QCOMPARE(rig.port->sent, QByteArray("L11"));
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
    QTest::newRow("21") << 21 << "1010";
    QTest::newRow("-2") << -2 << "0111";
    QTest::newRow("-32768") << -32768 << "0000";
}

void TestMainWindow::ledStatus()
{
    QFETCH(int, value);
    QFETCH(QString, lamps);
    Rig rig;
    rig.window->led_status(qint16(value));
    QCOMPARE(rig.lamps(), lamps);
    rig.window->led_status(qint16(value));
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
    Rig rig;
    rig.window->show();
    QPointer<QPushButton> button = rig.on(2);
    auto close = [&] {
        rig.child<QAction>(QStringLiteral("Exit"))->trigger();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(rig.window);  // still there while the exchange runs
        QVERIFY(!rig.window->isVisible());
    };
    if (duringBox)
        rig.boxes.onShow = [&](const FakeBoxes::Box &) { close(); };
    else
        rig.pump.onPass = [&](int pass) {
            if (pass == 1)
                close();
        };
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!rig.window);
    QVERIFY(!button);
}

void TestMainWindow::exitClosesTheWindow()
{
    Rig rig;
    rig.window->show();
    rig.child<QAction>(QStringLiteral("Exit"))->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!rig.window);
}

// A click that cannot open the port shows no box and leaves the panel's text alone; only
// the tooltip says why, always for the latest click, and a click that gets through clears it.
void TestMainWindow::openFailureExplainedInTheToolTip()
{
    Rig rig;
    rig.window->show();
    auto *panel = rig.child<QLabel>(QStringLiteral("StatusBar1_panel2"));
    QVERIFY(panel);

    rig.port->failWrite(QStringLiteral("PortOpen=1"), QStringLiteral("Com1 occupata"));
    QTest::mouseClick(rig.on(0), Qt::LeftButton);
    QCOMPARE(panel->toolTip(), QStringLiteral("Com1 occupata"));
    QCOMPARE(panel->text(), QStringLiteral("STATO COM  1: Disconnesso"));
    QCOMPARE(rig.boxes.shown.size(), 0);
    QCOMPARE(rig.port->sent, QByteArray());

    rig.port->number = 3;
    rig.port->failWrite(QStringLiteral("PortOpen=1"), QStringLiteral("Com3 non trovata"));
    QTest::mouseClick(rig.off(2), Qt::LeftButton);
    QCOMPARE(panel->toolTip(), QStringLiteral("Com3 non trovata"));
    QCOMPARE(panel->text(), QStringLiteral("STATO COM  3: Disconnesso"));

    rig.port->failingWrites.clear();
    rig.answerWith("1\r\n");
    QTest::mouseClick(rig.on(0), Qt::LeftButton);
    QCOMPARE(rig.port->sent, QByteArray("L11"));
    QCOMPARE(panel->toolTip(), QString());
    QCOMPARE(rig.boxes.shown.size(), 0);
}

// The real port's own words reach the tooltip: which port, which device, and that it is missing.
void TestMainWindow::openFailureOfTheRealPortExplained()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString device = dir.filePath(QStringLiteral("rfcomm0"));
    FakeStore store;
    store.put(AppInfo::portsSection, QStringLiteral("COM1"), device);
    FakeClock clock;
    FakePump pump{clock};
    FakeBoxes boxes;
    MainWindow window(new QtSerialPort(store), {store, clock, pump, boxes});
    window.show();

    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Command1_0")), Qt::LeftButton);
    auto *panel = window.findChild<QLabel *>(QStringLiteral("StatusBar1_panel2"));
    QVERIFY(panel);
    QVERIFY2(panel->toolTip().startsWith(QStringLiteral("La porta Com1 non esiste")), qPrintable(panel->toolTip()));
    QVERIFY2(panel->toolTip().contains(device), qPrintable(panel->toolTip()));
    QCOMPARE(panel->text(), QStringLiteral("STATO COM  1: Disconnesso"));
    QCOMPARE(boxes.shown.size(), 0);
}

QTEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
