/*
 * Clicks the real main window's widgets and measures what each click did, and builds the files,
 * child processes and private mounts that fault cases run against. A panel maps its device before
 * it opens the window; each click or OK then notes the length of the shared box list, acts under a
 * watchdog, and returns only the boxes added since. Settings layouts live in a temporary folder,
 * and their environment can be handed to the process runners, which share one path for waiting,
 * killing and collecting output. Setup steps report failure as text, with an empty string meaning
 * success.
 */
#include "e2e/faultrig.h"

#include "app/lamp.h"
#include "base/appinfo.h"
#include "device/channel.h"
#include "settings/comsetform.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

Watchdog::Watchdog(const QString &what, int seconds)
    : m_thread([this, text = what.toStdString(), seconds] {
          // The name is copied into the lambda as a std::string, so the thread never reads the
          // caller's QString. m_thread is the last member, so the mutex, the condition and the
          // flag exist before the thread starts; moving it up would break that.
          std::unique_lock<std::mutex> lock(m_mutex);
          // The predicate is checked before sleeping and after each wake, so a guarded step that
          // ends before this thread first gets the lock is still seen, and a spurious wake ends
          // nothing.
          if (!m_finished.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) {
              std::fprintf(stderr, "HANG: %s did not end within %d s\n", text.c_str(), seconds);
              std::fflush(stderr);
              std::abort();
          }
      })
{
}

Watchdog::~Watchdog()
{
    {
        // Setting the flag under the mutex keeps it from falling between the thread's check and
        // its sleep, where the notification would be lost and the destructor would wait out the
        // full time.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_finished.notify_all();
    // The thread uses the members, so it must end before they are destroyed; destroying a
    // std::thread that is still joinable would also terminate the process.
    m_thread.join();
}

FaultPanel::FaultPanel(const QString &device)
{
    mapDevice(device);
    reopen();
}

FaultPanel::~FaultPanel() = default;

void FaultPanel::mapDevice(const QString &device)
{
    // Descriptors name the device itself, not a link to it.
    const QString target = QFileInfo(device).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so the name as given is kept
    // then. The program itself still gets the unresolved path, link included.
    m_device = target.isEmpty() ? device : target;
    app.mapDevice(device);
}

void FaultPanel::reopen()
{
    // The window and port are fetched after start(), so that they belong to the run just begun.
    app.start();
    window = app.window();
    port = app.port();
}

ComSetForm *FaultPanel::setupCom()
{
    app.choose(QStringLiteral("com_set"));
    return app.app()->settingsWindow();
}

FaultPanel::OkResult FaultPanel::okWithSpeed(const QString &speed)
{
    // A QPointer turns null when the form is destroyed, which is how the result tells that the
    // window closed.
    QPointer<ComSetForm> form = setupCom();
    auto *list = form->findChild<QComboBox *>(QStringLiteral("cboSpeed"));
    // The speed must be worded as in the list: findText() gives -1 for any other, and the combo
    // box is then left with no selection.
    list->setCurrentIndex(list->findText(speed));
    const qsizetype before = boxes.shown.size();
    {
        const Watchdog dog(QStringLiteral("OK in the settings window"), 30);
        QTest::mouseClick(form->findChild<QPushButton *>(QStringLiteral("cmdOK")), Qt::LeftButton);
    }
    // A deleteLater() made during the click stays queued until an event loop handles it.
    // Delivering it here makes form.isNull() below meaningful.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return {boxes.shown.mid(before), form.isNull()};
}

QPushButton *FaultPanel::button(const QString &name) const
{
    // A missing window or button ends the process, so callers use the result without a null check.
    auto *b = window ? window->findChild<QPushButton *>(name) : nullptr;
    if (!b)
        qFatal("no button %s", qPrintable(name));
    return b;
}

ClickResult FaultPanel::click(const QString &name, int tickMs)
{
    ClickResult result;
    const qsizetype before = boxes.shown.size();
    clock = QtClock(0);
    QTimer ticker;
    ticker.setInterval(tickMs);
    // The ticker fires only while the click handler lets events through. A handler that blocks the
    // loop leaves ticks at 0, as does one that ends before the first interval. The port is tested
    // at each tick because it may go away during the click.
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [this, &result] {
        ++result.ticks;
        if (port)
            result.mostWaiting = qMax(result.mostWaiting, port->inBufferCount());
    });
    ticker.start();
    {
        // An exchange is over in 1.5 s and a close in a quarter of a second more.
        const Watchdog dog(QStringLiteral("the click on ") + name, 30);
        QElapsedTimer elapsed;
        elapsed.start();
        QTest::mouseClick(button(name), Qt::LeftButton);
        // mouseClick() delivers press and release synchronously, so this time covers the whole
        // handler, waits included.
        result.ms = elapsed.elapsed();
    }
    ticker.stop();
    result.boxes = boxes.shown.mid(before);
    return result;
}

QString FaultPanel::lamps() const
{
    return app.lamps();
}

QString FaultPanel::panel1() const
{
    return window->findChild<QLabel *>(QStringLiteral("StatusBar1_panel1"))->text();
}

QString FaultPanel::panel2() const
{
    return window->findChild<QLabel *>(QStringLiteral("StatusBar1_panel2"))->text();
}

QString FaultPanel::panel2ToolTip() const
{
    return window->findChild<QLabel *>(QStringLiteral("StatusBar1_panel2"))->toolTip();
}

bool FaultPanel::buttonsEnabled() const
{
    for (int i = 0; i < Channel::count; ++i) {
        if (!button(QStringLiteral("Command1_%1").arg(i))->isEnabled()
            || !button(QStringLiteral("Command2_%1").arg(i))->isEnabled())
            return false;
    }
    return true;
}

bool FaultPanel::idle() const
{
    // The null test comes first because the rest of the line uses port. With no device set,
    // descriptorsOn() gives 0 and that part of the check holds by itself.
    return port && !port->portOpen() && descriptorsOn(m_device) == 0 && buttonsEnabled()
        && panel2() == QStringLiteral("STATO COM  1: Disconnesso");
}

int descriptorsOn(const QString &path)
{
    // symLinkTarget() is empty for an entry that is gone by the time it is read, such as the
    // descriptor that listed the folder; an empty path would match it.
    if (path.isEmpty())
        return 0;
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed to list links whose target is neither a file nor a folder, which
    // includes character devices and pipes.
    const QStringList names = fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // The comparison is on exact text, so path has to be the resolved name, as mapDevice()
        // stores it; a link to the device would count 0.
        if (QFileInfo(fds.filePath(name)).symLinkTarget() == path)
            ++count;
    }
    return count;
}

bool eventLoopResponds(int timeoutMs)
{
    bool served = false;
    QTimer::singleShot(0, qApp, [&served] { served = true; });
    return QTest::qWaitFor([&served] { return served; }, timeoutMs);
}

QString lampsOf(unsigned state)
{
    QString s;
    // Bit 0 comes first, so the text reads in reverse of the binary number: state 5, binary 0101,
    // gives "1010".
    for (int i = 0; i < Channel::count; ++i)
        s += (state >> i) & 1u ? u'1' : u'0';
    return s;
}

QString describeBoxes(const QList<FakeBoxes::Box> &boxes)
{
    if (boxes.isEmpty())
        return QStringLiteral("no box");
    QStringList parts;
    // Title and text go into one arg() call, so a "%1" or "%2" inside a title is not taken for a
    // placeholder.
    for (const FakeBoxes::Box &box : boxes)
        parts << QStringLiteral("box %1: \"%2\"").arg(box.title, box.text);
    return parts.join(QStringLiteral("; "));
}

void reportFault(const QString &area, const QStringList &expected)
{
    QString line = QStringLiteral("FAULT\t%1\t%2\t%3")
                       .arg(area, QString::fromUtf8(QTest::currentDataTag()),
                            expected.join(QStringLiteral("; ")));
    // Box texts may span lines, while a row must stay on one.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("%s\n", qPrintable(line));
    // Flushed at once, because a later abort() would drop what is still buffered.
    std::fflush(stdout);
}


QString kindOf(const QString &path)
{
    const QFileInfo info(path);
    // Links are tested first: exists() follows them, so a dangling link would otherwise be called
    // "nothing".
    if (info.isSymLink())
        return QStringLiteral("link");
    if (!info.exists())
        return QStringLiteral("nothing");
    if (info.isDir())
        return QStringLiteral("folder");
    if (info.isFile())
        return QStringLiteral("file of %1 bytes").arg(info.size());
    return QStringLiteral("special");
}

SettingsLayout::SettingsLayout() : m_home(QStringLiteral("/tmp/morvane-XXXXXX"))
{
    QDir().mkpath(config() + QStringLiteral("/Morvane"));
    QDir().mkpath(system() + QStringLiteral("/Morvane"));
}

SettingsLayout::~SettingsLayout()
{
    // An immutable file cannot be deleted, so the attribute goes before m_home, destroyed after
    // this body, removes the folder. The call is made for whatever the setup put there, immutable
    // or not.
    if (!m_beside.isEmpty())
        setImmutable(m_beside, false);
}

QString SettingsLayout::config() const
{
    return m_home.filePath(QStringLiteral("config"));
}

QString SettingsLayout::system() const
{
    return m_home.filePath(QStringLiteral("xdg"));
}

QString SettingsLayout::file() const
{
    return config() + QStringLiteral("/Morvane/Morvane.conf");
}

QProcessEnvironment SettingsLayout::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config());
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), system());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

QString SettingsLayout::withTemp(QString text) const
{
    // Only the config folder's path is replaced: its settings file becomes
    // "<temp>/Morvane/Morvane.conf", while a path under system() stays whole.
    return text.replace(config(), QStringLiteral("<temp>"));
}

QString SettingsLayout::layOut(const QByteArray &content, const QString &setup)
{
    QByteArray bytes = content;
    // Content of 100 bytes gets ";" and 1048476 spaces, 1048577 bytes in all. The ";" opens an INI
    // comment if the content ends with a newline, so the padding sets nothing.
    if (setup == QLatin1String("pad"))
        bytes += ';' + QByteArray((1 << 20) - bytes.size(), ' ');  // one byte past the bound
    {
        // The block closes f, so its buffered bytes are written before the sparse setup extends
        // the file.
        QFile f(file());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return QStringLiteral("cannot write ") + file();
    }
    const auto pipe = [](const QString &path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };
    const QString lock = file() + QStringLiteral(".lock");
    if (setup == QLatin1String("sparse")) {
        if (::truncate(QFile::encodeName(file()).constData(), qint64(1) << 30) != 0)
            return QStringLiteral("cannot make the file sparse");
    } else if (setup == QLatin1String("lock pipe")) {
        // Each setup that adds something records its path before making it, so beside() and the
        // destructor know it even when a later step fails.
        m_beside = lock;
        if (!pipe(lock))
            return QStringLiteral("cannot make a named pipe");
    } else if (setup == QLatin1String("lock folder")) {
        m_beside = lock;
        if (!QDir().mkpath(lock))
            return QStringLiteral("cannot make a folder");
    } else if (setup == QLatin1String("lock immutable")) {
        m_beside = lock;
        QFile stale(lock);
        if (!stale.open(QIODevice::WriteOnly) || stale.write("4242\nMorvane\nelsewhere\n") < 0)
            return QStringLiteral("cannot write the lock");
        // Closed first, so that the content is on disk before the file starts to refuse changes.
        stale.close();
        if (!setImmutable(lock, true))
            return QStringLiteral("this file system refuses the immutable attribute");
    } else if (setup == QLatin1String("system pipes")) {
        m_beside = system() + QStringLiteral("/Morvane/Morvane.conf");
        // Two pipes are made but beside() names only the first.
        if (!pipe(m_beside) || !pipe(system() + QStringLiteral("/Morvane.conf")))
            return QStringLiteral("cannot make a named pipe");
    } else if (setup == QLatin1String("organisation pipe")) {
        m_beside = config() + QStringLiteral("/Morvane.conf");
        if (!pipe(m_beside))
            return QStringLiteral("cannot make a named pipe");
    }
    // A setup with no branch above, such as an empty one, ends here with just the settings file
    // written.
    return {};
}

QString ProcessRun::trouble() const
{
    return (ended ? QStringLiteral("exit %1").arg(exitCode) : QStringLiteral("HANG: killed"))
        + QStringLiteral("\n") + out + err;
}

ProcessRun finishRun(QProcess &process, const QElapsedTimer &timer, int seconds)
{
    ProcessRun run;
    run.ended = process.waitForFinished(seconds * 1000);
    if (!run.ended) {
        process.kill();
        // The second wait collects the killed process, so that its status and remaining output can
        // be read below.
        process.waitForFinished();
    }
    run.ms = timer.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ProcessRun runProcess(const QString &program, const QStringList &args, const QProcessEnvironment &environment,
                      int seconds, const QString &workingDirectory)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    ProcessRun run = finishRun(process, timer, seconds);
    for (const QString &line : run.out.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        // The first line for a name wins and the split is at the first "=": "a=b=c" stores "b=c"
        // under "a". A line that starts with "=" is skipped.
        if (equals > 0 && !run.found.contains(line.left(equals)))
            run.found.insert(line.left(equals), line.mid(equals + 1));
    }
    return run;
}

namespace {

// The shell that makes the mounts and then becomes the program: sources and targets
// come as its arguments in pairs up to "--", the program and its arguments after it.
const QString mountScript = QStringLiteral(
    "mount -t tmpfs -o size=1m,mode=1777 morvane-lock /run/lock || exit 125\n"
    "while [ \"$#\" -gt 0 ] && [ \"$1\" != -- ]; do\n"
    "  mount --bind \"$1\" \"$2\" || exit 125\n"
    "  shift 2\n"
    "done\n"
    "shift\n"
    "exec \"$@\"\n");

} // namespace

ProcessRun runInOwnMounts(const QList<Bind> &binds, const QString &program, const QStringList &args,
                          const QProcessEnvironment &environment, int seconds)
{
    // The last "sh" becomes $0 of the script, so the pairs start at $1. With one bind, $1 and $2
    // are its source and target and $3 is "--"; after one shift by two the loop stops, "--" is
    // dropped and exec runs the program. As exec keeps the process id, the kill on timeout reaches
    // the program itself.
    QStringList line{QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                     QStringLiteral("sh"), QStringLiteral("-c"), mountScript, QStringLiteral("sh")};
    for (const Bind &b : binds)
        line << b.source << b.target;
    line << QStringLiteral("--") << program << args;
    return runProcess(QStringLiteral("unshare"), line, environment, seconds);
}

QString ownMountsUnavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("needs root, to make a mount namespace of its own");
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return QStringLiteral("unshare (util-linux) is not installed");
    if (!QFileInfo(QStringLiteral("/run/lock")).isDir())
        return QStringLiteral("this system has no /run/lock");
    // The cheap checks name the usual causes; this trial with no binds then proves that unshare
    // and the tmpfs mount work, since even root can be refused them.
    const ProcessRun run = runInOwnMounts({}, QStringLiteral("true"), {}, QProcessEnvironment::systemEnvironment(), 20);
    if (!run.ended || run.exitCode != 0)
        return QStringLiteral("no mount namespace of its own here (unshare -m): %1")
            .arg(run.err.trimmed().isEmpty() ? run.trouble() : run.err.trimmed().left(200));
    return QString();
}
