// What a screen reader learns from the four windows, read in-process through the same
// accessible interfaces a reader's bridge reads.

#include "about/infoapp.h"
#include "app/lamp.h"
#include "app/mainwindow.h"
#include "settings/portsform.h"
#include "support/testapp.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// The events a reader would be sent, kept for the test to look at: the lamps hand them to
// Lamp::announce, which here records them rather than passing them on.
struct Announced
{
    QObject *object;
    QAccessible::Event type;
    QString value;  // of a value change
};
QList<Announced> announced;

void recordEvent(QAccessibleEvent *event)
{
    Announced a{event->object(), event->type(), QString()};
    if (event->type() == QAccessible::ValueChanged)
        a.value = static_cast<QAccessibleValueChangeEvent *>(event)->value().toString();
    announced << a;
}

// The events about one object, in the order sent.
QList<Announced> about(const QObject *object)
{
    QList<Announced> out;
    for (const Announced &a : announced) {
        if (a.object == object)
            out << a;
    }
    return out;
}

QAccessibleInterface *accessible(QObject *object)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface for %s", qPrintable(object->objectName()));
    return iface;
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { announced.clear(); }
    void cleanupTestCase() { Lamp::announce = &QAccessible::updateAccessibility; }

    void lamps_data();
    void lamps();
    void lampAnnouncesOnlyAFlip();
    void buttons_data();
    void buttons();
    void settingsListsNamedByTheirLabels_data();
    void settingsListsNamedByTheirLabels();
    void aboutIsAWindow();
    void everyMainWindowControlNamed();
    void portWindowControls_data();
    void portWindowControls();
    void portWindowIsADialog();
};

void TestAccessibility::initTestCase()
{
    Lamp::announce = recordEvent;
}

void TestAccessibility::lamps_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("states");  // lamp 1 first
    QTest::newRow("all off") << 0 << strings({"spento", "spento", "spento", "spento"});
    QTest::newRow("5") << 5 << strings({"acceso", "spento", "acceso", "spento"});
    QTest::newRow("10") << 10 << strings({"spento", "acceso", "spento", "acceso"});
    QTest::newRow("-1") << -1 << strings({"acceso", "acceso", "acceso", "acceso"});
}

void TestAccessibility::lamps()
{
    QFETCH(int, value);
    QFETCH(QStringList, states);
    FakeApp rig;
    rig.start();
    rig.window()->led_status(qint16(value));
    for (int i = 0; i < 4; ++i) {
        QAccessibleInterface *lamp = accessible(rig.find(QStringLiteral("Shape1_%1").arg(i)));
        QCOMPARE(lamp->text(QAccessible::Name), QStringLiteral("LED %1").arg(i + 1));
        QCOMPARE(lamp->role(), QAccessible::Graphic);
        QCOMPARE(lamp->text(QAccessible::Value), states[i]);
        QCOMPARE(lamp->text(QAccessible::Description), states[i]);
        QVERIFY(!lamp->state().invisible);
    }
}

// led_status writes all four lamps on every answer; only a lamp that changes is announced.
void TestAccessibility::lampAnnouncesOnlyAFlip()
{
    FakeApp rig;
    rig.start();
    QList<QObject *> lamps;
    for (int i = 0; i < 4; ++i)
        lamps << rig.find(QStringLiteral("Shape1_%1").arg(i));
    for (QObject *lamp : lamps)
        accessible(lamp);  // as a reader that has looked at the window
    announced.clear();

    rig.window()->led_status(5);
    const QList<Announced> first = about(lamps[0]);
    QVERIFY(!first.isEmpty());
    QCOMPARE(first[0].type, QAccessible::ValueChanged);
    QCOMPARE(first[0].value, QStringLiteral("acceso"));
    QVERIFY(!about(lamps[2]).isEmpty());
    QCOMPARE(about(lamps[1]).size(), 0);
    QCOMPARE(about(lamps[3]).size(), 0);

    announced.clear();
    rig.window()->led_status(5);
    for (QObject *lamp : lamps)
        QCOMPARE(about(lamp).size(), 0);

    rig.window()->led_status(4);
    const QList<Announced> off = about(lamps[0]);
    QVERIFY(!off.isEmpty());
    QCOMPARE(off[0].type, QAccessible::ValueChanged);
    QCOMPARE(off[0].value, QStringLiteral("spento"));
    QCOMPARE(about(lamps[2]).size(), 0);
}

void TestAccessibility::buttons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("name");
    QTest::newRow("ON of LED 1") << "Command1_0" << "ON" << "LED 1 ON";
    QTest::newRow("OFF of LED 1") << "Command2_0" << "OFF" << "LED 1 OFF";
    QTest::newRow("ON of LED 3") << "Command1_2" << "ON" << "LED 3 ON";
    QTest::newRow("OFF of LED 4") << "Command2_3" << "OFF" << "LED 4 OFF";
}

void TestAccessibility::buttons()
{
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QString, name);
    FakeApp rig;
    rig.start();
    QCOMPARE(rig.button(button)->text(), caption);
    QAccessibleInterface *iface = accessible(rig.button(button));
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->role(), QAccessible::Button);
}

// Whatever a reader walks through in the main window, shown or not (the strip's overflow
// button appears when its buttons do not fit), carries a name: buttons, the strip itself.
void TestAccessibility::everyMainWindowControlNamed()
{
    FakeApp rig;
    rig.start();
    QStringList unnamed;
    int buttons = 0;
    bool strip = false;
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *iface, int depth) {
        if (!iface || depth > 30)
            return;
        const QAccessible::Role role = iface->role();
        const bool button = role == QAccessible::Button || role == QAccessible::ButtonMenu
            || role == QAccessible::ButtonDropDown || role == QAccessible::CheckBox || role == QAccessible::RadioButton;
        if (button)
            ++buttons;
        if (role == QAccessible::ToolBar) {
            strip = true;
            if (iface->text(QAccessible::Name).isEmpty())
                unnamed << QStringLiteral("the tool bar");
        }
        if (button && iface->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << QStringLiteral("%1 (%2)").arg(iface->object() ? iface->object()->objectName() : QString(),
                                                   QString::number(int(role)));
        for (int i = 0; i < iface->childCount(); ++i)
            walk(iface->child(i), depth + 1);
    };
    walk(accessible(rig.window()), 0);
    QVERIFY(strip);
    QVERIFY2(buttons >= 8, qPrintable(QString::number(buttons)));  // the ON and OFF buttons at least
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    // The strip's name is for readers only: the window shows the same as before.
    auto *toolbar = rig.window()->findChild<QWidget *>(QStringLiteral("Toolbar1"));
    QVERIFY(toolbar);
    QCOMPARE(accessible(toolbar)->text(QAccessible::Name), QStringLiteral("Barra degli strumenti"));
}

void TestAccessibility::settingsListsNamedByTheirLabels_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("labelledBy");
    QTest::addColumn<QString>("caption");
    QTest::newRow("port") << "cboPort" << "Label1" << "Porta:";
    QTest::newRow("data bits") << "cboDataBits" << "Label3" << "Bit di dati:";
    QTest::newRow("parity") << "cboParity" << "Label4" << "Parità:";
    QTest::newRow("stop bits") << "cboStopBits" << "Label5" << "Bit di stop:";
    QTest::newRow("speed, by its frame") << "cboSpeed" << "Frame1" << "Velocità massima";
}

void TestAccessibility::settingsListsNamedByTheirLabels()
{
    QFETCH(QString, list);
    QFETCH(QString, labelledBy);
    QFETCH(QString, caption);
    FakeApp rig;
    rig.start();
    rig.choose(QStringLiteral("com_set"));
    QAccessibleInterface *iface = accessible(rig.find<QComboBox>(list));
    QCOMPARE(iface->role(), QAccessible::ComboBox);

    QStringList labels;
    for (const auto &[other, relation] : iface->relations(QAccessible::Label))
        labels << other->object()->objectName();
    // Its own label first; the frame around it may follow.
    QVERIFY2(!labels.isEmpty(), "labelled by nothing");
    QCOMPARE(labels[0], labelledBy);
    QCOMPARE(iface->relations(QAccessible::Label)[0].first->text(QAccessible::Name), caption);
#ifndef Q_OS_UNIX
    // Elsewhere the label is the list's name too; on Unix desktops readers take it from
    // the relation and the name is the current item.
    QCOMPARE(iface->text(QAccessible::Name), caption);
#endif
}

void TestAccessibility::aboutIsAWindow()
{
    FakeApp rig;
    rig.start();
    rig.choose(QStringLiteral("About"));
    QWidget *about = rig.app()->aboutWindow();
    QVERIFY(about);
    QAccessibleInterface *iface = accessible(about);
    QCOMPARE(iface->role(), QAccessible::Window);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Info"));
    // Its lines and its button are still reached through it.
    QStringList children;
    for (int i = 0; i < iface->childCount(); ++i)
        children << iface->child(i)->object()->objectName();
    QVERIFY2(children.contains(QStringLiteral("Frame1")), qPrintable(children.join(u',')));
}

// The tables are named by their labels' texts: Qt's table interface reports no label
// relation, so their names carry it. The lists are named by the relation, as in the
// settings window.
void TestAccessibility::portWindowControls_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");         // empty: the reader takes it from the label
    QTest::addColumn<QString>("labelledBy");   // whose buddy it is; empty: none
    QTest::addColumn<QString>("caption");      // the label told through the relation; empty: none
    QTest::addColumn<QString>("description");
    QTest::newRow("port table") << "tblPorts" << int(QAccessible::Table) << "Porte" << "lblPorts" << "" << "";
    QTest::newRow("device table") << "tblDevices" << int(QAccessible::Table) << "Dispositivi trovati"
                                  << "lblDevices" << "" << "";
    QTest::newRow("port choice") << "cboPort" << int(QAccessible::ComboBox) << "" << "lblPort" << "Porta:" << "";
    QTest::newRow("device choice") << "cboDevice" << int(QAccessible::ComboBox) << "" << "lblDevice" << "Dispositivo:" << "";
    QTest::newRow("Assegna") << "cmdAssign" << int(QAccessible::Button) << "Assegna" << "" << ""
                             << "Assegna alla porta scelta il dispositivo scelto";
    QTest::newRow("Rimuovi") << "cmdRemove" << int(QAccessible::Button) << "Rimuovi" << "" << ""
                             << "Toglie l'assegnazione della porta scelta, che torna al dispositivo predefinito";
    QTest::newRow("Chiudi") << "cmdClose" << int(QAccessible::Button) << "Chiudi" << "" << "" << "";
}

void TestAccessibility::portWindowControls()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(QString, labelledBy);
    QFETCH(QString, caption);
    QFETCH(QString, description);
    FakeApp rig;
    rig.start();
    rig.choose(QStringLiteral("porte_seriali"));
    QWidget *widget = rig.find(control);
    QAccessibleInterface *iface = accessible(widget);
    QCOMPARE(int(iface->role()), role);
    if (!name.isEmpty())
        QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->text(QAccessible::Description), description);
    if (!labelledBy.isEmpty()) {
        // Its label's access key leads to it.
        QCOMPARE(rig.find<QLabel>(labelledBy)->buddy(), widget);
    }
    if (!caption.isEmpty()) {
        const auto relations = iface->relations(QAccessible::Label);
        QVERIFY2(!relations.isEmpty(), "labelled by nothing");
        QCOMPARE(relations[0].first->object()->objectName(), labelledBy);
        QCOMPARE(relations[0].first->text(QAccessible::Name), caption);
    }
}

void TestAccessibility::portWindowIsADialog()
{
    FakeApp rig;
    rig.start();
    rig.choose(QStringLiteral("porte_seriali"));
    QWidget *form = rig.app()->portsWindow();
    QVERIFY(form);
    QAccessibleInterface *iface = accessible(form);
    // A window of its own to the reader, as the settings window is.
    QCOMPARE(iface->role(), QAccessible::Dialog);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Porte seriali"));
    QStringList children;
    for (int i = 0; i < iface->childCount(); ++i)
        children << iface->child(i)->object()->objectName();
    for (const char *expected : {"tblPorts", "tblDevices", "cboPort", "cboDevice", "cmdAssign", "cmdRemove", "cmdClose"})
        QVERIFY2(children.contains(QLatin1String(expected)), qPrintable(children.join(u',')));
}

QTEST_MAIN(TestAccessibility)
#include "test_accessibility.moc"
