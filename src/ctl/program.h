#pragma once

#include "ctl/ctlargs.h"
#include "ctl/runsetup.h"
#include "device/portmap.h"

#include <functional>
#include <memory>

class BoardStates;
class Clock;
class DeviceLister;
class EventPump;
class SerialPort;
class SettingsStore;

namespace Console {
class Sink;
}

namespace Ctl {

class PulseStops;

// The one place that builds morvane-ctl: the services a run reaches the world through, and
// the command the arguments ask for over them. main() and the tests both go through it, so
// the exit statuses and the pulse's stops that the tests see are the program's own.
class Program
{
public:
    // What a port number opens, once the run has chosen the number and the device.
    using PortLookup = std::function<PortTarget(qint16 number)>;

    // Any service left empty is the real one.
    struct Services
    {
        std::shared_ptr<SettingsStore> store;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<EventPump> pump;
        // The serial devices and their state, for ports and map.
        std::shared_ptr<DeviceLister> lister;
        // The record of the board's answers shared by the user's programs.
        std::shared_ptr<BoardStates> states;
        // Where morvaned keeps the offs it has pending, which state tells; empty: none.
        QString offsFolder;
        // The states and objects, and the messages.
        std::shared_ptr<Console::Sink> out;
        std::shared_ptr<Console::Sink> err;
        // Makes the port a switching goes through, over the lookup the run fills in once
        // the arguments and the store have chosen the number and the device.
        std::function<std::shared_ptr<SerialPort>(PortLookup lookup)> makePort;
        // Made when a pulse begins and dropped once its output is off.
        std::function<std::unique_ptr<PulseStops>()> makeStops;
        // The pause between two tries at switching a pulse's output off.
        std::function<void(int ms)> pause;
    };

    // start: what setUpRun() found, for the real standard output.
    explicit Program(Services services = {}, RunStart start = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // The command the arguments ask for; the exit status, once what was printed is known
    // to have arrived or not.
    int run(const Args &args);

private:
    Services m_services;
};

} // namespace Ctl
