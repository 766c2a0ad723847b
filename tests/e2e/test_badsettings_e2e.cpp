// Bad stored settings through the real program: the settings file under the test's own
// XDG_CONFIG_HOME filled with junk, out-of-range values, hand-edited forms and QSettings'
// forms of values that are not texts, a file that cannot be read, one too large to be
// read, odd things at the paths beside it, and a folder that cannot be written; a file the
// user protected or another user owns, no usable home, and rare shapes of the file that
// QSettings reads its own way. Start-up must still open the main window and report what it
// should; a failed save must lose none of the earlier values. The rows that could hang or
// abort the program, and those that need another user, a home or a working folder of their
// own, run it (and morvane-ctl) in a process of its own, under a watchdog.
// Each case's expectation is also its row in docs/faults.md: a case that passed prints it
// in words (see reportFault).

#include "e2e/faultrig.h"
#include "e2e/simprocess.h"

#include "base/appinfo.h"
#include "settings/comsetform.h"
#include "store/inidocument.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Morvane");
}

QString file()
{
    return folder() + QStringLiteral("/Morvane.conf");
}

QByteArray contents()
{
    QFile f(file());
    return QFileInfo(file()).isFile() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write(const QByteArray &bytes)
{
    if (!QDir().mkpath(folder()))
        return false;
    QFile f(file());
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Leaves nothing behind that a later case, or removing the build folder, would trip on.
void removeFolder()
{
    if (QFileInfo::exists(folder())) {
        setImmutable(folder(), false);
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(file(), QFile::ReadOwner | QFile::WriteOwner);
    }
    QDir(folder()).removeRecursively();
}

QString panelText(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("first panel empty")
                          : QStringLiteral("first panel \"%1\"").arg(text);
}

// The settings window over the main window's port: picks the speed and presses OK.
using OkResult = FaultPanel::OkResult;

// The program's next run, in a process of its own: what start-up restores from the file.
QString startInNewProcess()
{
    QProcess probe;
    probe.start(QStringLiteral(MORVANE_STARTUP_PROBE), QStringList());
    if (!probe.waitForFinished(30000))
        return QStringLiteral("no answer from the start-up probe");
    return QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
}

} // namespace


namespace {

// Starts the panel anew under a watchdog; how long start-up took, in milliseconds.
qint64 startTimed(FaultPanel &panel)
{
    QElapsedTimer startup;
    startup.start();
    const Watchdog dog(QStringLiteral("start-up"), 30);
    panel.reopen();
    return startup.elapsed();
}

} // namespace

namespace {

QString clickWords(const QString &boxes, const QString &lamps, const QString &tooltip)
{
    QStringList words{QStringLiteral("a click: %1").arg(boxes),
                      lamps == QStringLiteral("0000") ? QStringLiteral("lamps stay 0000")
                                                      : QStringLiteral("lamps show %1").arg(lamps)};
    if (!tooltip.isEmpty())
        words << QStringLiteral("status tooltip begins \"%1\"").arg(tooltip);
    return words.join(QStringLiteral(", "));
}

} // namespace


namespace {

const QByteArray bom = QByteArrayLiteral("\xef\xbb\xbf");

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(2 << 20) : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return QDir().mkpath(QFileInfo(path).path()) && f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && f.write(bytes) == bytes.size();
}

// Owner, group and mode, as "nobody:nogroup 0644".
QString ownership(const QString &path)
{
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("nothing");
    const passwd *user = ::getpwuid(info.st_uid);
    const QString owner = user ? QString::fromLocal8Bit(user->pw_name) : QString::number(info.st_uid);
    const group *grp = ::getgrgid(info.st_gid);
    const QString groupName = grp ? QString::fromLocal8Bit(grp->gr_name) : QString::number(info.st_gid);
    return QStringLiteral("%1:%2 %3").arg(owner, groupName).arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'));
}

// "a/b=1" for each key, as the file's values read.
QStringList described(const QMap<QString, QString> &values)
{
    QStringList out;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        out << it.key() + u'=' + it.value();
    return out;
}

// What QSettings reads in bytes: every key it parses, from a copy of its own.
QMap<QString, QString> qsettingsValues(const QByteArray &bytes)
{
    static int next = 0;
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("copy%1.conf").arg(next++));
    if (!writeFile(name, bytes))
        return {{QStringLiteral("error"), QStringLiteral("cannot write ") + name}};
    const QSettings settings(name, QSettings::IniFormat);
    QMap<QString, QString> values;
    for (const QString &key : settings.allKeys()) {
        const QVariant v = settings.value(key);
        values.insert(key, v.typeId() == QMetaType::QStringList ? v.toStringList().join(u',') : v.toString());
    }
    return values;
}

// Runs program as the row's user: as this one, or as nobody through setpriv.
ProcessRun runAs(const QString &user, const QString &program, const QStringList &args,
                 const QProcessEnvironment &environment, int seconds, const QString &workingDirectory = QString())
{
    if (user != QLatin1String("nobody"))
        return runProcess(program, args, environment, seconds, workingDirectory);
    return runProcess(QStringLiteral("setpriv"),
                      QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                  QStringLiteral("--clear-groups"), program}
                          + args,
                      environment, seconds, workingDirectory);
}

// Why the rows run as nobody cannot run here; empty when they can.
QString nobodyMissing()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root, to give files away and to run the programs as nobody");
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        return QStringLiteral("setpriv (util-linux) is not installed");
    if (!::getpwnam("nobody") || !::getgrnam("nogroup"))
        return QStringLiteral("this system has no user nobody or no group nogroup");
    return {};
}

// Takes the immutable attribute away again, however the case ends.
struct MutableAgain
{
    QString path;
    ~MutableAgain()
    {
        if (!path.isEmpty())
            setImmutable(path, false);
    }
};

} // namespace

class TestBadSettingsE2E : public QObject
{
    Q_OBJECT
private slots:
    void init() { removeFolder(); }
    void cleanup() { removeFolder(); }
    void storedFile_data();
    void storedFile();
    void unreadableFile_data();
    void unreadableFile();
    void failedSave_data();
    void failedSave();
    void inNewProcess_data();
    void inNewProcess();
    void guardedFile_data();
    void guardedFile();
    void withoutAUsableHome_data();
    void withoutAUsableHome();
    void rareShapes_data();
    void rareShapes();
};

void TestBadSettingsE2E::storedFile_data()
{
    QTest::addColumn<QByteArray>("content");      // a [Ports] section pointing Com1 at the board follows
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("boxes");           // start-up's boxes as describeBoxes() words them
    QTest::addColumn<QString>("panel1");
    QTest::addColumn<QString>("portSettings");    // the port's settings after start-up
    QTest::addColumn<int>("portNumber");

    const QString vandelo = s("Vandelo 1.0");
    const QString plain = s("9600,n,8,1");
    const QString noBox = s("no box");
    const auto refused = [](const char *value, const char *why) {
        return s("box Morvane: \"Impostazioni della porta non valide \"%1\": %2\"").arg(s(value), s(why));
    };
    const auto morvaneBox = [](const char *text) { return s("box Morvane: \"%1\"").arg(s(text)); };
    const QString sevens = QString(40, u'7') + u'…';
    const QString nines = QString(40, u'9') + u'…';
    QTest::newRow("binary junk instead of INI")
        << QByteArray("\x00\xff\xfe[[[\n===\n\x01\x02 Settings\n", 24) << noBox << vandelo << plain << 1;
    QTest::newRow("settings string of junk") << QByteArray("[Properties]\nSettings=fast,q,9,3\nCommPort=2\n")
                                             << refused("fast,q,9,3", "la velocità deve essere un numero intero")
                                             << QString() << plain << 1;
    QTest::newRow("nine data bits") << QByteArray("[Properties]\nSettings=9600,n,9,1\n")
                                    << refused("9600,n,9,1", "i bit di dati devono essere da 4 a 8") << QString()
                                    << plain << 1;
    QTest::newRow("speed past 32 bits") << QByteArray("[Properties]\nSettings=99999999999,n,8,1\n")
                                        << refused("99999999999,n,8,1", "velocità fuori dai limiti") << QString()
                                        << plain << 1;
    QTest::newRow("1.5 stop bits with 8 data bits")
        << QByteArray("[Properties]\nSettings=9600,n,8,1.5\n")
        << morvaneBox("La linea non gestisce 1,5 bit di stop con 8 bit di dati su questa piattaforma (solo con 5)")
        << QString() << plain << 1;
    // Values as long as a file under the size bound can hold.
    const int nearlyAll = (1 << 20) - 256;
    QTest::newRow("settings string of a megabyte")
        << QByteArray("[Properties]\nSettings=") + QByteArray(nearlyAll, '7') + QByteArray("\n")
        << s("box Morvane: \"Impostazioni della porta non valide \"%1\": servono quattro campi separati da virgole\"")
               .arg(sevens)
        << QString() << plain << 1;
    QTest::newRow("port number past 16 bits") << QByteArray("[Properties]\nSettings=19200,n,8,1\nCommPort=40000\n")
                                              << morvaneBox("Numero di porta salvato non valido: \"40000\"")
                                              << vandelo << s("19200,n,8,1") << 1;
    QTest::newRow("port number 0") << QByteArray("[Properties]\nCommPort=0\n")
                                   << morvaneBox("Numero di porta non valido: 0") << vandelo << plain << 1;
    QTest::newRow("port number in words") << QByteArray("[Properties]\nCommPort=tre\n")
                                          << morvaneBox("Numero di porta salvato non valido: \"tre\"") << vandelo
                                          << plain << 1;
    QTest::newRow("port number of a megabyte")
        << QByteArray("[Properties]\nCommPort=") + QByteArray(nearlyAll, '9') + QByteArray("\n")
        << s("box Morvane: \"Numero di porta salvato non valido: \"%1\"\"").arg(nines) << vandelo << plain << 1;
    QTest::newRow("unquoted value with commas") << QByteArray("[Properties]\nSettings=19200,e,7,2\nCommPort=1\n")
                                                << noBox << vandelo << s("19200,e,7,2") << 1;
    QTest::newRow("unquoted value with blanks") << QByteArray("[Properties]\nSettings=4800, o, 7 ,2\n")
                                                << noBox << vandelo << s("4800,o,7,2") << 1;
    QTest::newRow("quoted value with a blank") << QByteArray("[Properties]\nSettings=\"9600, n,8,1\"\n")
                                               << refused("9600, n,8,1", "la parità deve essere n, e, o, m oppure s")
                                               << QString() << plain << 1;
    QTest::newRow("BOM and CRLF line ends") << QByteArray("\xef\xbb\xbf[Properties]\r\nSettings=2400,o,8,2\r\n")
                                            << noBox << vandelo << s("2400,o,8,2") << 1;
    QTest::newRow("flow mode out of range") << QByteArray("[Properties]\nSettings=9600,n,8,2\nHandshaking=99\n")
                                            << noBox << vandelo << s("9600,n,8,2") << 1;
    QTest::newRow("empty values") << QByteArray("[Properties]\nSettings=\nCommPort=\n") << noBox << vandelo
                                  << plain << 1;
    QTest::newRow("values outside their section") << QByteArray("Settings=1200,n,8,1\n[Other]\nCommPort=3\n")
                                                  << noBox << vandelo << plain << 1;
}

void TestBadSettingsE2E::storedFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, boxes);
    QFETCH(QString, panel1);
    QFETCH(QString, portSettings);
    QFETCH(int, portNumber);

    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    const QByteArray stored = content + "\n[Ports]\nCOM1=" + QFile::encodeName(sim.devicePath()) + "\n";
    QVERIFY(write(stored));

    FaultPanel panel;
    panel.watchDevice(sim.devicePath());
    const qint64 startupMs = startTimed(panel);
    const bool shown = panel.window->isVisible();
    const QList<FakeBoxes::Box> shownBoxes = panel.boxes.shown;
    const QString settingsNow = panel.port->settings();
    const int numberNow = panel.port->commPort();
    const QString panel1Now = panel.panel1();

    const ClickResult click = panel.click(s("Command1_0"));
    QVERIFY(sim.waitForReceived(1));
    const QString speedOnLine = SimProcess::lineSettingsOf(sim.received().at(0)).value(s("speed"));
    const bool untouched = contents() == stored;

    QVERIFY(shown);
    QCOMPARE(describeBoxes(shownBoxes), boxes);
    for (const FakeBoxes::Box &box : shownBoxes) {
        // A box the user can read, however long the value in the file.
        QVERIFY2(box.text.size() < 300, qPrintable(QString::number(box.text.size())));
    }
    QVERIFY2(startupMs < 5000, qPrintable(QString::number(startupMs)));
    QCOMPARE(panel1Now, panel1);
    QCOMPARE(settingsNow, portSettings);
    QCOMPARE(numberNow, portNumber);
    QVERIFY(click.boxes.isEmpty());
    QCOMPARE(panel.lamps(), s("1000"));
    QCOMPARE(speedOnLine, portSettings.section(QLatin1Char(','), 0, 0));
    QVERIFY(panel.idle());
    QVERIFY(untouched);

    reportFault(QStringLiteral("Stored settings"),
                {boxes, panelText(panel1), QStringLiteral("port at Com%1 %2").arg(portNumber).arg(portSettings)});
}

void TestBadSettingsE2E::unreadableFile_data()
{
    QTest::addColumn<QString>("kind");
    // The expectation, which is also the row of docs/faults.md: the port's settings after
    // start-up, and after OK in the settings window with a new speed.
    QTest::addColumn<QString>("portSettings");
    QTest::addColumn<QString>("applied");

    const QString plain = s("9600,n,8,1");
    const QString faster = s("19200,n,8,1");
    QTest::newRow("a folder where the file should be") << s("folder") << plain << faster;
    // Opening a named pipe for reading waits for a writer that never comes.
    QTest::newRow("a named pipe where the file should be") << s("pipe") << plain << faster;
    // Holds 19200,e,7,2, which start-up cannot read.
    QTest::newRow("a file without read permission") << s("mode 000") << plain << faster;
}

void TestBadSettingsE2E::unreadableFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, portSettings);
    QFETCH(QString, applied);
    if (kind == s("mode 000") && ::geteuid() == 0)
        QSKIP("root reads a file whatever its permissions: the folder and pipe rows stand in for it");

    QVERIFY(QDir().mkpath(folder()));
    if (kind == s("folder")) {
        QVERIFY(QDir().mkpath(file()));
    } else if (kind == s("pipe")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file()).constData(), 0600), 0);
    } else {
        QVERIFY(write("[Properties]\nSettings=19200,e,7,2\n"));
        QVERIFY(QFile::setPermissions(file(), QFileDevice::Permissions()));
    }
    const QString before = kindOf(file());

    FaultPanel panel;
    const qint64 startupMs = startTimed(panel);
    const bool shown = panel.window->isVisible();
    const QList<FakeBoxes::Box> startBoxes = panel.boxes.shown;
    const QString settingsNow = panel.port->settings();
    const QString panel1Now = panel.panel1();

    const OkResult ok = panel.okWithSpeed(s("19200"));
    const QString appliedNow = panel.port->settings();
    const bool kept = kindOf(file()) == before;

    QVERIFY(shown);
    QVERIFY2(startupMs < 5000, qPrintable(QString::number(startupMs)));
    QVERIFY2(startBoxes.isEmpty(), qPrintable(describeBoxes(startBoxes)));
    QCOMPARE(panel1Now, s("Vandelo 1.0"));
    QCOMPARE(settingsNow, portSettings);
    QVERIFY2(ok.boxes.isEmpty(), qPrintable(describeBoxes(ok.boxes)));
    QVERIFY(ok.closed);
    QCOMPARE(appliedNow, applied);
    QVERIFY(kept);

    reportFault(QStringLiteral("Stored settings"),
                {QStringLiteral("port at Com1 %1").arg(portSettings),
                 QStringLiteral("OK in the settings window with a new speed: port at %1, though the save "
                                "fails").arg(applied)});
}

void TestBadSettingsE2E::failedSave_data()
{
    QTest::addColumn<QString>("kind");
    // The expectation, which is also the row of docs/faults.md: the port's settings after OK
    // with a new speed, what the store answers after the failed save, and what the next
    // start restores.
    QTest::addColumn<QString>("applied");
    QTest::addColumn<QString>("stillSaved");
    QTest::addColumn<QString>("nextStart");

    const QString faster = s("19200,e,7,2");
    const QString earlier = s("2400,e,7,2");
    const QString restored = s("settings=2400,e,7,2 port=1 boxes=0 panel=Vandelo 1.0");
    QTest::newRow("folder that cannot be written") << s("read-only folder") << faster << earlier << restored;
    QTest::newRow("disk full") << s("disk full") << faster << earlier << restored;
}

void TestBadSettingsE2E::failedSave()
{
    QFETCH(QString, kind);
    QFETCH(QString, applied);
    QFETCH(QString, stillSaved);
    QFETCH(QString, nextStart);

    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    {
        FaultPanel earlier(sim.devicePath());
        const auto save = [&](const QString &key, const QString &value) {
            QVERIFY(earlier.store.save(AppInfo::title, AppInfo::propertiesSection, key, value).ok());
        };
        save(AppInfo::settingsKey, s("2400,e,7,2"));
        save(AppInfo::commPortKey, s("1"));
        save(AppInfo::handshakingKey, s("2"));
    }
    const QByteArray stored = contents();
    QVERIFY(!stored.isEmpty());

    FaultPanel panel;
    panel.watchDevice(sim.devicePath());
    panel.reopen();
    QCOMPARE(panel.port->settings(), s("2400,e,7,2"));

    // The fault, for as short a time as the OK click takes.
    OkResult ok;
    if (kind == s("read-only folder")) {
        if (::geteuid() == 0) {
            // Root writes into any folder but an immutable one.
            if (!setImmutable(folder(), true))
                QSKIP("root writes into any folder, and this file system refuses the immutable attribute");
        } else {
            QVERIFY(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
        }
        ok = panel.okWithSpeed(s("19200"));
        setImmutable(folder(), false);
        QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    } else {
        // No file may grow, as on a full disk; binds root too. The signal would end the test.
        rlimit saved{};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit full = saved;
        full.rlim_cur = 0;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &full), 0);
        ok = panel.okWithSpeed(s("19200"));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
    const QString appliedNow = panel.port->settings();
    const QByteArray storedAfter = contents();
    // What this run's store answers now, as the file holds it.
    const QString inThisRun = panel.store.get(AppInfo::title, AppInfo::propertiesSection, AppInfo::settingsKey, QString());
    const QString nextStartNow = startInNewProcess();

    QVERIFY2(ok.boxes.isEmpty(), qPrintable(describeBoxes(ok.boxes)));
    QVERIFY(ok.closed);
    QCOMPARE(appliedNow, applied);
    QCOMPARE(storedAfter, stored);
    QCOMPARE(inThisRun, stillSaved);
    QCOMPARE(nextStartNow, nextStart);

    reportFault(QStringLiteral("Stored settings"),
                {QStringLiteral("OK in the settings window with a new speed: port at %1, though the save fails")
                     .arg(applied),
                 QStringLiteral("the store still answers %1").arg(stillSaved),
                 QStringLiteral("the next start restores: %1").arg(nextStart)});
}

void TestBadSettingsE2E::inNewProcess_data()
{
    QTest::addColumn<QByteArray>("content");     // the file, before a [Ports] section pointing Com1 at the board
    QTest::addColumn<QString>("setup");          // what else to lay out, at the file or beside it
    QTest::addColumn<bool>("click");             // whether a click follows start-up
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("boxes");          // start-up's boxes; <temp> for the settings folder
    QTest::addColumn<QString>("panel1");
    QTest::addColumn<QString>("port");           // the port after start-up
    QTest::addColumn<QString>("clickBoxes");     // the click's boxes, and then the lamps and tooltip
    QTest::addColumn<QString>("lamps");
    QTest::addColumn<QString>("tooltip");        // the status tooltip begins so; empty: none

    const QString vandelo = s("Vandelo 1.0");
    const QString noBox = s("no box");
    const QByteArray slow = "[Properties]\nSettings=2400,n,8,1\n";
    const QString slowPort = s("Com1 2400,n,8,1");
    const QString variant = s("@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)");
    const auto refused = [](const QString &value, const char *why) {
        return s("box Morvane: \"Impostazioni della porta non valide \"%1\": %2\"").arg(value, s(why));
    };
    const QString tooLarge = s("box Morvane: \"Il file delle impostazioni <temp>/Morvane/Morvane.conf è troppo grande "
                               "(più di 1 MB) e non è stato letto: è rimasto com'è. Il programma parte senza le "
                               "impostazioni salvate.\"");

    // QSettings took the lock on every save and waited on it for ever.
    QTest::newRow("a named pipe at the lock path") << slow << s("lock pipe") << true << noBox << vandelo << slowPort
                                                   << noBox << s("1000") << QString();
    QTest::newRow("a folder at the lock path") << slow << s("lock folder") << true << noBox << vandelo << slowPort
                                               << noBox << s("1000") << QString();
    QTest::newRow("an immutable lock left behind") << slow << s("lock immutable") << true << noBox << vandelo
                                                   << slowPort << noBox << s("1000") << QString();
    // QSettings read these too, and the program never showed its window.
    QTest::newRow("named pipes as the system-wide files") << slow << s("system pipes") << true << noBox << vandelo
                                                          << slowPort << noBox << s("1000") << QString();
    QTest::newRow("a named pipe as the organisation's file") << slow << s("organisation pipe") << true << noBox
                                                             << vandelo << slowPort << noBox << s("1000")
                                                             << QString();
    // QSettings decoded these; the first one asked for 96 GiB.
    QTest::newRow("@Variant as the port number")
        << slow + "CommPort=" + variant.toUtf8() + "\n" << QString() << true
        << s("box Morvane: \"Numero di porta salvato non valido: \"%1\"\"").arg(variant) << vandelo << slowPort
        << noBox << s("1000") << QString();
    QTest::newRow("@ByteArray as the settings string")
        << QByteArray("[Properties]\nSettings=@ByteArray(9600,n,8,1)\n") << QString() << true
        << refused(s("@ByteArray(9600,n,8,1)"), "la velocità deve essere un numero intero") << QString()
        << s("Com1 9600,n,8,1") << noBox << s("1000") << QString();
    QTest::newRow("@Invalid() as the settings string")
        << QByteArray("[Properties]\nSettings=@Invalid()\n") << QString() << true
        << refused(s("@Invalid()"), "servono quattro campi separati da virgole") << QString() << s("Com1 9600,n,8,1")
        << noBox << s("1000") << QString();
    QTest::newRow("@Variant as the port map") << slow << s("variant map") << true << noBox << vandelo << slowPort
                                              << noBox << s("0000")
                                              << s("La porta Com1 (%1) non esiste").arg(variant);
    // The port map lies in the file, so a click after these goes nowhere known.
    QTest::newRow("a settings file a byte over 1 MB") << slow << s("pad") << false << tooLarge << vandelo
                                                      << s("Com1 9600,n,8,1") << QString() << QString()
                                                      << QString();
    QTest::newRow("a settings file of 1 GB, sparse") << slow << s("sparse") << false << tooLarge << vandelo
                                                     << s("Com1 9600,n,8,1") << QString() << QString() << QString();
    // Quoted whole, it froze the tooltip for seconds.
    QTest::newRow("a port-map path of 1 MB")
        << slow << s("long map") << true << noBox << vandelo << slowPort << noBox << s("0000")
        << s("La porta Com1 (/%1…) non esiste").arg(QString(39, u'a'));
}

void TestBadSettingsE2E::inNewProcess()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, setup);
    QFETCH(bool, click);
    QFETCH(QString, boxes);
    QFETCH(QString, panel1);
    QFETCH(QString, port);
    QFETCH(QString, clickBoxes);
    QFETCH(QString, lamps);
    QFETCH(QString, tooltip);

    SettingsLayout layout;
    QVERIFY(layout.isValid());
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    QByteArray map = "\n[Ports]\nCOM1=" + QFile::encodeName(sim.devicePath()) + "\n";
    if (setup == s("variant map"))
        map = "\n[Ports]\nCOM1=@Variant(\\0\\0\\0\\v\\xff\\xff\\xff\\xff)\n";
    else if (setup == s("long map"))
        map = "\n[Ports]\nCOM1=/" + QByteArray(999999, 'a') + "\n";
    const QString why = layout.layOut(content + map, setup);
    if (why.contains(s("refuses")))
        QSKIP(qPrintable(why));
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const QString besideBefore = layout.beside().isEmpty() ? QString() : kindOf(layout.beside());
    // Looked at now: QFileInfo asks the file system only when first read.
    const qint64 sizeBefore = QFileInfo(layout.file()).size();
    const QDateTime modifiedBefore = QFileInfo(layout.file()).lastModified();

    // Start-up and a click leave the file alone; only the save after OK replaces it.
    QStringList steps{s("--setup")};
    if (click)
        steps << s("--click");
    const QString probe = QStringLiteral(MORVANE_STARTUP_PROBE);
    const ProcessRun started = runProcess(probe, steps, layout.environment());
    const qint64 sizeAfterStart = QFileInfo(layout.file()).size();
    const QDateTime modifiedAfterStart = QFileInfo(layout.file()).lastModified();
    const ProcessRun saved = runProcess(probe, {s("--ok"), s("19200")}, layout.environment());
    const QString besideAfter = layout.beside().isEmpty() ? QString() : kindOf(layout.beside());
    QFile written(layout.file());
    QVERIFY(written.open(QIODevice::ReadOnly));
    const IniDocument document(written.read(2 << 20));

    QVERIFY2(started.ended && started.exitCode == 0, qPrintable(started.trouble()));
    QVERIFY2(saved.ended && saved.exitCode == 0, qPrintable(saved.trouble()));
    QVERIFY2(started.found.value(s("startup-ms")).toInt() < 5000, qPrintable(started.out));
    QCOMPARE(started.found.value(s("window")), s("shown"));
    QVERIFY2(started.found.value(s("peak-kb")).toInt() < 512 * 1024, qPrintable(started.out));
    QCOMPARE(layout.withTemp(started.found.value(s("boxes"))), boxes);
    QVERIFY2(started.found.value(s("boxes")).size() < 400, qPrintable(started.out));
    QCOMPARE(started.found.value(s("panel1")), panel1);
    QCOMPARE(started.found.value(s("port")), port);
    QVERIFY2(started.found.value(s("longest-port-tip")).toInt() < 300, qPrintable(started.out));
    if (click) {
        QCOMPARE(started.found.value(s("click-boxes")), clickBoxes);
        QCOMPARE(started.found.value(s("lamps")), lamps);
        const QString shown = started.found.value(s("tooltip"));
        QVERIFY2(tooltip.isEmpty() ? shown.isEmpty() : shown.startsWith(tooltip), qPrintable(shown));
        QVERIFY2(started.found.value(s("tooltip-length")).toInt() < 300, qPrintable(started.out));
        QCOMPARE(started.found.value(s("idle")), s("yes"));
    }
    QCOMPARE(sizeAfterStart, sizeBefore);
    QCOMPARE(modifiedAfterStart, modifiedBefore);
    QCOMPARE(saved.found.value(s("ok-boxes")), s("no box"));
    QCOMPARE(saved.found.value(s("ok-closed")), s("yes"));
    QCOMPARE(document.value(AppInfo::propertiesSection, AppInfo::settingsKey), std::optional<QString>(s("19200,n,8,1")));
    QCOMPARE(besideAfter, besideBefore);

    QStringList expected{boxes, panelText(panel1), QStringLiteral("port at %1").arg(port)};
    if (click)
        expected << clickWords(clickBoxes, lamps, tooltip);
    reportFault(QStringLiteral("Stored settings"), expected);
}

void TestBadSettingsE2E::guardedFile_data()
{
    QTest::addColumn<QString>("setup");  // the file's owner, group and mode, or "immutable"
    QTest::addColumn<QString>("user");   // who runs the programs: "this user", or "nobody" in a folder of its own
    // The expectation, which is also the row of docs/faults.md: morvane-ctl map's stderr
    // (it ends with 6); the panel then applies OK's speed and saves nothing, silently.
    QTest::addColumn<QString>("err");

    const auto refused = [](const char *why) {
        return s("morvane-ctl: Impossibile salvare COM2 in <temp>/Morvane/Morvane.conf: %1\n").arg(s(why));
    };
    const char *readOnly = "il file è di sola lettura (protetto dalla scrittura)";
    // The old store refused these; renaming over them needs only the folder's permission.
    QTest::newRow("a settings file of mode 444") << s("mode 444") << s("this user") << refused(readOnly);
    QTest::newRow("an immutable settings file") << s("immutable") << s("this user") << refused(readOnly);
    QTest::newRow("a file of mode 444, saved by its owner nobody") << s("nobody:nogroup 0444") << s("nobody")
                                                                   << refused(readOnly);
    // The rename would give the file to the user who saves.
    QTest::newRow("root's file in nobody's folder, saved by nobody")
        << s("root:root 0644") << s("nobody")
        << refused("il file è dell'utente root e questo utente non può scriverlo");
    QTest::newRow("root's file that anyone may write, in nobody's folder, saved by nobody")
        << s("root:root 0666") << s("nobody")
        << refused("il file è dell'utente root e un salvataggio di questo utente ne cambierebbe il proprietario");
    QTest::newRow("nobody's file of group root, saved by nobody")
        << s("nobody:root 0664") << s("nobody")
        << refused("il file è del gruppo root e un salvataggio di questo utente ne cambierebbe il gruppo");
}

void TestBadSettingsE2E::guardedFile()
{
    QFETCH(QString, setup);
    QFETCH(QString, user);
    QFETCH(QString, err);

    SettingsLayout layout;
    QVERIFY(layout.isValid());
    const QByteArray stored = "; kept by hand\n[Properties]\nSettings=2400,e,7,2\nCommPort=1\n";
    QVERIFY2(layout.layOut(stored, QString()).isEmpty(), "cannot lay out the file");
    const QByteArray file = QFile::encodeName(layout.file());
    MutableAgain guard;
    if (user == s("nobody")) {
        if (const QString why = nobodyMissing(); !why.isEmpty())
            QSKIP(qPrintable(why));
        const passwd *nobody = ::getpwnam("nobody");
        const uid_t nobodyUid = nobody->pw_uid;
        const gid_t nogroup = ::getgrnam("nogroup")->gr_gid;
        // nobody's folder, in a folder nobody may enter.
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(layout.config()).path()).constData(), 0755), 0);
        for (const QString &folder : {layout.config(), layout.config() + s("/Morvane")})
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), nobodyUid, nogroup), 0);
        const QStringList parts = setup.split(u' ');
        const QString owner = parts[0].section(u':', 0, 0);
        const QString group = parts[0].section(u':', 1);
        QCOMPARE(::chown(file.constData(), owner == s("root") ? 0 : nobodyUid, group == s("root") ? 0 : nogroup), 0);
        QCOMPARE(::chmod(file.constData(), mode_t(parts[1].toInt(nullptr, 8))), 0);
    } else if (setup == s("mode 444")) {
        QCOMPARE(::chmod(file.constData(), 0444), 0);
    } else {
        if (!setImmutable(layout.file(), true))
            QSKIP("this file system, or this user, cannot set the immutable attribute");
        guard.path = layout.file();
    }
    const QString owned = ownership(layout.file());

    const QString ctl = QStringLiteral(MORVANE_CTL);
    const QString probe = QStringLiteral(MORVANE_STARTUP_PROBE);
    const ProcessRun map = runAs(user, ctl, {s("map"), s("2"), s("/dev/null")}, layout.environment(), 20);
    if (user == s("nobody") && (map.exitCode == 126 || map.exitCode == 127))
        QSKIP(qPrintable(s("nobody cannot run morvane-ctl here: %1").arg(map.err.trimmed())));
    const ProcessRun ok = runAs(user, probe, {s("--ok"), s("19200")}, layout.environment(), 30);
    const ProcessRun next = runAs(user, probe, {}, layout.environment(), 30);
    setImmutable(layout.file(), false);

    QVERIFY2(map.ended, qPrintable(map.trouble()));
    QCOMPARE(map.exitCode, 6);
    QCOMPARE(map.out, QString());
    QCOMPARE(layout.withTemp(map.err), err);
    QVERIFY2(ok.ended && ok.exitCode == 0, qPrintable(ok.trouble()));
    QCOMPARE(ok.found.value(s("window")), s("shown"));
    QCOMPARE(ok.found.value(s("boxes")), s("no box"));
    QCOMPARE(ok.found.value(s("port")), s("Com1 2400,e,7,2"));
    QCOMPARE(ok.found.value(s("ok-boxes")), s("no box"));
    QCOMPARE(ok.found.value(s("ok-closed")), s("yes"));
    QCOMPARE(ok.found.value(s("port-after")), s("19200,e,7,2"));
    QCOMPARE(fileBytes(layout.file()), stored);
    QCOMPARE(ownership(layout.file()), owned);
    QCOMPARE(QDir(layout.config() + s("/Morvane")).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{s("Morvane.conf")});
    QVERIFY2(next.ended && next.exitCode == 0, qPrintable(next.trouble()));
    QCOMPARE(next.out.trimmed(), s("settings=2400,e,7,2 port=1 boxes=0 panel=Vandelo 1.0"));

    reportFault(QStringLiteral("Stored settings"),
                {QStringLiteral("morvane-ctl map 2 /dev/null: exit 6, stderr \"%1\"").arg(err.trimmed()),
                 QStringLiteral("OK in the settings window with a new speed: no box, port at 19200,e,7,2, though "
                                "the save fails"),
                 QStringLiteral("the file keeps its bytes, owner, group and mode (%1)").arg(owned),
                 QStringLiteral("the next start restores 2400,e,7,2")});
}

void TestBadSettingsE2E::withoutAUsableHome_data()
{
    // HOME and XDG_CONFIG_HOME as the programs get them: <unset> for none, <temp> for the
    // folder they run in, which holds xdg/ and home/.config/ (each with a settings file
    // of 2400,n,8,1 that a relative path would lead to) and abs/.config/ (4800,n,8,1).
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("xdg");
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("port");      // after start-up
    QTest::addColumn<int>("status");        // morvane-ctl map 2 /dev/null
    QTest::addColumn<QString>("err");       // its stderr
    QTest::addColumn<QString>("savedIn");   // the file the saves went to; empty: none

    const QString noHome = s("morvane-ctl: Impossibile salvare COM2: non c'è una cartella dell'utente in cui tenere le "
                             "impostazioni (HOME non è impostata o non è un percorso assoluto)\n");
    // The saves wrote /.config/Morvane/Morvane.conf at the root of the file system.
    QTest::newRow("HOME and XDG_CONFIG_HOME unset") << s("<unset>") << s("<unset>") << s("Com1 9600,n,8,1") << 6
                                                    << noHome << QString();
    QTest::newRow("HOME empty, XDG_CONFIG_HOME unset") << QString() << s("<unset>") << s("Com1 9600,n,8,1") << 6
                                                       << noHome << QString();
    // These followed the folder the program was started in.
    QTest::newRow("HOME relative, XDG_CONFIG_HOME unset") << s("home") << s("<unset>") << s("Com1 9600,n,8,1") << 6
                                                          << noHome << QString();
    QTest::newRow("HOME and XDG_CONFIG_HOME relative") << s("home") << s("xdg") << s("Com1 9600,n,8,1") << 6
                                                       << noHome << QString();
    QTest::newRow("XDG_CONFIG_HOME relative, HOME absolute") << s("<temp>/abs") << s("xdg") << s("Com1 4800,n,8,1")
                                                             << 0 << QString()
                                                             << s("<temp>/abs/.config/Morvane/Morvane.conf");
}

void TestBadSettingsE2E::withoutAUsableHome()
{
    QFETCH(QString, home);
    QFETCH(QString, xdg);
    QFETCH(QString, port);
    QFETCH(int, status);
    QFETCH(QString, err);
    QFETCH(QString, savedIn);

    QTemporaryDir dir(s("/tmp/morvane-XXXXXX"));
    QVERIFY(dir.isValid());
    const auto here = [&dir](QString text) { return text.replace(s("<temp>"), dir.path()); };
    const QByteArray relative = "[Properties]\nSettings=2400,n,8,1\n";
    const QByteArray absolute = "[Properties]\nSettings=4800,n,8,1\n";
    const QStringList relatives{dir.filePath(s("xdg/Morvane/Morvane.conf")),
                                dir.filePath(s("home/.config/Morvane/Morvane.conf"))};
    for (const QString &path : relatives)
        QVERIFY(writeFile(path, relative));
    QVERIFY(writeFile(dir.filePath(s("abs/.config/Morvane/Morvane.conf")), absolute));
    const QString atTheRoot = s("/.config/Morvane/Morvane.conf");
    const QString rootBefore = kindOf(atTheRoot);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(s("QT_QPA_PLATFORM"), s("offscreen"));
    environment.insert(s("XDG_CONFIG_DIRS"), dir.filePath(s("system")));
    for (const auto &[name, value] : {std::pair{s("HOME"), home}, std::pair{s("XDG_CONFIG_HOME"), xdg}}) {
        if (value == s("<unset>"))
            environment.remove(name);
        else
            environment.insert(name, here(value));
    }

    const QString probe = QStringLiteral(MORVANE_STARTUP_PROBE);
    const ProcessRun ok = runProcess(probe, {s("--ok"), s("19200")}, environment, 30, dir.path());
    const ProcessRun map = runProcess(QStringLiteral(MORVANE_CTL), {s("map"), s("2"), s("/dev/null")}, environment, 20,
                                      dir.path());
    const ProcessRun next = runProcess(probe, {}, environment, 30, dir.path());

    QVERIFY2(ok.ended && ok.exitCode == 0, qPrintable(ok.trouble()));
    QCOMPARE(ok.found.value(s("window")), s("shown"));
    // Nothing saved is no fault: start-up says nothing.
    QCOMPARE(ok.found.value(s("boxes")), s("no box"));
    QCOMPARE(ok.found.value(s("panel1")), s("Vandelo 1.0"));
    QCOMPARE(ok.found.value(s("port")), port);
    QCOMPARE(ok.found.value(s("ok-boxes")), s("no box"));
    QCOMPARE(ok.found.value(s("ok-closed")), s("yes"));
    QCOMPARE(ok.found.value(s("port-after")), s("19200,n,8,1"));
    QVERIFY2(map.ended, qPrintable(map.trouble()));
    QCOMPARE(map.exitCode, status);
    QCOMPARE(map.err, err);
    QVERIFY2(status != 0 || map.out.startsWith(s("Com2: /dev/null (")), qPrintable(map.out));
    QVERIFY2(next.ended && next.exitCode == 0, qPrintable(next.trouble()));
    QCOMPARE(next.out.trimmed(), s("settings=%1 port=1 boxes=0 panel=Vandelo 1.0")
                                     .arg(savedIn.isEmpty() ? s("9600,n,8,1") : s("19200,n,8,1")));
    QCOMPARE(kindOf(atTheRoot), rootBefore);
    for (const QString &path : relatives)
        QCOMPARE(fileBytes(path), relative);
    if (savedIn.isEmpty()) {
        QCOMPARE(fileBytes(dir.filePath(s("abs/.config/Morvane/Morvane.conf"))), absolute);
    } else {
        const IniDocument saved(fileBytes(here(savedIn)));
        QCOMPARE(saved.value(s("Properties"), s("Settings")), std::optional<QString>(s("19200,n,8,1")));
        QCOMPARE(saved.value(s("Ports"), s("COM2")), std::optional<QString>(s("/dev/null")));
    }
    // Nothing else appeared where the programs ran.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             (QStringList{s("abs"), s("home"), s("xdg")}));

    QStringList expected{QStringLiteral("no box, \"Vandelo 1.0\" and port at %1 at start-up").arg(port),
                         QStringLiteral("OK in the settings window with a new speed: no box, port at 19200,n,8,1")};
    expected << (err.isEmpty() ? QStringLiteral("morvane-ctl map 2 /dev/null: exit %1").arg(status)
                               : QStringLiteral("morvane-ctl map 2 /dev/null: exit %1, stderr \"%2\"")
                                     .arg(status)
                                     .arg(err.trimmed()));
    expected << (savedIn.isEmpty() ? QStringLiteral("nothing is read or written, not at /.config nor in the folder "
                                                    "the programs ran in")
                                   : QStringLiteral("the saves go to %1 alone").arg(savedIn));
    reportFault(QStringLiteral("Stored settings"), expected);
}

void TestBadSettingsE2E::rareShapes_data()
{
    QTest::addColumn<QByteArray>("content");    // the whole file
    // The expectation, which is also the row of docs/faults.md:
    QTest::addColumn<QString>("port");          // after start-up
    QTest::addColumn<QByteArray>("afterMap");   // the file after morvane-ctl map 2 /dev/null
    QTest::addColumn<QStringList>("values");    // what both readers read after OK with 19200 too

    const QStringList saved{s("Ports/COM2=/dev/null"), s("Properties/CommPort=1"), s("Properties/Handshaking=0")};
    // QSettings parses it as Properties/Settings; this reader took it for no key at all.
    QTest::newRow("Properties\\Settings before every section")
        << QByteArray("Properties\\Settings=2400,n,8,1\n") << s("Com1 2400,n,8,1")
        << QByteArray("Properties\\Settings=2400,n,8,1\n\n[Ports]\nCOM2=/dev/null\n")
        << saved + QStringList{s("Properties/Settings=19200,n,8,1")};
    // The save put [Ports] before the mark, and both readers then found a key
    // "Ports/[Sec]a".
    QTest::newRow("a byte order mark and a header line ending in a backslash, no line end")
        << bom + "[Sec]a=b\\" << s("Com1 9600,n,8,1") << bom + "[Ports]\nCOM2=/dev/null\n[Sec]a=b\\"
        << saved + QStringList{s("Properties/Settings=19200,n,8,1")};
}

void TestBadSettingsE2E::rareShapes()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, port);
    QFETCH(QByteArray, afterMap);
    QFETCH(QStringList, values);

    SettingsLayout layout;
    QVERIFY(layout.isValid());
    QVERIFY2(layout.layOut(content, QString()).isEmpty(), "cannot lay out the file");
    const QString probe = QStringLiteral(MORVANE_STARTUP_PROBE);
    const ProcessRun started = runProcess(probe, {s("--setup")}, layout.environment());
    const QByteArray afterStart = fileBytes(layout.file());
    const ProcessRun map = runProcess(QStringLiteral(MORVANE_CTL), {s("map"), s("2"), s("/dev/null")},
                                      layout.environment(), 20);
    const QByteArray mapped = fileBytes(layout.file());
    const ProcessRun ok = runProcess(probe, {s("--ok"), s("19200")}, layout.environment());
    const QByteArray after = fileBytes(layout.file());
    values.sort();

    QVERIFY2(started.ended && started.exitCode == 0, qPrintable(started.trouble()));
    QCOMPARE(started.found.value(s("boxes")), s("no box"));
    QCOMPARE(started.found.value(s("port")), port);
    QCOMPARE(afterStart, content);
    QVERIFY2(map.ended && map.exitCode == 0, qPrintable(map.trouble()));
    QCOMPARE(mapped, afterMap);
    QVERIFY2(ok.ended && ok.exitCode == 0, qPrintable(ok.trouble()));
    QCOMPARE(ok.found.value(s("ok-boxes")), s("no box"));
    QCOMPARE(described(IniDocument(after).values()), values);
    QCOMPARE(described(qsettingsValues(after)), values);
    QCOMPARE(after.startsWith(bom), content.startsWith(bom));

    reportFault(QStringLiteral("Stored settings"),
                {QStringLiteral("port at %1 at start-up, the file left as it was").arg(port),
                 QStringLiteral("morvane-ctl map 2 /dev/null: exit 0, the file becomes \"%1\"")
                     .arg(QString::fromUtf8(QByteArray(afterMap).replace(bom, "<BOM>").replace("\n", "\\n"))),
                 QStringLiteral("after OK with 19200 both this reader and QSettings read %1")
                     .arg(values.join(QStringLiteral(", ")))});
}

QTEST_MAIN(TestBadSettingsE2E)
#include "test_badsettings_e2e.moc"
