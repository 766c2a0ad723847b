// The port settings window end to end: the real window over the real QSerialPort-backed
// port and the real store, with the board simulator on a pseudo-terminal.

#include "simprocess.h"

#include "app/mainwindow.h"
#include "app/platform.h"
#include "device/qtserialport.h"
#include "settings/appinfo.h"
#include "settings/comsetform.h"
#include "settings/qtsettingsstore.h"
#include "support/fakes.h"

#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

struct Panel
{
    QtSettingsStore store;
    QtClock clock;
    QtEventPump pump;
    FakeBoxes boxes;  // records instead of blocking on a modal box
    QtSerialPort *port = new QtSerialPort(store);
    QPointer<MainWindow> window = new MainWindow(port, {store, clock, pump, boxes});
    ~Panel() { delete window; }
};

template<typename W>
W *child(QWidget *parent, const QString &name)
{
    W *w = parent->findChild<W *>(name);
    if (!w)
        qFatal("no control %s", qPrintable(name));
    return w;
}

} // namespace

class TestComSetE2E : public QObject
{
    Q_OBJECT
private slots:
    void init() { QSettings(AppInfo::title, AppInfo::title).clear(); }
    void appliedSettingsReachTheLineAndTheStore();
};

void TestComSetE2E::appliedSettingsReachTheLineAndTheStore()
{
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    auto panel = std::make_unique<Panel>();
    QVERIFY(panel->store.save(AppInfo::title, AppInfo::portsSection, QStringLiteral("COM1"),
                              sim.devicePath()).ok());
    panel->window->load();
    panel->window->show();

    QPointer<ComSetForm> form = new ComSetForm(panel->window->seriale(), panel->store,
                                               panel->boxes);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTest::keyClicks(child<QComboBox>(form, QStringLiteral("cboSpeed")), QStringLiteral("19200"));
    QTest::keyClicks(child<QComboBox>(form, QStringLiteral("cboStopBits")), QStringLiteral("2"));
    auto *rts = child<QRadioButton>(form, QStringLiteral("optFlow_2"));
    QTest::mouseClick(rts, Qt::LeftButton, {}, QPoint(6, rts->height() / 2));
    QTest::mouseClick(child<QPushButton>(form, QStringLiteral("cmdOK")), Qt::LeftButton);
    QVERIFY2(panel->boxes.shown.isEmpty(),
             qPrintable(panel->boxes.shown.value(0).text));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form.isNull());

    // The next exchange runs at the new configuration, as the line's termios shows.
    QTest::mouseClick(child<QPushButton>(panel->window, QStringLiteral("Command1_0")),
                      Qt::LeftButton);
    QVERIFY(sim.waitForReceived(1));
    const auto line = SimProcess::lineSettingsOf(sim.received().at(0));
    QCOMPARE(SimProcess::commandOf(sim.received().at(0)), QStringLiteral("L11"));
    QCOMPARE(line.value(QStringLiteral("speed")), QStringLiteral("19200"));
    QCOMPARE(line.value(QStringLiteral("data")), QStringLiteral("8"));
    QCOMPARE(line.value(QStringLiteral("parity")), QStringLiteral("n"));
    QCOMPARE(line.value(QStringLiteral("stop")), QStringLiteral("2"));
    QCOMPARE(line.value(QStringLiteral("crtscts")), QStringLiteral("1"));
    QCOMPARE(line.value(QStringLiteral("ixon")), QStringLiteral("0"));
    QVERIFY(!panel->port->portOpen());

    // The file in this user's configuration folder holds what the port read back.
    const QString file = QSettings(AppInfo::title, AppInfo::title).fileName();
    QVERIFY2(file.startsWith(QDir::fromNativeSeparators(qEnvironmentVariable("XDG_CONFIG_HOME"))),
             qPrintable(file));
    {
        const QSettings saved(file, QSettings::IniFormat);
        QCOMPARE(saved.value(QStringLiteral("Properties/Settings")).toString(),
                 QStringLiteral("19200,n,8,2"));
        QCOMPARE(saved.value(QStringLiteral("Properties/CommPort")).toString(), QStringLiteral("1"));
        QCOMPARE(saved.value(QStringLiteral("Properties/Handshaking")).toString(),
                 QStringLiteral("2"));
    }

    // After a restart, start-up restores the settings (the flow mode is not restored).
    panel = std::make_unique<Panel>();
    panel->window->load();
    QVERIFY(panel->boxes.shown.isEmpty());
    QCOMPARE(panel->port->settings(), QStringLiteral("19200,n,8,2"));
    QCOMPARE(panel->port->commPort(), qint16(1));
}

QTEST_MAIN(TestComSetE2E)
#include "test_comset_e2e.moc"
