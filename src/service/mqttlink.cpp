/*
 * Ties each planned board to the broker: the constructor derives a client id and a last will from
 * the board's id, has the factory make the connection, and builds a bridge on it with the shared
 * states and the one switcher. A command goes from a bridge through the switcher to the
 * switchboard, and the reply comes back as a flag and an error text. start and stop are passed on
 * to the bridges.
 */
#include "service/mqttlink.h"

#include "service/mqttbridge.h"
#include "service/switchboard.h"

#include <QSysInfo>

namespace Service {

namespace {

// The switchboard as the bridge asks for it: its answer told once the outputs are sent
// or have failed, on the event loop's thread.
class SwitchboardSwitcher final : public BoardSwitcher
{
public:
    explicit SwitchboardSwitcher(Switchboard &switchboard) : m_switchboard(switchboard) {}
    void switchOutputs(qint16 com, const QList<QPair<int, bool>> &outputs, Done done) override
    {
        // done moves into the callback, so it outlives this call if the answer comes later; only
        // Answered counts as success.
        m_switchboard.submit(com, outputs, [done = std::move(done)](const SwitchReply &reply) {
            done({reply.outcome == SwitchReply::Answered, reply.error});
        });
    }

private:
    Switchboard &m_switchboard;
};

} // namespace

struct MqttLink::Board
{
    std::unique_ptr<MqttBroker> broker;
    std::unique_ptr<MqttBridge> bridge;
};

MqttLink::MqttLink(const MqttPlan &plan, Switchboard &switchboard, BoardStates &states, const SettingsStore &store,
                   Log log, MakeBroker makeBroker)
{
    if (!makeBroker)
        makeBroker = builtInBroker();
    m_switcher = std::make_unique<SwitchboardSwitcher>(switchboard);
    const QString host = QSysInfo::machineHostName();
    for (const auto &entry : plan.boards) {
        BrokerSettings settings;
        settings.plan = plan;
        settings.id = entry.second;
        // Two boards need different ids: a broker keeps one connection per client id. The id "x1"
        // gives morvaned-x1 and morvane/x1/availability.
        settings.clientId = "morvaned-" + entry.second.toUtf8();
        settings.willTopic = "morvane/" + entry.second.toUtf8() + "/availability";
        settings.willPayload = MqttBridge::offlinePayload();
        auto board = std::make_unique<Board>();
        board->broker = makeBroker(settings);
        MqttBridge::Settings bridge;
        bridge.com = entry.first;
        bridge.id = entry.second;
        bridge.prefix = plan.prefix;
        // Com 3 on the host "pi" is named "Morvane COM3 (pi)"; with no host name the device name
        // stays empty.
        bridge.deviceName = host.isEmpty() ? QString() : QStringLiteral("Morvane COM%1 (%2)").arg(entry.first).arg(host);
        board->bridge = std::make_unique<MqttBridge>(bridge, *board->broker, states, *m_switcher, store, log);
        m_boards.push_back(std::move(board));
    }
}

MqttLink::~MqttLink()
{
    // The bridges go before their connections, which they hold by reference.
    for (auto &board : m_boards)
        board->bridge.reset();
}

void MqttLink::start()
{
    for (auto &board : m_boards)
        board->bridge->start();
}

void MqttLink::stop()
{
    for (auto &board : m_boards)
        board->bridge->stop();
}

} // namespace Service
