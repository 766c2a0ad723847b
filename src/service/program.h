#pragma once

#include "device/portmap.h"
#include "service/mqttlink.h"
#include "service/options.h"

#include <QByteArray>

#include <functional>
#include <memory>

class BoardStates;
class Clock;
class EventPump;
class SerialPort;
class SettingsStore;

namespace Console {
class Sink;
}
namespace Ctl {
class PulseStops;
}

namespace Service {

// The one place that builds morvaned: its services, the switchboard on the event loop's
// thread, the request handling and the HTTP server that carries it. main() and the tests
// both go through it.
class Program
{
public:
    using PortLookup = std::function<PortTarget(qint16 number)>;

    // Any service left empty is the real one.
    struct Services
    {
        std::shared_ptr<SettingsStore> store;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<EventPump> pump;
        std::shared_ptr<BoardStates> states;
        std::function<std::shared_ptr<SerialPort>(PortLookup lookup)> makePort;
        // What the run waits on until it is told to stop (SIGTERM, SIGINT).
        std::function<std::unique_ptr<Ctl::PulseStops>()> makeStops;
        std::shared_ptr<Console::Sink> out;
        std::shared_ptr<Console::Sink> err;
        // Where the pending offs are kept; empty: beside the record when the record is the
        // real one, else nowhere.
        QString offsFolder;
        // The user's config folder, where the token is kept; empty: the real one.
        QString configFolder;
        // Told the port once the server listens (the tests listen on port 0).
        std::function<void(quint16 port)> listening;
        // The connection to the MQTT broker of each board; empty: the build's own client.
        MqttLink::MakeBroker makeMqttBroker;
    };

    explicit Program(Services services = {});
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // The exit status: 0 after a stop, 2 for refused arguments, 3 when it cannot start.
    int run(const Options &options);

private:
    Services m_services;
};

} // namespace Service
