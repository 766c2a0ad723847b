#pragma once

// The program as main() builds it, through Application, for tests: FakeApp with every
// service a fake, LineApp with the real line (SystemSerialPort, termios on POSIX and
// QSerialPort on Windows, over the user's own store: the project's INI file on POSIX, the
// registry on Windows; the real clock and event pump). Either way the message boxes and
// the opener are fakes that record, so that no test blocks on a modal box or starts a
// browser. The services stay across start() calls, as the user's settings stay when the
// program is started again.

#include "app/application.h"
#include "support/fakes.h"

#include <QList>
#include <QWidget>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>

class MainWindow;
class QPushButton;
class QtClock;
class SystemSerialPort;
class UserSettingsStore;
class QtEventPump;

// Held ahead of TestApp's own members, which refer to them.
struct RecordingServices
{
    std::shared_ptr<FakeBoxes> recordedBoxes = std::make_shared<FakeBoxes>();
    std::shared_ptr<FakeOpener> recordedOpener = std::make_shared<FakeOpener>();
};

class TestApp : private RecordingServices
{
public:
    virtual ~TestApp();
    TestApp(const TestApp &) = delete;
    TestApp &operator=(const TestApp &) = delete;

    // A new Application in place of the last one, not started: its main window is built but
    // neither loaded nor shown.
    Application &build();
    // build() followed by the program's own start-up: loaded and shown.
    Application &start();

    Application *app() const { return m_app.get(); }
    // Null before build() and once the main window has closed.
    MainWindow *window() const;

    FakeBoxes &boxes;
    FakeOpener &opener;

    // Controls by objectName, in the main window or, for the settings, About and port
    // windows, in theirs; a missing one ends the test with a message.
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        T *found = findIn<T>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    QPushButton *button(const QString &name) const;
    // Triggers a menu item of the main window by its objectName ("com_set", "About", ...).
    void choose(const QString &item) const;
    // "1010": lamp 1 first, 1 for the on colour (red), 0 for the off colour (dark red), ?
    // for anything else.
    QString lamps() const;
    QString panel(int n) const;
    // ON then OFF of each channel.
    QList<bool> buttonsEnabled() const;
    // How many windows of that objectName are open.
    static int topLevels(const QString &objectName);

protected:
    explicit TestApp(Application::Services services);
    const Application::Services &services() const { return m_services; }

private:
    // The main window, then the settings, About and port windows, those that are open.
    QList<QWidget *> windows() const;
    template<typename T>
    T *findIn(const QString &name) const
    {
        for (QWidget *top : windows()) {
            if (T *found = top->findChild<T *>(name))
                return found;
        }
        return nullptr;
    }

    Application::Services m_services;
    std::unique_ptr<Application> m_app;
};

class FakeApp : public TestApp
{
public:
    FakeApp();

    FakeStore &store;
    FakeClock &clock;
    FakePump &pump;
    FakeLister &lister;
    FakeBoardStates &states;
    // The main window's port; null once the window has gone.
    FakePort *port() const;
    // The board answers with reply on the given pass of the next wait.
    void answerWith(const QByteArray &reply, int pass = 1);
};

class LineApp : public TestApp
{
public:
    // The clock starts at msecsSinceMidnight when it is given, else at the time of day.
    // makePort stands in for the program's own port, to wrap it (the benchmark times it).
    explicit LineApp(int msecsSinceMidnight = -1,
                     std::function<SerialPort *(const SettingsStore &)> makePort = {});

    UserSettingsStore &store;
    QtClock &clock;
    // The program's own port; null when makePort gave another, or once the window has gone.
    SystemSerialPort *port() const;
    // Points Com<number> at device through the port map.
    void mapDevice(const QString &device, int number = 1);
};

// QStringList from plain literals: strings({"9600", "19200"}).
QStringList strings(std::initializer_list<const char *> items);
