/*
 * Builds the program's Application around services that are held outside it, so each rebuild finds
 * the same store, clock and recorders. The base class puts its own message boxes and opener over
 * those it is given, while FakeApp and LineApp choose the rest and keep typed references to them.
 * Controls are looked up by name through the windows that exist at that moment, so build() or
 * start() has to come before any lookup.
 */
#include "support/testapp.h"

#include "about/infoapp.h"
#include "app/lamp.h"
#include "app/mainwindow.h"
#include "base/appinfo.h"
#include "device/qtclock.h"
#include "device/qteventpump.h"
#include "device/systemserialport.h"
#include "settings/comsetform.h"
#include "settings/portsform.h"
#include "store/usersettingsstore.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

TestApp::TestApp(Application::Services services)
    : boxes(*recordedBoxes), opener(*recordedOpener), m_services(std::move(services))
{
    // Replaces whatever boxes and opener the caller's services carried, so the references above
    // see every call made through them.
    m_services.boxes = recordedBoxes;
    m_services.opener = recordedOpener;
}

TestApp::~TestApp() = default;

Application &TestApp::build()
{
    // The old Application is destroyed before the new one is constructed. Assigning alone would
    // build the second while the first and its windows were still alive.
    m_app.reset();
    m_app = std::make_unique<Application>(m_services);
    return *m_app;
}

Application &TestApp::start()
{
    build().start();
    return *m_app;
}

MainWindow *TestApp::window() const
{
    return m_app ? m_app->mainWindow() : nullptr;
}

QList<QWidget *> TestApp::windows() const
{
    QList<QWidget *> open;
    if (!m_app)
        return open;
    // The order decides which control find() returns when two windows use the same name: the main
    // window's wins. The casts give the list a single element type.
    for (QWidget *top : {static_cast<QWidget *>(m_app->mainWindow()),
                         static_cast<QWidget *>(m_app->settingsWindow()),
                         static_cast<QWidget *>(m_app->aboutWindow()),
                         static_cast<QWidget *>(m_app->portsWindow())}) {
        if (top)
            open << top;
    }
    return open;
}

QPushButton *TestApp::button(const QString &name) const
{
    return find<QPushButton>(name);
}

void TestApp::choose(const QString &item) const
{
    // A wrong name stops in find() with a message, so trigger() is not reached with null.
    find<QAction>(item)->trigger();
}

QString TestApp::lamps() const
{
    const QColor on(255, 0, 0);
    const QColor off(128, 0, 0);
    QString s;
    for (int i = 0; i < 4; ++i) {
        // Numbering starts at 0, so Shape1_0 gives the first character. The match is exact: a fill
        // of (255, 1, 0) would read as '?'.
        const QColor fill = find<Lamp>(QStringLiteral("Shape1_%1").arg(i))->fillColor();
        s += fill == on ? u'1' : fill == off ? u'0' : u'?';
    }
    return s;
}

QString TestApp::panel(int n) const
{
    return find<QLabel>(QStringLiteral("StatusBar1_panel%1").arg(n))->text();
}

QList<bool> TestApp::buttonsEnabled() const
{
    QList<bool> states;
    // Each channel adds two entries, so channel i sits at 2i and 2i + 1; for i = 2 these are 4 and
    // 5.
    for (int i = 0; i < 4; ++i)
        states << button(QStringLiteral("Command1_%1").arg(i))->isEnabled()
               << button(QStringLiteral("Command2_%1").arg(i))->isEnabled();
    return states;
}

// Searches the whole process rather than m_app, so a window left over from an earlier Application
// is counted too.
int TestApp::topLevels(const QString &objectName)
{
    int n = 0;
    for (const QWidget *w : QApplication::topLevelWidgets())
        n += w->objectName() == objectName ? 1 : 0;
    return n;
}

namespace {

Application::Services fakeServices()
{
    Application::Services s;
    s.store = std::make_shared<FakeStore>();
    // One clock serves all: the pump advances it and the board states take their time from it.
    // Both refer to it without owning it, so s.clock is what keeps it alive.
    auto clock = std::make_shared<FakeClock>();
    s.pump = std::make_shared<FakePump>(*clock);
    s.clock = clock;
    s.makePort = [](const SettingsStore &) -> SerialPort * { return new FakePort; };
    s.lister = std::make_shared<FakeLister>();
    auto states = std::make_shared<FakeBoardStates>();
    states->clock = clock.get();
    s.states = states;
    return s;
}

Application::Services lineServices(int msecsSinceMidnight,
                                   std::function<SerialPort *(const SettingsStore &)> makePort)
{
    Application::Services s;
    s.store = std::make_shared<UserSettingsStore>();
    // Only a negative value selects the default clock; 0 is a valid start, at midnight.
    s.clock = msecsSinceMidnight >= 0 ? std::make_shared<QtClock>(msecsSinceMidnight)
                                      : std::make_shared<QtClock>();
    s.pump = std::make_shared<QtEventPump>();
    // Left empty, the port is Application's own choice: the real one over the port map.
    s.makePort = std::move(makePort);
    return s;
}

} // namespace

FakeApp::FakeApp()
    : TestApp(fakeServices()),
      store(static_cast<FakeStore &>(*services().store)),
      clock(static_cast<FakeClock &>(*services().clock)),
      pump(static_cast<FakePump &>(*services().pump)),
      lister(static_cast<FakeLister &>(*services().lister)),
      states(static_cast<FakeBoardStates &>(*services().states))
{
}

FakePort *FakeApp::port() const
{
    MainWindow *w = window();
    return w ? static_cast<FakePort *>(w->seriale()) : nullptr;
}

void FakeApp::answerWith(const QByteArray &reply, int pass)
{
    // Replaces any earlier onPass hook. The port is looked up when the pass comes, so a window
    // closed meanwhile is skipped, and the reply overwrites unread bytes instead of joining them.
    pump.onPass = [this, reply, pass](int p) {
        if (p == pass && port())
            port()->rxBuffer = reply;
    };
}

LineApp::LineApp(int msecsSinceMidnight,
                 std::function<SerialPort *(const SettingsStore &)> makePort)
    : TestApp(lineServices(msecsSinceMidnight, std::move(makePort))),
      store(static_cast<UserSettingsStore &>(*services().store)),
      clock(static_cast<QtClock &>(*services().clock))
{
}

SystemSerialPort *LineApp::port() const
{
    MainWindow *w = window();
    // Checked at run time, unlike the cast in FakeApp, because makePort may supply another kind of
    // port.
    return w ? qobject_cast<SystemSerialPort *>(w->seriale()) : nullptr;
}

void LineApp::mapDevice(const QString &device, int number)
{
    // A failed save is only printed, so the test carries on with the mapping it had. Number 4 is
    // stored under the key COM4.
    if (Error e = store.save(AppInfo::title, AppInfo::portsSection, QStringLiteral("COM%1").arg(number), device))
        qWarning() << "cannot map Com" << number << e;
}

QStringList strings(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}
