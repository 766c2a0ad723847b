// The settings and port windows under a real window manager: an Xvfb of the test's own, on
// a display it picks itself, with openbox framing the windows as a desktop does. Each
// window must be centred on the screen by its outer frame, as the X server itself reports
// that frame.
// Without Xvfb, openbox or the X tools the suite is skipped with a message (exit code 77),
// and so it is when they do not answer within a generous deadline, as on a machine under
// heavy load: the product cannot be judged on a desktop that does not answer. What the
// product itself does (centring a framed window) gets its own deadline and fails.

#include "settings/comsetform.h"
#include "support/testapp.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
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
// How long Xvfb, openbox and the X tools may take to answer. A loaded machine can hold
// them for seconds; past this the test is skipped, saying so.
constexpr int answerMs = 60000;
// How long the product may take to centre a window once it is framed. It takes
// milliseconds when it does (the window is moved as the frame first shows), so running
// out of this is the product's failure, not the machine's.
constexpr int centringMs = 30000;
// Between two looks at the X server.
constexpr int pollMs = 20;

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
        const QDeadlineTimer opening(answerMs);
        while (!number.endsWith('\n') && !opening.hasExpired()
               && poll(&p, 1, int(opening.remainingTime())) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
        close(fds[0]);
        const bool told = number.endsWith('\n');
        number = number.trimmed();
        if (!xvfb.running())
            return QStringLiteral("Xvfb ended before it opened a display");
        if (!told || number.isEmpty())
            return QStringLiteral("Xvfb opened no display within %1 s (the machine under too heavy a load?)")
                .arg(answerMs / 1000);
        setenv("DISPLAY", (":" + number).constData(), 1);

        if (!cache.isValid())
            return QStringLiteral("no scratch folder for the window manager");
        setenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()).constData(), 1);
        const char *const wmArgs[] = {"openbox", nullptr};
        if (!spawn(wm, wmArgs))
            return QStringLiteral("openbox cannot be started (Debian package openbox, installed by scripts/deps.sh test)");
        // Managing once it has put up its check window on the root window.
        const QDeadlineTimer managing(answerMs);
        while (!managing.hasExpired()) {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            if (!xprop.waitForStarted(int(managing.remainingTime())) && xprop.error() == QProcess::FailedToStart)
                return QStringLiteral("xprop cannot be run (Debian package x11-utils, installed by scripts/deps.sh test)");
            if (xprop.waitForFinished(int(managing.remainingTime()))
                && xprop.readAllStandardOutput().contains("window id"))
                return QString();
            if (!wm.running())
                return QStringLiteral("openbox ended at start");
            usleep(pollMs * 1000);
        }
        return QStringLiteral("openbox did not start managing the display within %1 s (the machine under too heavy a load?)")
            .arg(answerMs / 1000);
    }
};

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

// The windows as the X server has them, through xwininfo. The first question left
// unanswered for answerMs is kept in unanswered, and answers as nothing.
struct XServer
{
    QString unanswered;

    QString info(const QStringList &args)
    {
        if (!unanswered.isEmpty())
            return QString();
        QProcess p;
        p.start(QStringLiteral("xwininfo"), args);
        // The program's events go on meanwhile, as they would with no test asking: held
        // back, they would reach its window all at once and could hide a fault of order.
        const bool ended = QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, answerMs);
        if (p.error() == QProcess::FailedToStart) {
            unanswered = QStringLiteral("xwininfo cannot be run (Debian package x11-utils, installed by scripts/deps.sh test)");
            return QString();
        }
        if (!ended) {
            unanswered = QStringLiteral("xwininfo %1 got no answer within %2 s (the machine under too heavy a load?)")
                             .arg(args.join(QLatin1Char(' '))).arg(answerMs / 1000);
            return QString();
        }
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    }

    static QString idOf(WId window) { return QStringLiteral("0x%1").arg(window, 0, 16); }

    // Mapped, and so are the windows it is in: openbox maps a window once it has framed it.
    bool viewable(WId window)
    {
        return info({QStringLiteral("-id"), idOf(window)}).contains(QLatin1String("Map State: IsViewable"));
    }

    // The outer frame of a window: the window manager puts the window inside windows of
    // its own, and the outermost of them, a child of the root window, is the frame the
    // user sees.
    QRect outerFrame(WId window)
    {
        QString id = idOf(window);
        for (int depth = 0; depth < 10; ++depth) {
            const QString tree = info({QStringLiteral("-id"), id, QStringLiteral("-tree")});
            const QRegularExpressionMatch parent =
                QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?"))
                    .match(tree);
            if (!parent.hasMatch())
                return QRect();
            if (!parent.captured(2).isEmpty())
                return geometryOf(info({QStringLiteral("-id"), id}));
            id = parent.captured(1);
        }
        return QRect();
    }

    QRect root() { return geometryOf(info({QStringLiteral("-root")})); }
};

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

// What the desktop (the X server, openbox) did not do in time skips the row with the
// reason, and is kept so that the run ends as skipped (77) rather than passed.
#define SKIP_UNANSWERED(why)                                                                \
    do {                                                                                   \
        m_unanswered = (why);                                                              \
        QSKIP(qPrintable(m_unanswered));                                                   \
    } while (false)

class TestComSetFormFramed : public QObject
{
    Q_OBJECT
public:
    // Empty unless a row was skipped for a desktop that did not answer.
    QString unanswered() const { return m_unanswered; }

private slots:
    void centredByItsOuterFrame_data();
    void centredByItsOuterFrame();

private:
    QString m_unanswered;
};

void TestComSetFormFramed::centredByItsOuterFrame_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("closeButton");
    QTest::newRow("settings window") << "com_set" << "com_set_form" << "cmdCancel";
    QTest::newRow("port window") << "porte_seriali" << "porte_seriali_form" << "cmdClose";
}

void TestComSetFormFramed::centredByItsOuterFrame()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, window);
    QFETCH(QString, closeButton);
    XServer x;
    const QRect screen = x.root();
    if (!x.unanswered.isEmpty())
        SKIP_UNANSWERED(x.unanswered);
    QCOMPARE(screen.size(), QSize(1024, 768));
    FakeApp rig;
    rig.start();
    const auto open = [&window]() -> QWidget * {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->objectName() == window && top->isVisible())
                return top;
        }
        return nullptr;
    };
    // Every opening, not only the first of the run.
    for (int opening = 0; opening < 2; ++opening) {
        rig.choose(menuItem);
        QWidget *form = open();
        QVERIFY(form);
        const WId id = form->winId();

        // Mapped (framed first, by openbox) as the window's exposure shows: the desktop's
        // doing, so not getting there in time is a skip. Unless openbox did map it: then it
        // lies where nothing of it can be seen.
        if (!QTest::qWaitForWindowExposed(form, answerMs)) {
            const bool mapped = x.viewable(id);
            if (!x.unanswered.isEmpty())
                SKIP_UNANSWERED(x.unanswered);
            if (!mapped)
                SKIP_UNANSWERED(QStringLiteral("openbox did not map the window within %1 s (the machine under too heavy a load?)")
                                    .arg(answerMs / 1000));
            const QRect hidden = x.outerFrame(id);
            QFAIL(qPrintable(QStringLiteral("mapped but never exposed, in a frame %1").arg(describe(hidden))));
        }
        // Framed: the window manager's frame is larger than the window, with a title bar.
        // openbox decorates a window before it maps it, so a frame without one is the
        // window's own doing.
        QRect frame;
        const QDeadlineTimer framing(answerMs);
        while ((frame = x.outerFrame(id)).height() <= form->height() + 5 && x.unanswered.isEmpty()
               && !framing.hasExpired())
            QTest::qWait(pollMs);
        if (!x.unanswered.isEmpty())
            SKIP_UNANSWERED(x.unanswered);
        QVERIFY2(frame.height() > form->height() + 5,
                 qPrintable(QStringLiteral("mapped, but in a frame %1 with no title bar above a window %2 high")
                                .arg(describe(frame)).arg(form->height())));

        // Centred by that frame: the product's doing, which takes it milliseconds.
        const QDeadlineTimer centring(centringMs);
        while (!centred(frame = x.outerFrame(id), screen) && x.unanswered.isEmpty()
               && !centring.hasExpired())
            QTest::qWait(pollMs);
        if (!x.unanswered.isEmpty())
            SKIP_UNANSWERED(x.unanswered);
        QVERIFY2(centred(frame, screen),
                 qPrintable(QStringLiteral("frame %1 on a screen %2, still after %3 s while the X server answered"
                                           " (Qt's own frame %4, window %5)")
                                .arg(describe(frame), describe(screen)).arg(centringMs / 1000)
                                .arg(describe(form->frameGeometry()), describe(form->geometry()))));
        // And it stays there: a late move would show by now.
        QTest::qWait(300);
        frame = x.outerFrame(id);
        if (!x.unanswered.isEmpty())
            SKIP_UNANSWERED(x.unanswered);
        QVERIFY2(centred(frame, screen),
                 qPrintable(QStringLiteral("moved to %1 after it was centred (Qt's own frame %2, window %3)")
                                .arg(describe(frame), describe(form->frameGeometry()),
                                     describe(form->geometry()))));

        const QPointer<QWidget> closed(form);
        QTest::mouseClick(rig.button(closeButton), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!closed, answerMs);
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
    const int failed = QTest::qExec(&test, argc, argv);
    if (failed == 0 && !test.unanswered().isEmpty()) {
        std::fprintf(stderr, "SKIP: %s\n",
                     qPrintable(test.unanswered()));
        return skipped;
    }
    return failed;
}

#include "test_comsetform_wm.moc"
