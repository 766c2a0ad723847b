#pragma once

#include <QPointer>

#include <functional>
#include <memory>

class BoardStates;
class Clock;
class ComSetForm;
class DeviceLister;
class EventPump;
class InfoApp;
class MainWindow;
class MessageBoxes;
class PortsForm;
class SerialPort;
class SettingsStore;
class UrlOpener;

// The one place that builds the program: the services, the port, the main window and the
// three windows that exist at most once, and how they reach each other. main(), the tests
// and the benchmark all go through it, so the wiring they run is the program's own.
class Application
{
public:
    // Any service left empty is the real one. Services are shared so that a test can keep
    // its fakes across a second Application (the user starting the program again).
    struct Services
    {
        std::shared_ptr<SettingsStore> store;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<EventPump> pump;
        std::shared_ptr<MessageBoxes> boxes;
        std::shared_ptr<UrlOpener> opener;
        // The serial devices and their state, for the port window and the settings
        // window's tooltips.
        std::shared_ptr<DeviceLister> lister;
        // The record of the board's answers shared by the user's programs.
        std::shared_ptr<BoardStates> states;
        // Makes the main window's port over the store's port map.
        std::function<SerialPort *(const SettingsStore &store)> makePort;
    };

    explicit Application(Services services = {});
    ~Application();
    Application(const Application &) = delete;
    Application &operator=(const Application &) = delete;

    // Start-up: restores the saved port into the main window and shows it.
    void start();

    // Null once closed; the main window deletes itself when it closes.
    MainWindow *mainWindow() const;
    ComSetForm *settingsWindow() const;
    InfoApp *aboutWindow() const;
    PortsForm *portsWindow() const;

private:
    Services m_services;
    QPointer<MainWindow> m_main;
    // No owner: they may stay open after the main window has closed, and the run ends
    // when the last window closes.
    QPointer<ComSetForm> m_comSet;
    QPointer<InfoApp> m_about;
    QPointer<PortsForm> m_ports;
};
