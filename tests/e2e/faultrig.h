#pragma once

// The real program for the fault tests: the main window on the offscreen platform over
// the QSerialPort-backed port, the QSettings store, the real clock and event pump, with
// message boxes that record instead of blocking. Plus what every fault case needs: a
// guard against hangs, a look at the process's own descriptors, and the line of
// docs/faults.md that a passed case prints.

#include "app/mainwindow.h"
#include "device/qtclock.h"
#include "device/systemserialport.h"
#include "store/usersettingsstore.h"
#include "support/immutable.h"
#include "support/testapp.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <thread>

class QElapsedTimer;
class QProcess;

class ComSetForm;
class QPushButton;

// Aborts the test process with a message if it is still alive after the time given: a
// hang then fails the test at once, with its name, instead of at ctest's timeout.
class Watchdog
{
public:
    Watchdog(const QString &what, int seconds);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex m_mutex;
    std::condition_variable m_finished;
    bool m_done = false;
    std::thread m_thread;
};

// What one click did, seen from outside the exchange.
struct ClickResult
{
    qint64 ms = 0;          // from the press to the click handler's return
    int ticks = 0;          // timer ticks served while the click ran
    int mostWaiting = 0;    // the most received bytes the port held at any tick
    QList<FakeBoxes::Box> boxes;  // boxes this click showed
};

class FaultPanel
{
public:
    // No window yet: for a test that lays out the settings file first.
    FaultPanel() = default;
    // Points Com1 at device in the store, then creates and loads the main window.
    explicit FaultPanel(const QString &device);
    ~FaultPanel();
    FaultPanel(const FaultPanel &) = delete;
    FaultPanel &operator=(const FaultPanel &) = delete;

    // Started afresh at midnight before each click, so that every wait without an answer
    // ends a full second after it began: the widest margin either side of the late cases.
    LineApp app{0};
    UserSettingsStore &store = app.store;
    QtClock &clock = app.clock;
    FakeBoxes &boxes = app.boxes;
    // The current run's main window and port.
    QPointer<MainWindow> window;
    QPointer<SystemSerialPort> port;

    // Points Com1 at device, which may be a link to the pseudo-terminal.
    void mapDevice(const QString &device);
    // The device the checks look at, when the store cannot say (or must not be written).
    void watchDevice(const QString &device) { m_device = device; }
    QString device() const { return m_device; }
    // The program started again, after the last run was closed; the store and boxes stay.
    void reopen();
    // "Setup COM" from the main window's menu.
    ComSetForm *setupCom();
    // "Setup COM" with the speed chosen and OK pressed under a watchdog: the boxes OK
    // showed, and whether the window closed.
    struct OkResult
    {
        QList<FakeBoxes::Box> boxes;
        bool closed = false;
    };
    OkResult okWithSpeed(const QString &speed);

    QPushButton *button(const QString &name) const;
    // tickMs 0 samples the port on every pass of the event loop, not only every 20 ms.
    ClickResult click(const QString &name, int tickMs = 20);

    // "1010": lamp 1 first, 1 for the on colour.
    QString lamps() const;
    QString panel1() const;
    QString panel2() const;
    QString panel2ToolTip() const;
    bool buttonsEnabled() const;
    // The port closed, all eight buttons enabled and the disconnected text shown.
    bool idle() const;

private:
    QString m_device;
};

// How many of this process's descriptors refer to path.
int descriptorsOn(const QString &path);
// Whether the event loop still serves a timer within the time.
bool eventLoopResponds(int timeoutMs = 2000);

// The board's four outputs as FaultPanel::lamps() shows them.
QString lampsOf(unsigned state);

// "no box", or each box as title: "text". The fault tables word their expected boxes so,
// which makes the expectation and its line in docs/faults.md one text.
QString describeBoxes(const QList<FakeBoxes::Box> &boxes);

// A case's row of docs/faults.md, printed once its checks passed: FAULT, area, the data
// row's name and the row's expectation in words, joined by "; ", separated by tabs. The
// words come from the columns the case was checked against, so the table cannot say more
// or other than the test.
void reportFault(const QString &area, const QStringList &expected);


// What a file or folder is, for showing that a program left it as it was.
QString kindOf(const QString &path);

// A settings folder of its own for programs run in other processes, with the settings
// file and what a row puts at it or beside it. The folder's path is short, so that a box
// quotes it whole; "<temp>" stands for it in the rows.
class SettingsLayout
{
public:
    SettingsLayout();
    ~SettingsLayout();
    SettingsLayout(const SettingsLayout &) = delete;
    SettingsLayout &operator=(const SettingsLayout &) = delete;

    bool isValid() const { return m_home.isValid(); }
    QString config() const;  // $XDG_CONFIG_HOME
    QString system() const;  // $XDG_CONFIG_DIRS
    QString file() const;    // the settings file
    // The environment that points the programs here, on the offscreen platform.
    QProcessEnvironment environment() const;

    // Writes bytes as the settings file, then lays out setup: "lock pipe", "lock folder",
    // "lock immutable" (what QSettings' lock path holds), "system pipes" (both system-wide
    // fallback files), "organisation pipe" (the organisation's file beside the folder),
    // "pad" (the file made one byte longer than 1 MB), "sparse" (the file made 1 GB long
    // without taking room). Empty on success, else why not.
    QString layOut(const QByteArray &bytes, const QString &setup);
    // The path the setup put something at, or empty.
    QString beside() const { return m_beside; }
    // The temporary folder's path replaced by "<temp>".
    QString withTemp(QString text) const;

private:
    QTemporaryDir m_home;
    QString m_beside;
};

// A program run in a process of its own, killed if it has not ended within the time:
// whatever it waited on would block the user. found holds the "name=value" lines of
// morvane-startup-probe's report.
struct ProcessRun
{
    bool ended = false;
    int exitCode = -1;  // -1 when it did not exit normally
    QString out;
    QString err;
    qint64 ms = 0;
    QMap<QString, QString> found;
    // Why a run that should have ended normally did not, for a failed check's message.
    QString trouble() const;
};

// workingDirectory empty: the test's own.
ProcessRun runProcess(const QString &program, const QStringList &args, const QProcessEnvironment &environment,
                      int seconds = 30, const QString &workingDirectory = QString());
// The end of a run started with timer running: waits up to seconds for it, kills it if it
// has not ended, and takes its status and output.
ProcessRun finishRun(QProcess &process, const QElapsedTimer &timer, int seconds);

// A private mount namespace for one program run as runProcess runs it (unshare -m, as
// root): a tmpfs over /run/lock, so that no lock file of the machine's is seen or left,
// and each bind's source mounted over its target (a pseudo-terminal over /dev/ttyS0, a
// fake tree over /sys/class/tty). None of it is seen outside that process. A mount that
// fails ends the run with ownMountsRefused before the program starts.
constexpr int ownMountsRefused = 125;
struct Bind
{
    QString source;
    QString target;
};
ProcessRun runInOwnMounts(const QList<Bind> &binds, const QString &program, const QStringList &args,
                          const QProcessEnvironment &environment, int seconds = 30);
// Empty when such a namespace can be made here, else why not, for QSKIP.
QString ownMountsUnavailable();
