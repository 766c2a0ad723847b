// The watch that tells the windows to read the devices again: a burst of reports makes
// one change, and the real watch (inotify on Linux) hears a node made, removed, renamed or
// given another mode in folders standing for /dev, /dev/serial/by-id and a lock folder,
// and nothing of opens, reads and writes; outside the device folders only what was
// followed counts: a lock file of a device followed, a link and its terminal, the
// settings file.
#include "device/devicewatch.h"

#include "support/fakes.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A device folder, its serial/by-id (made by the rows that want it) and a lock folder, in
// a temporary folder of their own.
struct Machine
{
    QTemporaryDir root;
    QString dev() const { return root.filePath(QStringLiteral("dev")); }
    QString byId() const { return dev() + QStringLiteral("/serial/by-id"); }
    QString locks() const { return root.filePath(QStringLiteral("lock")); }
    SystemDeviceWatch::Places places() const
    {
        SystemDeviceWatch::Places p;
        p.folders = QStringList{dev(), dev() + QStringLiteral("/serial"), byId()};
        p.lockFolders = QStringList{locks()};
        p.files = QStringList{root.filePath(QStringLiteral("config/Morvane.conf"))};
        return p;
    }
    bool make(const QString &path, const QByteArray &bytes = QByteArray()) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }
    // Does what a row names; false when it could not.
    bool act(const QString &what) const
    {
        const QString node = dev() + QStringLiteral("/ttyUSB0");
        if (what == QLatin1String("make node"))
            return make(node);
        if (what == QLatin1String("remove node"))
            return QFile::remove(node);
        if (what == QLatin1String("chmod node"))
            return ::chmod(QFile::encodeName(node).constData(), 0600) == 0;
        if (what == QLatin1String("chown node"))
            return ::chown(QFile::encodeName(node).constData(), ::getuid(), ::getgid()) == 0;
        if (what == QLatin1String("rename node in"))
            return QFile::rename(root.filePath(QStringLiteral("outside")), dev() + QStringLiteral("/rfcomm0"));
        if (what == QLatin1String("make by-id"))
            return QDir().mkpath(byId());
        if (what == QLatin1String("link in by-id"))
            return QFile::link(node, byId() + QStringLiteral("/usb-CP2102-if00"));
        if (what == QLatin1String("unlink in by-id"))
            return QFile::remove(byId() + QStringLiteral("/usb-CP2102-if00"));
        if (what == QLatin1String("remove serial"))
            return QDir(dev() + QStringLiteral("/serial")).removeRecursively();
        if (what == QLatin1String("make lock"))
            return make(locks() + QStringLiteral("/LCK..ttyUSB0"), "      4242\n");
        if (what == QLatin1String("remove lock"))
            return QFile::remove(locks() + QStringLiteral("/LCK..ttyUSB0"));
        if (what == QLatin1String("make another's lock"))
            return make(locks() + QStringLiteral("/LCK..pts_2"), "      4242\n");
        if (what == QLatin1String("save settings"))
            return make(root.filePath(QStringLiteral("config/Morvane.conf.new")), "[Ports]\nCOM3=/dev/ttyUSB0\n")
                && QFile::rename(root.filePath(QStringLiteral("config/Morvane.conf.new")),
                                 root.filePath(QStringLiteral("config/Morvane.conf")));
        if (what == QLatin1String("another file beside the settings"))
            return make(root.filePath(QStringLiteral("config/other.conf")));
        if (what == QLatin1String("write, read and touch nothing else")) {
            QFile f(node);
            if (!f.open(QIODevice::ReadWrite) || f.write("L11") != 3)
                return false;
            f.seek(0);
            return f.readAll() == "L11";
        }
        qWarning("no such step: %s", qPrintable(what));
        return false;
    }
};

// Long enough for a report to have settled many times over.
constexpr int quietMs = 10 * DeviceWatch::settleMs;

} // namespace

class TestDeviceWatch : public QObject
{
    Q_OBJECT
private slots:
    void aBurstSettlesIntoOneChange();
    void hearsTheDevicesChange_data();
    void hearsTheDevicesChange();
    void waitsForAMissingFolder();
    void followsABoundPathsFolder();
};

void TestDeviceWatch::aBurstSettlesIntoOneChange()
{
    FakeWatch watch;
    QSignalSpy changed(&watch, &DeviceWatch::changed);
    QVERIFY(changed.isValid());
    for (int i = 0; i < 50; ++i)
        watch.report();
    QCOMPARE(changed.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 1, 5000);
    QTest::qWait(quietMs);
    QCOMPARE(changed.count(), 1);
    // The next report is a change of its own.
    watch.report();
    QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 2, 5000);
}

void TestDeviceWatch::hearsTheDevicesChange_data()
{
    QTest::addColumn<QStringList>("before");  // steps done before the watch starts
    QTest::addColumn<QString>("step");        // what happens while it watches
    QTest::addColumn<bool>("heard");
    QTest::newRow("node made") << QStringList() << QStringLiteral("make node") << true;
    QTest::newRow("node removed") << QStringList{QStringLiteral("make node")} << QStringLiteral("remove node") << true;
    QTest::newRow("mode changed") << QStringList{QStringLiteral("make node")} << QStringLiteral("chmod node") << true;
    QTest::newRow("owner changed") << QStringList{QStringLiteral("make node")} << QStringLiteral("chown node") << true;
    QTest::newRow("moved in") << QStringList() << QStringLiteral("rename node in") << true;
    QTest::newRow("by-id link made")
        << QStringList{QStringLiteral("make node"), QStringLiteral("make by-id")} << QStringLiteral("link in by-id")
        << true;
    QTest::newRow("by-id link removed")
        << QStringList{QStringLiteral("make node"), QStringLiteral("make by-id"), QStringLiteral("link in by-id")}
        << QStringLiteral("unlink in by-id") << true;
    QTest::newRow("by-id gone with its folder")
        << QStringList{QStringLiteral("make node"), QStringLiteral("make by-id"), QStringLiteral("link in by-id")}
        << QStringLiteral("remove serial") << true;
    QTest::newRow("lock file made") << QStringList() << QStringLiteral("make lock") << true;
    QTest::newRow("lock file removed") << QStringList{QStringLiteral("make lock")} << QStringLiteral("remove lock")
                                       << true;
    // Other programs take and let go of terminals all the time.
    QTest::newRow("lock file of a device not followed") << QStringList() << QStringLiteral("make another's lock")
                                                        << false;
    // Another program's save, as the store makes it: a new file renamed over the old.
    QTest::newRow("settings saved") << QStringList() << QStringLiteral("save settings") << true;
    QTest::newRow("another file beside the settings")
        << QStringList() << QStringLiteral("another file beside the settings") << false;
    // Every terminal writes to its node, and this program reads the devices itself.
    QTest::newRow("opened, written and read") << QStringList{QStringLiteral("make node")}
                                              << QStringLiteral("write, read and touch nothing else") << false;
}

void TestDeviceWatch::hearsTheDevicesChange()
{
    QFETCH(QStringList, before);
    QFETCH(QString, step);
    QFETCH(bool, heard);
    Machine m;
    QVERIFY(m.root.isValid());
    QVERIFY(QDir().mkpath(m.dev()) && QDir().mkpath(m.locks()));
    QVERIFY(QDir().mkpath(m.root.filePath(QStringLiteral("config"))));
    QVERIFY(m.make(m.root.filePath(QStringLiteral("outside"))));
    for (const QString &b : before)
        QVERIFY2(m.act(b), qPrintable(b));

    SystemDeviceWatch watch(m.places());
    QVERIFY(watch.watching());
    // As the port window does for what it shows.
    watch.follow({m.dev() + QStringLiteral("/ttyUSB0")});
    QSignalSpy changed(&watch, &DeviceWatch::changed);
    QVERIFY(changed.isValid());
    QVERIFY2(m.act(step), qPrintable(step));
    if (heard) {
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 5000);
    } else {
        QTest::qWait(quietMs);
        QCOMPARE(changed.count(), 0);
    }
}

// /dev/serial/by-id comes with the first USB adapter: the watch waits for it from the
// nearest folder that exists, through a folder between them that comes first, and
// watches it again after it has gone and come back.
void TestDeviceWatch::waitsForAMissingFolder()
{
    Machine m;
    QVERIFY(m.root.isValid());
    QVERIFY(QDir().mkpath(m.dev()) && QDir().mkpath(m.locks()));
    SystemDeviceWatch watch(m.places());
    QVERIFY(watch.watching());
    QSignalSpy changed(&watch, &DeviceWatch::changed);
    QVERIFY(changed.isValid());

    for (int round = 0; round < 2; ++round) {
        QVERIFY(m.act(QStringLiteral("make node")));
        QVERIFY(QDir().mkpath(m.byId()));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 5000);
        QTest::qWait(4 * DeviceWatch::settleMs);
        changed.clear();
        QVERIFY(m.act(QStringLiteral("link in by-id")));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 5000);
        QTest::qWait(4 * DeviceWatch::settleMs);
        changed.clear();
        QVERIFY(m.act(QStringLiteral("remove serial")));
        QVERIFY(m.act(QStringLiteral("remove node")));
        QTRY_VERIFY_WITH_TIMEOUT(changed.count() > 0, 5000);
        QTest::qWait(4 * DeviceWatch::settleMs);
        changed.clear();
    }
}

// A port bound to a link in a folder of the user's own, or to a terminal in a busy
// /dev/pts: unheard until followed, and then only that entry and what the link leads to.
void TestDeviceWatch::followsABoundPathsFolder()
{
    Machine m;
    QVERIFY(m.root.isValid());
    QVERIFY(QDir().mkpath(m.dev()) && QDir().mkpath(m.locks()));
    const QString mine = m.root.filePath(QStringLiteral("mine"));
    const QString pts = m.root.filePath(QStringLiteral("pts"));
    QVERIFY(QDir().mkpath(mine) && QDir().mkpath(pts));
    QVERIFY(m.make(pts + QStringLiteral("/5")) && m.make(pts + QStringLiteral("/6")));
    QVERIFY(QFile::link(pts + QStringLiteral("/5"), mine + QStringLiteral("/board")));
    SystemDeviceWatch watch(m.places());
    QSignalSpy changed(&watch, &DeviceWatch::changed);
    QVERIFY(changed.isValid());
    const auto heard = [&changed](bool expected) {
        if (expected) {
            if (!QTest::qWaitFor([&changed] { return changed.count() > 0; }, 5000))
                return false;
            QTest::qWait(4 * DeviceWatch::settleMs);
        } else {
            QTest::qWait(quietMs);
        }
        const bool was = changed.count() > 0;
        changed.clear();
        return was == expected;
    };

    QVERIFY(m.make(mine + QStringLiteral("/early")));
    QVERIFY(heard(false));

    watch.follow({mine + QStringLiteral("/board"), QStringLiteral("relative/ignored")});
    QVERIFY(m.make(mine + QStringLiteral("/other")));
    QVERIFY2(heard(false), "another entry of a followed folder");
    QVERIFY(QFile::remove(pts + QStringLiteral("/6")));
    QVERIFY2(heard(false), "another terminal");
    QVERIFY(QFile::remove(pts + QStringLiteral("/5")));
    QVERIFY2(heard(true), "the link's terminal gone");
    QVERIFY(QFile::remove(mine + QStringLiteral("/board")));
    QVERIFY2(heard(true), "the link gone");
    QVERIFY(QFile::link(m.dev(), mine + QStringLiteral("/board")));
    QVERIFY2(heard(true), "the link back");
}

QTEST_GUILESS_MAIN(TestDeviceWatch)
#include "test_devicewatch.moc"
