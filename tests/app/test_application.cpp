// The program's wiring as main() runs it: start-up, and each window reaching the services
// and the port it must use.
#include "about/infoapp.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "settings/comsetform.h"
#include "support/testapp.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void startUpRestoresTheSavedPort();
    void setupComWorksOnTheMainWindowsPort();
    void aboutOpensThroughTheOpener();
    void windowsGoWithTheApplication();
};

void TestApplication::startUpRestoresTheSavedPort()
{
    FakeApp rig;
    rig.store.put(QStringLiteral("Properties"), QStringLiteral("Settings"), QStringLiteral("4800,e,7,2"));
    rig.store.put(QStringLiteral("Properties"), QStringLiteral("CommPort"), QStringLiteral("2"));
    rig.start();
    QVERIFY(rig.window()->isVisible());
    QCOMPARE(rig.port()->writes, strings({"Settings=4800,e,7,2", "CommPort=2"}));
    QCOMPARE(rig.panel(1), QStringLiteral("Vandelo 1.0"));
}

void TestApplication::setupComWorksOnTheMainWindowsPort()
{
    FakeApp rig;
    rig.store.put(QStringLiteral("Properties"), QStringLiteral("Settings"), QStringLiteral("4800,e,7,2"));
    rig.start();
    rig.choose(QStringLiteral("com_set"));
    ComSetForm *form = rig.app()->settingsWindow();
    QVERIFY(form);
    // Loaded from the port that start-up configured.
    QCOMPARE(rig.find<QComboBox>(QStringLiteral("cboSpeed"))->currentText(), QStringLiteral("4800"));
    QCOMPARE(rig.find<QComboBox>(QStringLiteral("cboParity"))->currentText(), QStringLiteral("Even"));

    rig.port()->writes.clear();
    QTest::mouseClick(rig.button(QStringLiteral("cmdOK")), Qt::LeftButton);
    QCOMPARE(rig.port()->writes, strings({"Settings=4800,E,7,2", "Handshaking=0"}));
    QCOMPARE(rig.store.value(QStringLiteral("Properties"), QStringLiteral("Settings")),
             QStringLiteral("4800,e,7,2"));
    QVERIFY(rig.boxes.shown.isEmpty());
}

void TestApplication::aboutOpensThroughTheOpener()
{
    FakeApp rig;
    rig.start();
    rig.choose(QStringLiteral("About"));
    QVERIFY(rig.app()->aboutWindow());
    QTest::mouseClick(rig.find(QStringLiteral("Label1_2")), Qt::LeftButton);
    QCOMPARE(rig.opener.calls.size(), 1);
    QCOMPARE(rig.opener.calls.first().url.scheme(), QStringLiteral("http"));
}

void TestApplication::windowsGoWithTheApplication()
{
    FakeApp rig;
    rig.start();
    rig.choose(QStringLiteral("com_set"));
    rig.choose(QStringLiteral("About"));
    QPointer<QWidget> main = rig.window();
    QPointer<QWidget> form = rig.app()->settingsWindow();
    QPointer<QWidget> about = rig.app()->aboutWindow();
    QVERIFY(main && form && about);
    rig.start();  // the program started again
    QVERIFY(!main && !form && !about);
    QVERIFY(rig.window());
}

QTEST_MAIN(TestApplication)
#include "test_application.moc"
