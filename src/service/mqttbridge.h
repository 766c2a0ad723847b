#pragma once

#include "service/mqttbroker.h"
#include "service/mqttswitcher.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

class BoardStates;
class SettingsStore;

namespace Service {

// One board on an MQTT broker, for Home Assistant: its outputs' commands and states, its
// availability and the discovery of its four switches. States are sent from the board's
// answers in the shared record, never from a command, so what another program switched
// shows too.
class MqttBridge : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        qint16 com = 1;
        QString id;  // the board's id in topics (see validMqttId)
        QString prefix = QStringLiteral("homeassistant");
        QString deviceName;  // empty: "Morvane COM<n>"
    };
    using Log = std::function<void(const QString &text)>;

    static constexpr int outputs = 4;
    // Names are looked at this often, so a rename reaches Home Assistant without a restart.
    static constexpr int namesCheckMs = 2000;
    // The most bytes of a command read at all.
    static constexpr int commandLimit = 256;

    MqttBridge(Settings settings, MqttBroker &broker, BoardStates &states, BoardSwitcher &switcher,
               const SettingsStore &store, Log log, QObject *parent = nullptr);
    ~MqttBridge() override;

    void start();
    // "offline" on the availability, then the connection ends without its last will.
    void stop();

    QByteArray base() const { return m_base; }
    QByteArray availabilityTopic() const { return m_base + "/availability"; }
    QByteArray setTopic(int output) const;
    QByteArray stateTopic(int output) const;
    QByteArray configTopic(int output) const;
    QByteArray uniqueId(int output) const;
    // The discovery message of one switch, as it is sent.
    QByteArray discovery(int output) const;
    // The outputs' names as the store keeps them, "LED n" where none is kept.
    std::array<QString, outputs> names() const;

    // The availability's payloads and its last will.
    static QByteArray onlinePayload() { return QByteArrayLiteral("online"); }
    static QByteArray offlinePayload() { return QByteArrayLiteral("offline"); }

private:
    void onConnected(int protocol);
    void onMessage(const MqttMessage &message);
    void command(const MqttMessage &message, const QList<QPair<int, bool>> &outputs);
    void publishAll();
    void publishDiscovery();
    void publishStates(bool again);
    void checkNames();

    Settings m_settings;
    MqttBroker &m_broker;
    BoardStates &m_states;
    BoardSwitcher &m_switcher;
    const SettingsStore &m_store;
    Log m_log;
    QByteArray m_base;  // morvane/<id>
    bool m_connected = false;
    QString m_lastReason;  // of the last failure told
    int m_protocol = MqttBroker::Mqtt5;
    std::array<std::optional<bool>, outputs> m_sent;  // last state published per output
    std::array<QString, outputs> m_sentNames;
    QTimer m_namesTimer;
};

// ON or OFF, exactly as Home Assistant sends them; nothing for anything else.
std::optional<bool> parseOnOff(const QByteArray &payload);
// {"1":"ON","3":"OFF"}: outputs 1 to 4 each at most once, ascending; nothing when any part
// is not so, so that a command is done whole or not at all.
std::optional<QList<QPair<int, bool>>> parseOutputs(const QByteArray &payload);

} // namespace Service
