/*
 * Links one board to an MQTT broker so that Home Assistant can switch its four outputs and see
 * their states. Control comes in through signals: a connect subscribes and sends everything, a
 * received message is parsed and handed to the switcher, and a change in the board's record
 * publishes the states that differ. A command publishes no state itself; the new state comes back
 * through the record. m_sent and m_sentNames hold what was last sent, so that unchanged values are
 * not sent again, and start() has to be called before the broker connects.
 */
#include "service/mqttbridge.h"

#include "base/appinfo.h"
#include "base/error.h"
#include "base/settingsstore.h"
#include "device/boardstate.h"
#include "device/channel.h"
#include "device/outputnames.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Service {

namespace {

QString shownTopic(const QByteArray &topic)
{
    return Error::excerpt(QString::fromUtf8(topic));
}

} // namespace

// The comparison is byte for byte, with no trimming or change of case: "on" and "ON " both give
// nothing. parseOutputs uses it for its values too, so both command forms accept the same words.
std::optional<bool> parseOnOff(const QByteArray &payload)
{
    if (payload == "ON")
        return true;
    if (payload == "OFF")
        return false;
    return std::nullopt;
}

// Any key or value of the wrong form drops the whole command, so no output is switched on the
// strength of half a message. An empty object is refused as well, since it asks for nothing.
std::optional<QList<QPair<int, bool>>> parseOutputs(const QByteArray &payload)
{
    // The size is checked before parsing, so a huge payload costs no JSON work.
    if (payload.size() > MqttBridge::commandLimit)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A repeated key would leave one of its values unseen, so the object is read whole.
    if (object.isEmpty() || object.size() > MqttBridge::outputs)
        return std::nullopt;
    // One slot for each output, unset until the command names it: "not mentioned" stays distinct
    // from "OFF", and outputs left out are not touched.
    std::array<std::optional<bool>, MqttBridge::outputs> wanted;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        if (key.size() != 1 || key.at(0) < QLatin1Char('1') || key.at(0) > QLatin1Char('4'))
            return std::nullopt;
        if (!it.value().isString())
            return std::nullopt;
        const auto on = parseOnOff(it.value().toString().toUtf8());
        if (!on)
            return std::nullopt;
        // The digit becomes a slot counted from 0: key "3" gives '3' - '1' = 2. The check on the
        // key above keeps this within the array.
        wanted[size_t(key.at(0).unicode() - '1')] = *on;
    }
    // Reading the slots in order sorts the result whatever the order of the keys:
    // {"3":"OFF","1":"ON"} gives (1, true), (3, false).
    QList<QPair<int, bool>> outputs;
    for (int i = 0; i < MqttBridge::outputs; ++i) {
        if (wanted[size_t(i)])
            outputs.append({i + 1, *wanted[size_t(i)]});
    }
    return outputs;
}

// The broker, states, switcher and store are kept by reference and must outlive the bridge. m_base
// is built from m_settings, not from the parameter, which has been moved from by then; this relies
// on m_settings being declared before m_base.
MqttBridge::MqttBridge(Settings settings, MqttBroker &broker, BoardStates &states, BoardSwitcher &switcher,
                       const SettingsStore &store, Log log, QObject *parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_broker(broker),
      m_states(states),
      m_switcher(switcher),
      m_store(store),
      m_log(std::move(log)),
      m_base("morvane/" + m_settings.id.toUtf8())
{
    connect(&m_broker, &MqttBroker::connected, this, &MqttBridge::onConnected);
    connect(&m_broker, &MqttBroker::disconnected, this, [this](const QString &reason) {
        // Each reason once until the next connect, so a broker away for hours fills no log.
        if (m_connected)
            m_log(QCoreApplication::translate("Service", "MQTT: connessione al broker persa (%1); riprovo").arg(reason));
        else if (reason != m_lastReason)
            m_log(QCoreApplication::translate("Service", "MQTT: connessione al broker non riuscita (%1); riprovo").arg(reason));
        m_lastReason = reason;
        m_connected = false;
    });
    connect(&m_broker, &MqttBroker::received, this, &MqttBridge::onMessage);
    // The record tells of every port, so changes on other boards are dropped here. The false asks
    // for only the outputs that differ from what was last published.
    connect(&m_states, &BoardStates::changed, this, [this](qint16 com) {
        if (com == m_settings.com)
            publishStates(false);
    });
    m_namesTimer.setInterval(namesCheckMs);
    connect(&m_namesTimer, &QTimer::timeout, this, &MqttBridge::checkNames);
}

MqttBridge::~MqttBridge() = default;

void MqttBridge::start()
{
    m_broker.start();
    m_namesTimer.start();
}

// The order matters: a clean end makes the broker send no last will, so "offline" has to be
// published while the connection is still up. Without it the retained "online" would stay on the
// broker after the service has gone.
void MqttBridge::stop()
{
    m_namesTimer.stop();
    if (m_connected)
        m_broker.publish(availabilityTopic(), offlinePayload(), 1, true);
    m_connected = false;
    m_broker.stop();
}

// With the id "pompe", output 2 listens on morvane/pompe/2/set. The subscription to "/+/set" in
// onConnected and the comparison in onMessage both depend on this shape.
QByteArray MqttBridge::setTopic(int output) const
{
    return m_base + '/' + QByteArray::number(output) + "/set";
}

QByteArray MqttBridge::stateTopic(int output) const
{
    return m_base + '/' + QByteArray::number(output) + "/state";
}

// With the id "pompe" and the default prefix, output 2 gives
// homeassistant/switch/morvane_pompe/output_2/config.
QByteArray MqttBridge::configTopic(int output) const
{
    return m_settings.prefix.toUtf8() + "/switch/morvane_" + m_settings.id.toUtf8() + "/output_" +
           QByteArray::number(output) + "/config";
}

// Built from the id and the number, not from the output's name, so a rename changes the label in
// Home Assistant and not the entity's identity.
QByteArray MqttBridge::uniqueId(int output) const
{
    return "morvane_" + m_settings.id.toUtf8() + '_' + QByteArray::number(output);
}

std::array<QString, MqttBridge::outputs> MqttBridge::names() const
{
    // As every program reads them: a name that could not have been saved names nothing.
    std::array<QString, outputs> names = OutputNames::names(m_store, m_settings.com);
    for (int i = 0; i < outputs; ++i) {
        if (names[size_t(i)].isEmpty())
            names[size_t(i)] = QStringLiteral("LED %1").arg(i + 1);
    }
    return names;
}

// output counts from 1 to 4 and is not checked here; it indexes names() as output - 1. The four
// switches carry the same device identifier, which makes Home Assistant group them under one
// device.
QByteArray MqttBridge::discovery(int output) const
{
    const QString deviceName = m_settings.deviceName.isEmpty()
                                       ? QStringLiteral("Morvane COM%1").arg(m_settings.com)
                                       : m_settings.deviceName;
    const QJsonObject device{
            {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("morvane_") + m_settings.id}},
            {QStringLiteral("name"), deviceName},
            {QStringLiteral("manufacturer"), QStringLiteral("Morvane")},
            {QStringLiteral("model"), QStringLiteral("Scheda a quattro uscite")},
            {QStringLiteral("sw_version"), AppInfo::versionText()},
    };
    const QJsonObject config{
            {QStringLiteral("name"), names()[size_t(output - 1)]},
            {QStringLiteral("unique_id"), QString::fromUtf8(uniqueId(output))},
            {QStringLiteral("command_topic"), QString::fromUtf8(setTopic(output))},
            {QStringLiteral("state_topic"), QString::fromUtf8(stateTopic(output))},
            {QStringLiteral("availability_topic"), QString::fromUtf8(availabilityTopic())},
            {QStringLiteral("payload_on"), QStringLiteral("ON")},
            {QStringLiteral("payload_off"), QStringLiteral("OFF")},
            {QStringLiteral("payload_available"), QString::fromLatin1(onlinePayload())},
            {QStringLiteral("payload_not_available"), QString::fromLatin1(offlinePayload())},
            // Exactly once from Home Assistant to the broker and on to the service, and
            // never kept by the broker: a kept command would switch again at every start.
            {QStringLiteral("qos"), 2},
            {QStringLiteral("retain"), false},
            {QStringLiteral("optimistic"), false},
            {QStringLiteral("device"), device},
    };
    return QJsonDocument(config).toJson(QJsonDocument::Compact);
}

void MqttBridge::onConnected(int protocol)
{
    m_connected = true;
    // Forgetting the last reason lets the same failure be logged again if it returns after this
    // connection.
    m_lastReason.clear();
    m_protocol = protocol;
    const bool five = protocol == MqttBroker::Mqtt5;
    m_log(QCoreApplication::translate("Service", "MQTT: connesso al broker (MQTT %1) come %2")
                  .arg(five ? QStringLiteral("5") : QStringLiteral("3.1.1"), QString::fromUtf8(m_base)));
    if (!five) {
        m_log(QCoreApplication::translate("Service", "MQTT: il broker non parla MQTT 5: un comando conservato che arriva mentre "
                             "il servizio è connesso non si distingue da uno nuovo"));
    }
    // Every time: the broker may have lost the session with its subscriptions.
    m_broker.subscribe(m_base + "/+/set", 2, true);
    m_broker.subscribe(m_base + "/set", 2, true);
    // Retain as published is left off here, unlike for the commands: a birth sent live then
    // arrives without the flag even if its sender asked for it to be kept, and onMessage can tell
    // it from a stored one.
    m_broker.subscribe(m_settings.prefix.toUtf8() + "/status", 1, false);
    publishAll();
}

// Used after each connect and when Home Assistant comes back. The true passed to publishStates
// sends every known state again, even those that m_sent shows as already published.
void MqttBridge::publishAll()
{
    m_broker.publish(availabilityTopic(), onlinePayload(), 1, true);
    publishDiscovery();
    publishStates(true);
}

void MqttBridge::publishDiscovery()
{
    m_sentNames = names();
    for (int output = 1; output <= outputs; ++output)
        m_broker.publish(configTopic(output), discovery(output), 1, true);
}

// Runs at each tick of the timer, since a rename raises no signal here. While disconnected it does
// nothing, and nothing is lost: the next connect sends the names anyway.
void MqttBridge::checkNames()
{
    if (m_connected && names() != m_sentNames)
        publishDiscovery();
}

void MqttBridge::publishStates(bool again)
{
    if (!m_connected)
        return;
    const BoardState state = m_states.state(m_settings.com);
    // Without a status there is nothing true to say about the lamps, so no state is published
    // rather than a guessed OFF.
    if (!state.status)
        return;
    const auto lamps = Channel::lampStates(*state.status);
    for (int i = 0; i < outputs; ++i) {
        const bool on = lamps[size_t(i)];
        // An unset m_sent equals neither true nor false, so the first known state of each output
        // is sent even when again is false.
        if (!again && m_sent[size_t(i)] == on)
            continue;
        // Only a publish that was accepted is remembered; after a refused one the output still
        // differs and is tried again at the next change.
        if (m_broker.publish(stateTopic(i + 1), on ? QByteArrayLiteral("ON") : QByteArrayLiteral("OFF"), 1, true))
            m_sent[size_t(i)] = on;
    }
}

// Sorts messages by topic: Home Assistant's status, a command for several outputs, or a command
// for one. Retained commands go to command() unparsed, as they are only to be removed.
void MqttBridge::onMessage(const MqttMessage &message)
{
    if (message.topic == m_settings.prefix.toUtf8() + "/status") {
        // A birth kept by the broker comes at every subscription, just after everything
        // was sent; only a fresh one means Home Assistant started again.
        if (message.payload == "online" && !message.retained) {
            m_log(QCoreApplication::translate("Service", "MQTT: Home Assistant è di nuovo in linea; invio di nuovo tutto"));
            publishAll();
        }
        return;
    }
    std::optional<QList<QPair<int, bool>>> outputs;
    if (message.topic == m_base + "/set") {
        if (message.payload.isEmpty())
            return;  // a kept command cleared, by us or another
        if (message.retained) {
            command(message, {});
            return;
        }
        outputs = parseOutputs(message.payload);
    } else {
        // The "+" in the subscription matches any text, so morvane/<id>/9/set arrives here too;
        // output stays 0 and the message is dropped without a word. So is an empty payload, which
        // is also what comes back when command() clears a topic.
        int output = 0;
        for (int n = 1; n <= MqttBridge::outputs; ++n) {
            if (message.topic == setTopic(n))
                output = n;
        }
        if (output == 0 || message.payload.isEmpty())
            return;
        if (message.retained) {
            command(message, {});
            return;
        }
        if (const auto on = parseOnOff(message.payload))
            outputs = QList<QPair<int, bool>>{{output, *on}};
    }
    // Both command forms end here when their payload did not parse.
    if (!outputs) {
        m_log(QCoreApplication::translate("Service", "MQTT: comando non valido su %1: \"%2\" (ON o OFF, oppure {\"1\":\"ON\",...})")
                      .arg(shownTopic(message.topic), Error::excerpt(QString::fromUtf8(message.payload))));
        return;
    }
    command(message, *outputs);
}

void MqttBridge::command(const MqttMessage &message, const QList<QPair<int, bool>> &outputs)
{
    if (message.retained) {
        // A command the broker keeps would switch again at every start of the service, or
        // of the broker: it is never obeyed, and it is taken off the topic.
        m_log(QCoreApplication::translate("Service", "MQTT: comando conservato (retain) ignorato su %1; lo tolgo dal broker")
                      .arg(shownTopic(message.topic)));
        // An empty retained payload is how MQTT deletes a stored message.
        m_broker.publish(message.topic, QByteArray(), 1, true);
        return;
    }
    const QString topic = shownTopic(message.topic);
    // The callback holds copies of the log and the topic instead of this, so it does not depend on
    // the bridge still being there when the result comes.
    m_switcher.switchOutputs(m_settings.com, outputs, [log = m_log, topic](const BoardSwitcher::Result &result) {
        if (!result.answered)
            log(QCoreApplication::translate("Service", "MQTT: comando su %1 non eseguito: %2").arg(topic, result.error));
    });
}

} // namespace Service
