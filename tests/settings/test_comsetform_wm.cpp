// The settings window under a real window manager: an Xvfb of the test's own, on a display
// it picks itself, with openbox framing the windows as a desktop does. The window must be
// centred on the screen by its outer frame, as the X server itself reports that frame.
// Without Xvfb, openbox or the X tools the suite is skipped with a message (exit code 77).

#include "settings/comsetform.h"
#include "support/testapp.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int skipped = 77;

// A program started in the background, stopped when this goes.
struct Child
{
    pid_t pid = -1;
    ~Child() { stop(); }
    void stop()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }
    bool running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
};

// Starts argv[0] from the PATH with its output thrown away. Descriptors not marked
// close-on-exec stay open in it.
bool spawn(Child &child, const char *const argv[])
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawnp(&child.pid, argv[0], &actions, nullptr,
                                const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        child.pid = -1;
    return rc == 0;
}

// The X server and the window manager for the whole run.
struct Desktop
{
    // The window manager's cache and log, which would go to the user's home otherwise.
    QTemporaryDir cache;
    Child xvfb;
    Child wm;

    // Empty when all is running, else why not.
    QString start()
    {
        // Xvfb writes the display it found free to this pipe once it takes clients.
        int fds[2];
        if (pipe(fds) != 0)
            return QStringLiteral("no pipe for Xvfb's display number");
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        const QByteArray fd = QByteArray::number(fds[1]);
        const char *const xvfbArgs[] = {"Xvfb", "-displayfd", fd.constData(), "-screen", "0",
                                        "1024x768x24", "-nolisten", "tcp", nullptr};
        const bool started = spawn(xvfb, xvfbArgs);
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            return QStringLiteral("Xvfb cannot be started (Debian package xvfb, installed by scripts/deps.sh test)");
        }
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        while (!number.endsWith('\n') && poll(&p, 1, 10000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
        close(fds[0]);
        number = number.trimmed();
        if (number.isEmpty() || !xvfb.running())
            return QStringLiteral("Xvfb started but opened no display");
        setenv("DISPLAY", (":" + number).constData(), 1);

        if (!cache.isValid())
            return QStringLiteral("no scratch folder for the window manager");
        setenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()).constData(), 1);
        const char *const wmArgs[] = {"openbox", nullptr};
        if (!spawn(wm, wmArgs))
            return QStringLiteral("openbox cannot be started (Debian package openbox, installed by scripts/deps.sh test)");
        // Managing once it has put up its check window on the root window.
        for (int i = 0; i < 200; ++i) {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            if (!xprop.waitForFinished(5000))
                return QStringLiteral("xprop cannot be run (Debian package x11-utils, installed by scripts/deps.sh test)");
            if (xprop.readAllStandardOutput().contains("window id"))
                return QString();
            if (!wm.running())
                return QStringLiteral("openbox ended at start");
            usleep(50 * 1000);
        }
        return QStringLiteral("openbox did not start managing the display");
    }
};

QString xwininfo(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xwininfo"), args);
    if (!p.waitForFinished(5000))
        return QString();
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

int field(const QString &info, const char *name)
{
    const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
    return re.match(info).captured(1).toInt();
}

QRect geometryOf(const QString &info)
{
    const int border = field(info, "Border width");
    return QRect(field(info, "Absolute upper-left X") - border,
                 field(info, "Absolute upper-left Y") - border,
                 field(info, "Width") + 2 * border, field(info, "Height") + 2 * border);
}

// The outer frame of a window as the X server has it: the window manager puts the
// window inside windows of its own, and the outermost of them, a child of the root
// window, is the frame the user sees.
QRect outerFrame(WId window)
{
    QString id = QStringLiteral("0x%1").arg(window, 0, 16);
    for (int depth = 0; depth < 10; ++depth) {
        const QString tree = xwininfo({QStringLiteral("-id"), id, QStringLiteral("-tree")});
        const QRegularExpressionMatch parent =
            QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?"))
                .match(tree);
        if (!parent.hasMatch())
            return QRect();
        if (!parent.captured(2).isEmpty())
            return geometryOf(xwininfo({QStringLiteral("-id"), id}));
        id = parent.captured(1);
    }
    return QRect();
}

QRect rootWindow()
{
    return geometryOf(xwininfo({QStringLiteral("-root")}));
}

// Centred within a pixel either way.
bool centred(const QRect &frame, const QRect &screen)
{
    return qAbs(2 * (frame.x() - screen.x()) + frame.width() - screen.width()) <= 2
        && qAbs(2 * (frame.y() - screen.y()) + frame.height() - screen.height()) <= 2;
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class TestComSetFormFramed : public QObject
{
    Q_OBJECT
private slots:
    void centredByItsOuterFrame();
};

void TestComSetFormFramed::centredByItsOuterFrame()
{
    const QRect screen = rootWindow();
    QCOMPARE(screen.size(), QSize(1024, 768));
    FakeApp rig;
    rig.start();
    // Every opening, not only the first of the run.
    for (int opening = 0; opening < 2; ++opening) {
        rig.choose(QStringLiteral("com_set"));
        ComSetForm *form = rig.app()->settingsWindow();
        QVERIFY(form);
        QVERIFY(QTest::qWaitForWindowExposed(form));

        // Framed: the window manager's frame is larger than the window, with a title bar.
        QRect frame;
        QTRY_VERIFY_WITH_TIMEOUT((frame = outerFrame(form->winId())).height() > form->height() + 5, 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(centred(frame = outerFrame(form->winId()), screen),
                                  qPrintable(QStringLiteral("frame %1 on a screen %2")
                                                 .arg(describe(frame), describe(screen))),
                                  5000);
        // And it stays there.
        QTest::qWait(300);
        QVERIFY(centred(outerFrame(form->winId()), screen));

        QTest::mouseClick(rig.button(QStringLiteral("cmdCancel")), Qt::LeftButton);
        QTRY_VERIFY(!rig.app()->settingsWindow());
    }
}

int main(int argc, char *argv[])
{
    Desktop desktop;
    const QString why = desktop.start();
    if (!why.isEmpty()) {
        std::fprintf(stderr, "SKIP: no X server with a window manager: %s\n", qPrintable(why));
        return skipped;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The test's desktop has no session bus either: Qt on X11 would otherwise go looking
    // for the user's (for screen readers and the theme).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QApplication app(argc, argv);
    TestComSetFormFramed test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_comsetform_wm.moc"
