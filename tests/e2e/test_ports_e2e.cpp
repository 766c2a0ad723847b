// The port window end to end: binding a port through it reaches the real store, and the
// next click after "Setup COM" goes to the bound device; and what a user who may not open
// the device is told, run as that user.

#include "e2e/simprocess.h"

#include "base/appinfo.h"
#include "device/systemserialport.h"
#include "settings/comsetform.h"
#include "settings/portsform.h"
#include "store/usersettingsstore.h"
#include "support/testapp.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString settingsFile()
{
    return QSettings(AppInfo::title, AppInfo::title).fileName();
}

// What the user does in the port window: pick the Com number, type the device, Assegna.
void bindInWindow(LineApp &panel, int number, const QString &device)
{
    panel.choose(QStringLiteral("porte_seriali"));
    QVERIFY(panel.app()->portsWindow());
    QVERIFY(QTest::qWaitForWindowExposed(panel.app()->portsWindow()));
    panel.find<QComboBox>(QStringLiteral("cboPort"))->setCurrentIndex(number - 1);
    auto *devices = panel.find<QComboBox>(QStringLiteral("cboDevice"));
    devices->setFocus();
    devices->setEditText(QString());
    QTest::keyClicks(devices, device);
    QTest::mouseClick(panel.button(QStringLiteral("cmdAssign")), Qt::LeftButton);
}

void removeInWindow(LineApp &panel, int number)
{
    panel.find<QComboBox>(QStringLiteral("cboPort"))->setCurrentIndex(number - 1);
    QTest::mouseClick(panel.button(QStringLiteral("cmdRemove")), Qt::LeftButton);
}

QString portRow(const LineApp &panel, int number)
{
    const auto *t = panel.find<QTableWidget>(QStringLiteral("tblPorts"));
    QStringList cells;
    for (int c = 0; c < t->columnCount(); ++c)
        cells << (t->item(number - 1, c) ? t->item(number - 1, c)->text() : QString());
    return cells.join(QStringLiteral(" | "));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestPortsE2E : public QObject
{
    Q_OBJECT
private slots:
    void init() { QSettings(AppInfo::title, AppInfo::title).clear(); }
    void boundPortTakesTheNextClick();
    void assignAndRemoveKeepTheRestOfTheFile();
    void aDeviceComingAndGoingShowsByItself();
    void userWithoutTheGroupIsTold_data();
    void userWithoutTheGroupIsTold();
};

void TestPortsE2E::boundPortTakesTheNextClick()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("board"));
    SimProcess sim;
    QVERIFY2(sim.start({QStringLiteral("--link"), link, QStringLiteral("--initial"), QStringLiteral("4")}),
             qPrintable(sim.errorOutput()));

    LineApp panel;
    panel.start();
    bindInWindow(panel, 2, link);
    QVERIFY2(panel.boxes.shown.isEmpty(), qPrintable(panel.boxes.shown.value(0).text));
    QCOMPARE(portRow(panel, 2), QStringLiteral("Com2 | %1 | presente").arg(link));
    QCOMPARE(QSettings(AppInfo::title, AppInfo::title).value(QStringLiteral("Ports/COM2")).toString(), link);

    // Binding alone changes nothing for the click: Com2 is chosen in "Setup COM".
    panel.choose(QStringLiteral("com_set"));
    QPointer<ComSetForm> form = panel.app()->settingsWindow();
    QVERIFY(form && QTest::qWaitForWindowExposed(form));
    auto *ports = panel.find<QComboBox>(QStringLiteral("cboPort"));
    QCOMPARE(ports->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Apre %1 (presente)").arg(link));
    ports->setCurrentIndex(1);
    QTest::mouseClick(panel.button(QStringLiteral("cmdOK")), Qt::LeftButton);
    QVERIFY2(panel.boxes.shown.isEmpty(), qPrintable(panel.boxes.shown.value(0).text));
    QCOMPARE(panel.port()->commPort(), qint16(2));

    QTest::mouseClick(panel.button(QStringLiteral("Command1_0")), Qt::LeftButton);
    QVERIFY(sim.waitForReceived(1));
    QCOMPARE(SimProcess::commandOf(sim.received().at(0)), QStringLiteral("L11"));
    QCOMPARE(panel.lamps(), QStringLiteral("1010"));  // 4 | 1 from the board's answer
    QVERIFY(panel.boxes.shown.isEmpty());

    // Once the simulator has gone, so has the link: Com2 finds nothing rather than
    // some other program's terminal.
    sim.process().terminate();
    QVERIFY(sim.waitForExit());
    panel.app()->portsWindow()->refresh();
    QCOMPARE(portRow(panel, 2), QStringLiteral("Com2 | %1 | non trovato").arg(link));
    QTest::mouseClick(panel.button(QStringLiteral("Command1_1")), Qt::LeftButton);
    QVERIFY(panel.boxes.shown.isEmpty());
    QVERIFY2(panel.find(QStringLiteral("StatusBar1_panel2"))->toolTip()
                 == QStringLiteral("La porta Com2 (%1) non esiste").arg(Error::excerpt(link)),
             qPrintable(panel.find(QStringLiteral("StatusBar1_panel2"))->toolTip()));
}

// The window learns of the simulator's terminal and of the link to it from the system, with
// no refresh asked for: the link made in a folder of the test's own, the terminal in
// /dev/pts, and both gone when the simulator ends. The margins are wide; how soon it
// shows is the benchmark's to measure.
void TestPortsE2E::aDeviceComingAndGoingShowsByItself()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("board"));
    auto first = std::make_unique<SimProcess>();
    QVERIFY2(first->start({QStringLiteral("--link"), link}), qPrintable(first->errorOutput()));
    const QString pty = first->devicePath();

    // Bound while they are there, since "Assegna" takes no missing device.
    LineApp panel;
    panel.start();
    bindInWindow(panel, 3, link);
    bindInWindow(panel, 4, pty);
    QVERIFY2(panel.boxes.shown.isEmpty(), qPrintable(panel.boxes.shown.value(0).text));
    QCOMPARE(portRow(panel, 3), QStringLiteral("Com3 | %1 | presente").arg(link));
    QCOMPARE(portRow(panel, 4), QStringLiteral("Com4 | %1 | presente").arg(pty));

    first->process().terminate();
    QVERIFY(first->waitForExit());
    first.reset();
    QTRY_COMPARE_WITH_TIMEOUT(portRow(panel, 3), QStringLiteral("Com3 | %1 | non trovato").arg(link), 20000);
    // Unless the kernel has handed the terminal's number to another program's meanwhile, as
    // it does at once while other tests make terminals: then the path is there again.
    QTRY_VERIFY_WITH_TIMEOUT(portRow(panel, 4) == QStringLiteral("Com4 | %1 | non trovato").arg(pty)
                                 || QFileInfo::exists(pty),
                             20000);

    // A simulator started again makes the link again, to a terminal of its own.
    SimProcess second;
    QVERIFY2(second.start({QStringLiteral("--link"), link}), qPrintable(second.errorOutput()));
    QTRY_COMPARE_WITH_TIMEOUT(portRow(panel, 3), QStringLiteral("Com3 | %1 | presente").arg(link), 20000);
}

// "Nothing else in the settings file changes": the one line of the bound port is
// rewritten, or taken away, and every other byte stays.
void TestPortsE2E::assignAndRemoveKeepTheRestOfTheFile()
{
    const QByteArray before = "; the board on the desk\n"
                              "[Properties]\n"
                              "Settings=9600,n,8,1\n"
                              "CommPort=3\n"
                              "\n"
                              "[Ports]\n"
                              "COM9=/dev/serial/by-id/usb-x\n"
                              "COM3=/dev/ttyUSB7\n"
                              "COM1=/dev/rfcomm0\n";
    const QString file = settingsFile();
    QVERIFY(writeFile(file, before));

    LineApp panel;
    panel.start();
    bindInWindow(panel, 3, QStringLiteral("/dev/null"));
    QVERIFY2(panel.boxes.shown.isEmpty(), qPrintable(panel.boxes.shown.value(0).text));
    removeInWindow(panel, 9);
    QVERIFY2(panel.boxes.shown.isEmpty(), qPrintable(panel.boxes.shown.value(0).text));

    // What the program reads back is right whatever the file looks like.
    UserSettingsStore store;
    const auto get = [&store](const char *section, const char *key) {
        return store.get(AppInfo::title, QString::fromLatin1(section), QString::fromLatin1(key),
                         QStringLiteral("<none>"));
    };
    QCOMPARE(get("Ports", "COM3"), QStringLiteral("/dev/null"));
    QCOMPARE(get("Ports", "COM9"), QStringLiteral("<none>"));
    QCOMPARE(get("Ports", "COM1"), QStringLiteral("/dev/rfcomm0"));
    QCOMPARE(get("Properties", "Settings"), QStringLiteral("9600,n,8,1"));
    QCOMPARE(get("Properties", "CommPort"), QStringLiteral("3"));

    const QByteArray after = "; the board on the desk\n"
                             "[Properties]\n"
                             "Settings=9600,n,8,1\n"
                             "CommPort=3\n"
                             "\n"
                             "[Ports]\n"
                             "COM3=/dev/null\n"
                             "COM1=/dev/rfcomm0\n";
    // The comment, the order and the other entries stay: only the two lines change.
    QCOMPARE(readFile(file), after);
}

void TestPortsE2E::userWithoutTheGroupIsTold_data()
{
    QTest::addColumn<QString>("deviceGroup");
    QTest::addColumn<QStringList>("privileges");  // setpriv's, for uid nobody
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("description");     // <dev> for the device
    QTest::addColumn<QString>("state");

    QTest::newRow("not in the group")
        << QStringLiteral("dialout") << QStringList{QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups")}
        << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (<dev>) non è accessibile a questo utente: il dispositivo è del gruppo "
                          "\"dialout\" e l'utente nobody non ne fa parte. Aggiungersi al gruppo (sudo usermod -aG "
                          "dialout nobody), poi uscire dalla sessione e rientrare")
        << QStringLiteral("presente, non accessibile: gruppo dialout");
    // nobody's own group is nogroup; a process started without it is a session that
    // began before the user joined.
    QTest::newRow("in the group, the session does not know yet")
        << QStringLiteral("nogroup") << QStringList{QStringLiteral("--regid=daemon"), QStringLiteral("--clear-groups")}
        << int(Error::PermissionDenied)
        << QStringLiteral("La porta Com1 (<dev>) non è accessibile a questo utente: il dispositivo è del gruppo "
                          "\"nogroup\"; l'utente nobody è nel gruppo, ma questa sessione non lo sa ancora: "
                          "uscire dalla sessione e rientrare")
        << QStringLiteral("presente, non accessibile: gruppo nogroup");
    QTest::newRow("in the group and the session")
        << QStringLiteral("dialout")
        << QStringList{QStringLiteral("--regid=nogroup"), QStringLiteral("--groups=dialout")}
        << 0 << QString() << QStringLiteral("presente");
}

void TestPortsE2E::userWithoutTheGroupIsTold()
{
    QFETCH(QString, deviceGroup);
    QFETCH(QStringList, privileges);
    QFETCH(int, code);
    QFETCH(QString, description);
    QFETCH(QString, state);

    if (::geteuid() != 0)
        QSKIP("needs root, to give the device to a group and to run the probe as nobody");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        QSKIP("setpriv (util-linux) is not installed");
    const group *owner = ::getgrnam(deviceGroup.toLocal8Bit().constData());
    const gid_t ownerGid = owner ? owner->gr_gid : gid_t(-1);  // the next call reuses the record
    if (!owner || !::getpwnam("nobody") || !::getgrnam("daemon"))
        QSKIP("this system has no user nobody or no groups dialout, nogroup and daemon");

    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    const QByteArray dev = QFile::encodeName(sim.devicePath());
    QVERIFY(::chown(dev.constData(), 0, ownerGid) == 0);
    QVERIFY(::chmod(dev.constData(), 0660) == 0);

    QProcess probe;
    probe.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=nobody")} + privileges
                    + QStringList{QStringLiteral(MORVANE_OPEN_PROBE), sim.devicePath()});
    QVERIFY(probe.waitForFinished(20000));
    if (probe.exitCode() == 126 || probe.exitCode() == 127)
        QSKIP(qPrintable(QStringLiteral("nobody cannot run the probe here: %1")
                             .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed())));
    QCOMPARE(probe.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(probe.readAllStandardOutput()).split(u'\n');
    QVERIFY2(lines.size() >= 3, qPrintable(lines.join(u'|')));
    description.replace(QStringLiteral("<dev>"), sim.devicePath());
    QCOMPARE(lines[0].toInt(), code);
    QCOMPARE(lines[1], description);
    QCOMPARE(lines[2], state);
}

QTEST_MAIN(TestPortsE2E)
#include "test_ports_e2e.moc"
