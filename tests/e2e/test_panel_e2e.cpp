// The panel end to end: the real main window, the real QSerialPort-backed port and the
// real store, against the board simulator on a pseudo-terminal.

#include "simprocess.h"

#include "app/lamp.h"
#include "app/mainwindow.h"
#include "app/platform.h"
#include "device/qtserialport.h"
#include "settings/qtsettingsstore.h"
#include "support/fakes.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTest>

namespace {

const QColor onColour(255, 0, 0);

struct Panel
{
    QtSettingsStore store;
    QtClock clock;
    QtEventPump pump;
    FakeBoxes boxes;  // records instead of blocking on a modal box
    QtSerialPort *port = new QtSerialPort(store);
    QPointer<MainWindow> window;

    explicit Panel(const QString &device)
    {
        PortError e = store.save(QStringLiteral("Morvane"), QStringLiteral("Ports"), QStringLiteral("COM1"), device);
        if (e)
            qWarning() << e;
        window = new MainWindow(port, {store, clock, pump, boxes});
    }
    ~Panel() { delete window; }

    void click(const QString &name)
    {
        QTest::mouseClick(window->findChild<QPushButton *>(name), Qt::LeftButton);
    }
    QString lamps() const
    {
        QString s;
        for (int i = 0; i < 4; ++i)
            s += window->findChild<Lamp *>(QStringLiteral("Shape1_%1").arg(i))->fillColor() == onColour ? u'1' : u'0';
        return s;
    }
    QString panel2() const { return window->findChild<QLabel *>(QStringLiteral("StatusBar1_panel2"))->text(); }
    bool buttonsEnabled() const
    {
        for (auto *b : window->findChildren<QPushButton *>())
            if (!b->isEnabled())
                return false;
        return true;
    }
};

void clearStore()
{
    QSettings(QStringLiteral("Morvane"), QStringLiteral("Morvane")).clear();
}

} // namespace

class TestPanelE2E : public QObject
{
    Q_OBJECT
private slots:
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
    panel.window->load();
    panel.window->show();

    panel.click(QStringLiteral("Command1_2"));
    QVERIFY(sim.waitForReceived(1));
    QCOMPARE(SimProcess::commandOf(sim.received().at(0)), QStringLiteral("L31"));
    QCOMPARE(panel.lamps(), QStringLiteral("1010"));  // 1 was on, 3 switched on: "5"
    QVERIFY(panel.boxes.shown.isEmpty());
    QVERIFY(!panel.port->portOpen());
    QVERIFY(panel.buttonsEnabled());
    QCOMPARE(panel.panel2(), QStringLiteral("STATO COM  1: Disconnesso"));

    // Each exchange opens and closes the port again.
    panel.click(QStringLiteral("Command2_0"));
    panel.click(QStringLiteral("Command1_3"));
    QVERIFY(sim.waitForReceived(3));
    QCOMPARE(SimProcess::commandOf(sim.received().at(1)), QStringLiteral("L10"));
    QCOMPARE(SimProcess::commandOf(sim.received().at(2)), QStringLiteral("L41"));
    QVERIFY(!panel.port->portOpen());
    QCOMPARE(panel.lamps(), QStringLiteral("0011"));
    QTest::qWait(200);  // junk after the last command is logged after its rx line
    QVERIFY(sim.junk().isEmpty());  // exactly the three bytes, nothing added
}

void TestPanelE2E::silentBoardWarnsAndKeepsTheLamps()
{
    SimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--silent")}), qPrintable(sim.errorOutput()));
    Panel panel(sim.devicePath());
    panel.window->show();
    panel.window->led_status(6);

    panel.click(QStringLiteral("Command1_0"));
    QCOMPARE(panel.boxes.shown.size(), 1);
    QCOMPARE(panel.boxes.shown[0].title, QStringLiteral("Attenzione"));
    QCOMPARE(panel.boxes.shown[0].text, QStringLiteral("Nessuna risposta dal BX24 o dal modulo Bluetooth"));
    QCOMPARE(panel.lamps(), QStringLiteral("0110"));
    QVERIFY(!panel.port->portOpen());
    QVERIFY(panel.buttonsEnabled());
}

void TestPanelE2E::missingDeviceGivesNoWarning()
{
    Panel panel(QStringLiteral("/dev/morvane-missing-device"));
    panel.window->show();
    panel.click(QStringLiteral("Command1_0"));
    QVERIFY(panel.boxes.shown.isEmpty());
    QVERIFY(!panel.port->portOpen());
    QVERIFY(panel.buttonsEnabled());
    QCOMPARE(panel.panel2(), QStringLiteral("STATO COM  1: Disconnesso"));
}

void TestPanelE2E::savedSettingsReachTheLine()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    Panel panel(sim.devicePath());
    QVERIFY(panel.store.save(QStringLiteral("Morvane"), QStringLiteral("Properties"), QStringLiteral("Settings"),
                             QStringLiteral("19200,n,8,2")).ok());
    QVERIFY(panel.store.save(QStringLiteral("Morvane"), QStringLiteral("Properties"), QStringLiteral("CommPort"),
                             QStringLiteral("1")).ok());
    panel.window->load();
    QVERIFY(panel.boxes.shown.isEmpty());
    panel.window->show();
    panel.click(QStringLiteral("Command1_1"));
    QVERIFY(sim.waitForReceived(1));
    const auto line = SimProcess::lineSettingsOf(sim.received().at(0));
    QCOMPARE(line.value(QStringLiteral("speed")), QStringLiteral("19200"));
    QCOMPARE(line.value(QStringLiteral("stop")), QStringLiteral("2"));
    QCOMPARE(panel.lamps(), QStringLiteral("0100"));
}

QTEST_MAIN(TestPanelE2E)
#include "test_panel_e2e.moc"
