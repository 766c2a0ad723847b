#pragma once

#include "service/mqttconfig.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class BoardStates;
class BoardSwitcher;
class MqttBroker;
class SettingsStore;

namespace Service {

class MqttBridge;
class Switchboard;

// morvaned's boards on the broker: one connection and one bridge per board (each board
// has an availability of its own, and a connection has one last will), commands switched
// through the service's own switchboard.
class MqttLink
{
public:
    struct BrokerSettings
    {
        MqttPlan plan;
        QString id;       // the board's
        QByteArray clientId;
        QByteArray willTopic;
        QByteArray willPayload;
    };
    using MakeBroker = std::function<std::unique_ptr<MqttBroker>(const BrokerSettings &settings)>;
    using Log = std::function<void(const QString &text)>;

    // makeBroker empty: the build's own client (builtInBroker), which must exist.
    MqttLink(const MqttPlan &plan, Switchboard &switchboard, BoardStates &states, const SettingsStore &store, Log log,
             MakeBroker makeBroker = {});
    ~MqttLink();
    MqttLink(const MqttLink &) = delete;
    MqttLink &operator=(const MqttLink &) = delete;

    void start();
    // Every board "offline", then the connections end.
    void stop();

private:
    struct Board;
    std::unique_ptr<BoardSwitcher> m_switcher;
    std::vector<std::unique_ptr<Board>> m_boards;
};

// The broker client this build carries, libmosquitto's; empty in a build without one
// (Windows), where the service refuses a broker.
MqttLink::MakeBroker builtInBroker();
// Whether that client can speak TLS (Windows' libmosquitto cannot): a plan that wants TLS
// is refused without it rather than sent in plain text.
bool builtInBrokerTls();

} // namespace Service
