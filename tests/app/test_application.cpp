// The program's wiring as main() runs it: start-up, and each window reaching the services
// and the port it must use.
#include "about/infoapp.h"
#include "app/application.h"
#include "app/mainwindow.h"
#include "settings/comsetform.h"
#include "support/testapp.h"

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

// Each test builds its own FakeApp, so no settings carry over from one to the next. Saved settings
// go into rig.store before start(), because start-up is when they are read.
class TestApplication : public QObject
{
    Q_OBJECT
private slots:
    void startUpRestoresTheSavedPort();
    void setupComWorksOnTheMainWindowsPort();
    void aboutOpensThroughTheOpener();
    void windowsGoWithTheApplication();
    void clicksRecordTheirAnswersAndPaintOnlyThem();
    void namesGoInTooltipsAndDescriptions();
};

void TestApplication::startUpRestoresTheSavedPort()
{
    FakeApp rig;
    rig.store.put(QStringLiteral("Properties"), QStringLiteral("Settings"), QStringLiteral("4800,e,7,2"));
    rig.store.put(QStringLiteral("Properties"), QStringLiteral("CommPort"), QStringLiteral("2"));
    rig.start();
    QVERIFY(rig.window()->isVisible());
    // Comparing the whole list fixes the order too: the line settings first, then the port number,
    // and no other write.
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

    // Drops start-up's writes, so that the next comparison sees only what OK sends.
    rig.port()->writes.clear();
    QTest::mouseClick(rig.button(QStringLiteral("cmdOK")), Qt::LeftButton);
    // The form builds the settings from its lists, where Even gives "E", so the port gets
    // 4800,E,7,2 while the store keeps the lower-case 4800,e,7,2. The difference shows that OK
    // changes the port without saving.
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
    // The click must reach the rig's opener exactly once; of the address, only the scheme is
    // compared.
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
    // QPointers, since the second start() must destroy all three windows and plain pointers would
    // dangle. They are checked as set first, or finding them null later would prove nothing.
    QPointer<QWidget> main = rig.window();
    QPointer<QWidget> form = rig.app()->settingsWindow();
    QPointer<QWidget> about = rig.app()->aboutWindow();
    QVERIFY(main && form && about);
    rig.start();  // the program started again
    QVERIFY(!main && !form && !about);
    QVERIFY(rig.window());
}

// The panel records what its clicks read, under its port, and starts with its lamps off
// whatever the record says; it paints its own answers only.
void TestApplication::clicksRecordTheirAnswersAndPaintOnlyThem()
{
    FakeApp rig;
    rig.store.put(QStringLiteral("Properties"), QStringLiteral("CommPort"), QStringLiteral("3"));
    // 15 has its four lowest bits set, so lamps drawn from this record would read 1111; the 0000
    // below shows that start-up does not paint it.
    rig.states.states.insert(3, BoardState{3, qint16(15), rig.states.now(), QStringLiteral("morvane-ctl")});
    rig.start();
    QCOMPARE(rig.lamps(), QStringLiteral("0000"));
    // The answer is set before the click that reads it. 5 is binary 0101 and lamps() puts lamp 1,
    // the lowest bit, first, hence 1010. Control names count from 0, so Command1_2 is output 3,
    // recorded as L3.
    rig.answerWith("5\r\n");
    QTest::mouseClick(rig.button(QStringLiteral("Command1_2")), Qt::LeftButton);
    QCOMPARE(rig.lamps(), QStringLiteral("1010"));
    QCOMPARE(rig.states.records, strings({"COM3=5"}));
    QCOMPARE(rig.states.commands, strings({"COM3.L3"}));
    // The record seeded above named morvane-ctl; the click must replace that with this program.
    QCOMPARE(rig.states.state(3).program, QStringLiteral("morvane"));
    // Another program's answer is recorded, but the lamps keep this panel's.
    rig.states.record(3, 0);
    // Lets a change notice that is still queued reach the panel first; a repaint from the recorded
    // 0 would give 0000.
    QCoreApplication::processEvents();
    QCOMPARE(rig.lamps(), QStringLiteral("1010"));
}

void TestApplication::namesGoInTooltipsAndDescriptions()
{
    FakeApp rig;
    rig.store.put(QStringLiteral("Properties"), QStringLiteral("CommPort"), QStringLiteral("3"));
    // Name keys count outputs from 1 and controls from 0, so COM3_2 belongs to Command1_1,
    // Command2_1 and Shape1_1. COM1_1 is for a port not in use and must not show on output 1. The
    // escape character in COM3_4 makes that name count as none.
    rig.store.put(QStringLiteral("Names"), QStringLiteral("COM3_2"), QStringLiteral("Pompa"));
    rig.store.put(QStringLiteral("Names"), QStringLiteral("COM1_1"), QStringLiteral("Altra porta"));
    rig.store.put(QStringLiteral("Names"), QStringLiteral("COM3_4"), QStringLiteral("Bad\x1b[2J"));
    rig.start();
    for (const char *name : {"Command1_1", "Command2_1", "Shape1_1"})
        QCOMPARE(rig.find(QString::fromLatin1(name))->toolTip(), QStringLiteral("Pompa"));
    QCOMPARE(rig.button(QStringLiteral("Command1_1"))->accessibleDescription(), QStringLiteral("Pompa"));
    QCOMPARE(rig.button(QStringLiteral("Command2_1"))->accessibleDescription(), QStringLiteral("Pompa"));
    QAccessibleInterface *lamp = QAccessible::queryAccessibleInterface(rig.find(QStringLiteral("Shape1_1")));
    QVERIFY(lamp);
    // The description joins state and name, while the value stays the bare state.
    QCOMPARE(lamp->text(QAccessible::Description), QStringLiteral("spento, Pompa"));
    QCOMPARE(lamp->text(QAccessible::Value), QStringLiteral("spento"));
    // Captions as they were; outputs without a name (or with one no save would keep) as
    // they always were.
    QCOMPARE(rig.button(QStringLiteral("Command1_1"))->text(), QStringLiteral("ON"));
    for (const char *name : {"Command1_0", "Command2_0", "Shape1_0", "Command1_3", "Shape1_3"})
        QVERIFY(rig.find(QString::fromLatin1(name))->toolTip().isEmpty());
    // Kept across the click below, so the same interface must give the new state and name when
    // asked again.
    QAccessibleInterface *plain = QAccessible::queryAccessibleInterface(rig.find(QStringLiteral("Shape1_0")));
    QCOMPARE(plain->text(QAccessible::Description), QStringLiteral("spento"));

    // A name given meanwhile shows after the next click.
    rig.store.put(QStringLiteral("Names"), QStringLiteral("COM3_1"), QStringLiteral("Luce"));
    // 1 sets only the lowest bit, so lamp 1 goes on and its description changes from "spento" to
    // "acceso, Luce".
    rig.answerWith("1\r");
    QTest::mouseClick(rig.button(QStringLiteral("Command1_0")), Qt::LeftButton);
    QCOMPARE(rig.find(QStringLiteral("Command1_0"))->toolTip(), QStringLiteral("Luce"));
    QCOMPARE(plain->text(QAccessible::Description), QStringLiteral("acceso, Luce"));
}

QTEST_MAIN(TestApplication)
#include "test_application.moc"
