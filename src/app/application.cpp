/*
 * Fills in the services the caller left empty, builds the main window over them and connects its
 * three requests to the windows that open at most once. The constructor completes m_services
 * before it takes references from it, because the port, the windows and the connections go on
 * borrowing those objects. The destructor therefore deletes the windows while m_services still
 * holds them. Showing the main window is left to start(), so a caller can reach it beforehand.
 */
#include "app/application.h"

#include "about/desktopurlopener.h"
#include "about/infoapp.h"
#include "app/mainwindow.h"
#include "base/appinfo.h"
#include "device/devicelister.h"
#include "device/portmap.h"
#include "device/qtclock.h"
#include "device/qteventpump.h"
#include "device/systemserialport.h"
#include "device/userboardstates.h"
#include "settings/comsetform.h"
#include "settings/portsform.h"
#include "store/usersettingsstore.h"
#include "app/qtmessageboxes.h"

#include <QGuiApplication>

namespace {

// Leaves a service the caller supplied untouched; Real must be constructible without arguments.
template<typename Real, typename Service>
void orReal(std::shared_ptr<Service> &service)
{
    if (!service)
        service = std::make_shared<Real>();
}

} // namespace

Application::Application(Services services) : m_services(std::move(services))
{
    QCoreApplication::setApplicationName(AppInfo::title);
    QCoreApplication::setOrganizationName(AppInfo::title);
    QCoreApplication::setApplicationVersion(AppInfo::versionText());
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.morvane.Morvane"));

    orReal<UserSettingsStore>(m_services.store);
    orReal<QtClock>(m_services.clock);
    orReal<QtEventPump>(m_services.pump);
    orReal<QtMessageBoxes>(m_services.boxes);
    orReal<DesktopUrlOpener>(m_services.opener);
    orReal<SystemDeviceLister>(m_services.lister);
    // UserBoardStates takes a name, which orReal() has no way to pass.
    if (!m_services.states)
        m_services.states = std::make_shared<UserBoardStates>(QStringLiteral("morvane"));
    if (!m_services.makePort) {
        m_services.makePort = [](const SettingsStore &store) -> SerialPort * {
            // The number is looked up in the store each time the port calls this function, not
            // once at construction, so the store must outlive the port.
            return new SystemSerialPort([&store](qint16 number) { return portTarget(store, number); });
        };
    }

    if (!m_services.makeWatch) {
        SystemDeviceWatch::Places places = SystemDeviceWatch::systemPlaces();
        // The settings file, which a save by another program (morvane-ctl's map) puts in
        // place by a rename; the registry is no file and is not watched.
        const auto *user = dynamic_cast<const UserSettingsStore *>(m_services.store.get());
        // Any other kind of store, such as a test's fake, gives an empty name here, and no
        // settings file is added to the watched places.
        const QString file = user ? user->location(AppInfo::title) : QString();
        if (!file.isEmpty() && !UserSettingsStore::userFolder().isEmpty())
            places.files << file;
        // Copies places, since the function can be called long after this constructor has
        // returned.
        m_services.makeWatch = [places] { return std::make_unique<SystemDeviceWatch>(places); };
    }

    SettingsStore &store = *m_services.store;
    MessageBoxes &boxes = *m_services.boxes;
    m_main = new MainWindow(m_services.makePort(store),
                            {store, *m_services.clock, *m_services.pump, boxes, m_services.states.get()});
    const DeviceLister &lister = *m_services.lister;
    // m_main is both sender and context, so the connection ends with it and the lambda can use
    // m_main without a null check.
    QObject::connect(m_main, &MainWindow::settingsWindowRequested, m_main, [this, &store, &boxes, &lister] {
        ComSetForm::showOnce(m_comSet, m_main->seriale(), store, boxes, lister, m_services.makeWatch);
    });
    QObject::connect(m_main, &MainWindow::portsWindowRequested, m_main, [this, &store, &boxes, &lister] {
        PortsForm::showOnce(m_ports, store, lister, boxes, m_services.makeWatch, m_main->seriale());
    });
    QObject::connect(m_main, &MainWindow::aboutWindowRequested, m_main,
                     [this] { InfoApp::showOnce(m_about, *m_services.opener); });
}

Application::~Application()
{
    // The windows go before the services they borrow.
    delete m_main;
    // A window that closed and deleted itself has left its QPointer null, and deleting null does
    // nothing.
    delete m_comSet;
    delete m_about;
    delete m_ports;
}

void Application::start()
{
    // Loading first means the window appears with the saved port already in place. The main window
    // must not have been closed yet.
    m_main->load();
    m_main->show();
}

MainWindow *Application::mainWindow() const { return m_main; }
ComSetForm *Application::settingsWindow() const { return m_comSet; }
InfoApp *Application::aboutWindow() const { return m_about; }
PortsForm *Application::portsWindow() const { return m_ports; }
