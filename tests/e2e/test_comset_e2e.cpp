// The port settings window end to end: the real window over the real QSerialPort-backed
// port and the real store, with the board simulator on a pseudo-terminal.

#include "e2e/simprocess.h"

#include "base/appinfo.h"
#include "device/systemserialport.h"
#include "settings/comsetform.h"
#include "store/usersettingsstore.h"
#include "support/testapp.h"

#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>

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
    LineApp panel;
    panel.mapDevice(sim.devicePath());
    panel.start();

    // Through the menu, as the user opens it.
    panel.choose(QStringLiteral("com_set"));
    QPointer<ComSetForm> form = panel.app()->settingsWindow();
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QTest::keyClicks(panel.find<QComboBox>(QStringLiteral("cboSpeed")), QStringLiteral("19200"));
    QTest::keyClicks(panel.find<QComboBox>(QStringLiteral("cboStopBits")), QStringLiteral("2"));
    auto *rts = panel.find<QRadioButton>(QStringLiteral("optFlow_2"));
    QTest::mouseClick(rts, Qt::LeftButton, {}, QPoint(6, rts->height() / 2));
    QTest::mouseClick(panel.button(QStringLiteral("cmdOK")), Qt::LeftButton);
    QVERIFY2(panel.boxes.shown.isEmpty(), qPrintable(panel.boxes.shown.value(0).text));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form.isNull());

    // The next exchange runs at the new configuration, as the line's termios shows.
    QTest::mouseClick(panel.button(QStringLiteral("Command1_0")), Qt::LeftButton);
    QVERIFY(sim.waitForReceived(1));
    const auto line = SimProcess::lineSettingsOf(sim.received().at(0));
    QCOMPARE(SimProcess::commandOf(sim.received().at(0)), QStringLiteral("L11"));
    QCOMPARE(line.value(QStringLiteral("speed")), QStringLiteral("19200"));
    QCOMPARE(line.value(QStringLiteral("data")), QStringLiteral("8"));
    QCOMPARE(line.value(QStringLiteral("parity")), QStringLiteral("n"));
    QCOMPARE(line.value(QStringLiteral("stop")), QStringLiteral("2"));
    QCOMPARE(line.value(QStringLiteral("crtscts")), QStringLiteral("1"));
    QCOMPARE(line.value(QStringLiteral("ixon")), QStringLiteral("0"));
    QVERIFY(!panel.port()->portOpen());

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
    panel.start();
    QVERIFY(panel.boxes.shown.isEmpty());
    QCOMPARE(panel.port()->settings(), QStringLiteral("19200,n,8,2"));
    QCOMPARE(panel.port()->commPort(), qint16(1));
}

QTEST_MAIN(TestComSetE2E)
#include "test_comset_e2e.moc"
