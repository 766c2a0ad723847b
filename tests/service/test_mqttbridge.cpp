// The MQTT bridge against a fake broker: the topics and discovery it sends, the commands
// it obeys and those it refuses, and what it sends again after a reconnect or a birth.

#include "mqttfakes.h"

#include "service/mqttbridge.h"
#include "support/fakes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

using Service::MqttBridge;
using Outputs = QList<QPair<int, bool>>;

namespace {

// One bridge wired to fakes for everything it talks to. The bridge is declared last because
// members are built in order and destroyed in reverse: the fakes and the log list exist before the
// bridge receives them and outlive it. Moving it up would hand its constructor references to
// objects not yet built.
struct Rig
{
    FakeBroker broker;
    FakeStates states;
    RecordingSwitcher switcher;
    FakeStore store;
    QStringList logged;
    MqttBridge bridge;

    // The defaults are where the literals in the tests come from: port 3 gives the store keys
    // COM3_n and the device name Morvane COM3, and the id banco gives the topics under
    // morvane/banco and the morvane_banco ids.
    explicit Rig(qint16 com = 3, const QString &id = QStringLiteral("banco"))
        : bridge({com, id, QStringLiteral("homeassistant"), {}}, broker, states, switcher, store,
                 [this](const QString &text) { logged.append(text); })
    {
    }
};

// A payload that is not a JSON object gives an empty object, so a later lookup yields an empty
// string and the comparison fails with a message instead of crashing.
QJsonObject json(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

} // namespace

// Qt Test runs the private slots in turn, and a slot ending in _data fills the table for the slot
// of the same name, which then runs once per row. Each run builds its own fakes, so no state
// passes from one row or test to the next.
class TestMqttBridge : public QObject
{
    Q_OBJECT
private slots:
    void discovery();
    void namesFromTheStore_data();
    void namesFromTheStore();
    void twoBoardsWithTheSameNames();
    void subscribesWithRetainAsPublished();
    void commands_data();
    void commands();
    void retainedCommandIgnoredAndCleared_data();
    void retainedCommandIgnoredAndCleared();
    void statesFromTheAnswers();
    void everythingAgainAfterReconnect();
    void everythingAgainOnBirth_data();
    void everythingAgainOnBirth();
    void renameSentWithoutRestart();
    void stopSaysOffline();
    void failedSwitchLogged();
    void connectFailuresToldOnce();
};

void TestMqttBridge::discovery()
{
    Rig rig;
    // Accepting the connection is what makes the bridge publish, so anything a test wants in the
    // first discovery must be in place before this call.
    rig.broker.accept();
    for (int n = 1; n <= 4; ++n) {
        const QByteArray topic = "homeassistant/switch/morvane_banco/output_" + QByteArray::number(n) + "/config";
        const auto sent = rig.broker.to(topic);
        QCOMPARE(sent.size(), 1);
        // Retained, so a subscriber that arrives later still gets the configuration from the
        // broker.
        QVERIFY(sent.first().retain);
        const QJsonObject config = json(sent.first().payload);
        QCOMPARE(config.value(QLatin1String("name")).toString(), QStringLiteral("LED %1").arg(n));
        QCOMPARE(config.value(QLatin1String("unique_id")).toString(), QStringLiteral("morvane_banco_%1").arg(n));
        QCOMPARE(config.value(QLatin1String("command_topic")).toString(), QStringLiteral("morvane/banco/%1/set").arg(n));
        QCOMPARE(config.value(QLatin1String("state_topic")).toString(), QStringLiteral("morvane/banco/%1/state").arg(n));
        QCOMPARE(config.value(QLatin1String("availability_topic")).toString(), QStringLiteral("morvane/banco/availability"));
        QCOMPARE(config.value(QLatin1String("payload_on")).toString(), QStringLiteral("ON"));
        QCOMPARE(config.value(QLatin1String("payload_off")).toString(), QStringLiteral("OFF"));
        // The default of true makes a missing key fail here. With the usual default of false, a
        // configuration without the key would pass unnoticed.
        QCOMPARE(config.value(QLatin1String("retain")).toBool(true), false);
        const QJsonObject device = config.value(QLatin1String("device")).toObject();
        // The same identifier for the four outputs groups them under one device, while unique_id
        // adds the output number to keep them apart.
        QCOMPARE(device.value(QLatin1String("identifiers")).toArray().first().toString(), QStringLiteral("morvane_banco"));
        QCOMPARE(device.value(QLatin1String("name")).toString(), QStringLiteral("Morvane COM3"));
    }
    const auto availability = rig.broker.to("morvane/banco/availability");
    QCOMPARE(availability.size(), 1);
    QCOMPARE(availability.first().payload, QByteArray("online"));
    QVERIFY(availability.first().retain);
}

void TestMqttBridge::namesFromTheStore_data()
{
    QTest::addColumn<QString>("stored");  // Names/COM3_2
    QTest::addColumn<QString>("name");
    QTest::newRow("a name") << QStringLiteral("Pompa") << QStringLiteral("Pompa");
    // A null string, not an empty one: the test takes it as a sign to store nothing at all.
    QTest::newRow("none") << QString() << QStringLiteral("LED 2");
    QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("LED 2");
    QTest::newRow("quotes and braces kept as text") << QStringLiteral("a\"}{b") << QStringLiteral("a\"}{b");
    // A name no program could have saved (a hand-edited file) names nothing.
    QTest::newRow("control characters") << QStringLiteral("Lu\nce\x1b") << QStringLiteral("LED 2");
    // The two sides of the length limit: 40 characters are kept whole, 41 are not cut but dropped
    // in favour of the default name.
    QTest::newRow("longest") << QString(40, QLatin1Char('x')) << QString(40, QLatin1Char('x'));
    QTest::newRow("too long") << QString(41, QLatin1Char('x')) << QStringLiteral("LED 2");
}

void TestMqttBridge::namesFromTheStore()
{
    QFETCH(QString, stored);
    QFETCH(QString, name);
    Rig rig;
    // Only the null row skips the store. The blank row is written, so that the bridge itself has
    // to turn it down.
    if (!stored.isNull())
        rig.store.put(QStringLiteral("Names"), QStringLiteral("COM3_2"), stored);
    // The same output number on another port. It must not leak into this board's names, which are
    // looked up by port and output together.
    rig.store.put(QStringLiteral("Names"), QStringLiteral("COM4_2"), QStringLiteral("altra scheda"));
    rig.broker.accept();
    const auto sent = rig.broker.to("homeassistant/switch/morvane_banco/output_2/config");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(json(sent.first().payload).value(QLatin1String("name")).toString(), name);
    // Output 1 has no stored name in any row, so it keeps its default whatever happens to output
    // 2.
    QCOMPARE(json(rig.broker.to("homeassistant/switch/morvane_banco/output_1/config").first().payload)
                     .value(QLatin1String("name"))
                     .toString(),
             QStringLiteral("LED 1"));
}

// Two bridges share one broker and one store, with identical names for all outputs. Only the ids
// differ, so they alone must keep topics, unique ids and devices from colliding.
void TestMqttBridge::twoBoardsWithTheSameNames()
{
    FakeBroker broker;
    FakeStates states;
    RecordingSwitcher switcher;
    FakeStore store;
    for (const char *com : {"COM1", "COM2"}) {
        for (int n = 1; n <= 4; ++n)
            store.put(QStringLiteral("Names"), QStringLiteral("%1_%2").arg(QLatin1String(com)).arg(n), QStringLiteral("Luce"));
    }
    MqttBridge one({1, QStringLiteral("aa-com1"), QStringLiteral("homeassistant"), {}}, broker, states, switcher, store,
                   [](const QString &) {});
    MqttBridge two({2, QStringLiteral("aa-com2"), QStringLiteral("homeassistant"), {}}, broker, states, switcher, store,
                   [](const QString &) {});
    // One acceptance reaches both bridges, so the published list mixes the messages of the two.
    broker.accept();
    QSet<QString> devices;
    QSet<QString> uniqueIds;
    QSet<QByteArray> topics;
    int configs = 0;
    for (const auto &sent : broker.published) {
        if (!sent.topic.endsWith("/config"))
            continue;
        ++configs;
        topics.insert(sent.topic);
        const QJsonObject config = json(sent.payload);
        QCOMPARE(config.value(QLatin1String("name")).toString(), QStringLiteral("Luce"));
        uniqueIds.insert(config.value(QLatin1String("unique_id")).toString());
        devices.insert(config.value(QLatin1String("device")).toObject().value(QLatin1String("identifiers")).toArray().first().toString());
    }
    // Two boards with four outputs each make 8 configurations. The sets drop duplicates, so a size
    // of 8 again means that no topic or unique_id was shared, and 2 devices means one per board.
    QCOMPARE(configs, 8);
    QCOMPARE(topics.size(), 8);
    QCOMPARE(uniqueIds.size(), 8);
    QCOMPARE(devices.size(), 2);
}

void TestMqttBridge::subscribesWithRetainAsPublished()
{
    Rig rig;
    rig.broker.accept();
    QCOMPARE(rig.broker.subscriptions.size(), 3);
    QCOMPARE(rig.broker.subscriptions.at(0).filter, QByteArray("morvane/banco/+/set"));
    QCOMPARE(rig.broker.subscriptions.at(1).filter, QByteArray("morvane/banco/set"));
    QCOMPARE(rig.broker.subscriptions.at(2).filter, QByteArray("homeassistant/status"));
    // By default an MQTT 5 broker clears the retain flag when it forwards a message to an existing
    // subscription. With retain as published the flag survives, and the bridge can tell a retained
    // command from a live one.
    QVERIFY(rig.broker.subscriptions.at(0).retainAsPublished);
    QVERIFY(rig.broker.subscriptions.at(1).retainAsPublished);
    // QoS 2 is exactly-once delivery between the broker and its client, so a command is neither
    // lost nor repeated on that leg.
    QCOMPARE(rig.broker.subscriptions.at(0).qos, 2);
}

void TestMqttBridge::commands_data()
{
    QTest::addColumn<QByteArray>("topic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<Outputs>("switched");  // empty: nothing switched
    QTest::addColumn<bool>("logged");
    QTest::newRow("on") << QByteArray("morvane/banco/2/set") << QByteArray("ON") << Outputs{{2, true}} << false;
    QTest::newRow("off") << QByteArray("morvane/banco/4/set") << QByteArray("OFF") << Outputs{{4, false}} << false;
    QTest::newRow("lower case") << QByteArray("morvane/banco/2/set") << QByteArray("on") << Outputs{} << true;
    QTest::newRow("toggle") << QByteArray("morvane/banco/2/set") << QByteArray("TOGGLE") << Outputs{} << true;
    // An output outside 1 to 4 in the topic is passed over silently, whereas a bad payload on a
    // valid topic is logged.
    QTest::newRow("output 0") << QByteArray("morvane/banco/0/set") << QByteArray("ON") << Outputs{} << false;
    QTest::newRow("output 5") << QByteArray("morvane/banco/5/set") << QByteArray("ON") << Outputs{} << false;
    // The number must be written exactly as the bridge writes it: 01 is not taken as output 1.
    QTest::newRow("output 01") << QByteArray("morvane/banco/01/set") << QByteArray("ON") << Outputs{} << false;
    QTest::newRow("another board") << QByteArray("morvane/altra/1/set") << QByteArray("ON") << Outputs{} << false;
    // The keys arrive as 3 then 1, but the outputs are expected in ascending order.
    QTest::newRow("several, ascending")
            << QByteArray("morvane/banco/set") << QByteArray(R"({"3":"OFF","1":"ON"})") << Outputs{{1, true}, {3, false}} << false;
    QTest::newRow("all four") << QByteArray("morvane/banco/set") << QByteArray(R"({"1":"ON","2":"ON","3":"ON","4":"OFF"})")
                              << Outputs{{1, true}, {2, true}, {3, true}, {4, false}} << false;
    // All or nothing: output 1 has a valid value, yet it is not switched because output 3 is
    // refused.
    QTest::newRow("several, one bad value: none")
            << QByteArray("morvane/banco/set") << QByteArray(R"({"1":"ON","3":"TOGGLE"})") << Outputs{} << true;
    QTest::newRow("several, output 5: none")
            << QByteArray("morvane/banco/set") << QByteArray(R"({"1":"ON","5":"OFF"})") << Outputs{} << true;
    QTest::newRow("several, a number value")
            << QByteArray("morvane/banco/set") << QByteArray(R"({"1":1})") << Outputs{} << true;
    QTest::newRow("several, empty object") << QByteArray("morvane/banco/set") << QByteArray("{}") << Outputs{} << true;
    QTest::newRow("several, an array") << QByteArray("morvane/banco/set") << QByteArray(R"(["1"])") << Outputs{} << true;
    QTest::newRow("several, not JSON") << QByteArray("morvane/banco/set") << QByteArray("ON") << Outputs{} << true;
    QTest::newRow("several, too long")
            << QByteArray("morvane/banco/set") << (QByteArray(R"({"1":"ON",)") + QByteArray(300, ' ') + "}") << Outputs{} << true;
    // An empty payload is what a cleared retained message looks like, so it is neither a command
    // nor worth a log line.
    QTest::newRow("empty payload") << QByteArray("morvane/banco/1/set") << QByteArray() << Outputs{} << false;
}

void TestMqttBridge::commands()
{
    QFETCH(QByteArray, topic);
    QFETCH(QByteArray, payload);
    QFETCH(Outputs, switched);
    QFETCH(bool, logged);
    Rig rig;
    rig.broker.accept();
    // Drops whatever was logged while connecting, so that the check below sees only what the
    // command caused.
    rig.logged.clear();
    rig.broker.deliver(topic, payload);
    if (switched.isEmpty()) {
        QCOMPARE(rig.switcher.calls.size(), 0);
    } else {
        // A command for several outputs reaches the switcher as a single call carrying the whole
        // list, not as one call per output.
        QCOMPARE(rig.switcher.calls.size(), 1);
        QCOMPARE(rig.switcher.calls.first().com, qint16(3));
        QCOMPARE(rig.switcher.calls.first().outputs, switched);
    }
    QCOMPARE(!rig.logged.isEmpty(), logged);
    // The state comes from the board's answer, never from the command.
    for (int n = 1; n <= 4; ++n)
        QVERIFY(rig.broker.to("morvane/banco/" + QByteArray::number(n) + "/state").isEmpty());
}

// The outcome must be the same for both protocol versions, both command topics and a payload that
// is no command at all: even junk is cleared if it was retained.
void TestMqttBridge::retainedCommandIgnoredAndCleared_data()
{
    QTest::addColumn<QByteArray>("topic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("protocol");
    QTest::newRow("one output, MQTT 5") << QByteArray("morvane/banco/1/set") << QByteArray("ON") << int(MqttBroker::Mqtt5);
    // MQTT 3.1.1 has no retain as published option, but messages the broker had kept still arrive
    // flagged when the client subscribes.
    QTest::newRow("one output, 3.1.1") << QByteArray("morvane/banco/1/set") << QByteArray("ON") << int(MqttBroker::Mqtt311);
    QTest::newRow("several") << QByteArray("morvane/banco/set") << QByteArray(R"({"1":"ON"})") << int(MqttBroker::Mqtt5);
    QTest::newRow("not even a command") << QByteArray("morvane/banco/4/set") << QByteArray("junk") << int(MqttBroker::Mqtt5);
}

void TestMqttBridge::retainedCommandIgnoredAndCleared()
{
    QFETCH(QByteArray, topic);
    QFETCH(QByteArray, payload);
    QFETCH(int, protocol);
    Rig rig;
    rig.broker.accept(protocol);
    rig.logged.clear();
    rig.broker.deliver(topic, payload, true);
    QCOMPARE(rig.switcher.calls.size(), 0);
    QCOMPARE(rig.logged.size(), 1);
    QVERIFY2(rig.logged.first().contains(QLatin1String("retain")), qPrintable(rig.logged.first()));
    // An empty retained message on the same topic is how MQTT deletes the kept one. Without it the
    // old command would come back at each new subscription.
    const auto cleared = rig.broker.to(topic);
    QCOMPARE(cleared.size(), 1);
    QVERIFY(cleared.first().payload.isEmpty());
    QVERIFY(cleared.first().retain);
    // The clearing comes back from the broker as an empty kept message: nothing more.
    rig.broker.deliver(topic, QByteArray(), true);
    // Still the one message from before. Answering an empty message with another clearing would go
    // round forever, since each clearing comes back.
    QCOMPARE(rig.broker.to(topic).size(), 1);
    QCOMPARE(rig.logged.size(), 1);
}

void TestMqttBridge::statesFromTheAnswers()
{
    Rig rig;
    rig.broker.accept();
    QVERIFY(rig.broker.to("morvane/banco/1/state").isEmpty());  // no answer read yet
    // Bit 0 is output 1 and bit 3 is output 4, so 0b0101 means outputs 1 and 3 on, 2 and 4 off.
    rig.states.record(3, 0b0101);
    const QList<QByteArray> expected{"ON", "OFF", "ON", "OFF"};
    for (int n = 1; n <= 4; ++n) {
        const auto sent = rig.broker.to("morvane/banco/" + QByteArray::number(n) + "/state");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().payload, expected.at(n - 1));
        QVERIFY(sent.first().retain);
    }
    // Another board's answer, and an answer that changes one output.
    rig.states.record(4, 0b1111);
    // Against 0b0101 only bit 1 differs, so only output 2 is published again.
    rig.states.record(3, 0b0111);
    QCOMPARE(rig.broker.to("morvane/banco/2/state").size(), 2);
    QCOMPARE(rig.broker.to("morvane/banco/2/state").last().payload, QByteArray("ON"));
    QCOMPARE(rig.broker.to("morvane/banco/1/state").size(), 1);
    // Still one message: the answer of port 4 had this bit set, and would have shown up here as a
    // second one.
    QCOMPARE(rig.broker.to("morvane/banco/4/state").size(), 1);
}

void TestMqttBridge::everythingAgainAfterReconnect()
{
    Rig rig;
    rig.broker.accept();
    rig.states.record(3, 0b0001);
    rig.broker.lose();
    rig.states.record(3, 0b0011);  // while away: nothing can go out
    // Emptied after the loss, so the counts below belong to the second connection alone.
    rig.broker.published.clear();
    rig.broker.subscriptions.clear();
    rig.broker.accept();
    QCOMPARE(rig.broker.subscriptions.size(), 3);
    QCOMPARE(rig.broker.to("morvane/banco/availability").size(), 1);
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(rig.broker.to("homeassistant/switch/morvane_banco/output_" + QByteArray::number(n) + "/config").size(), 1);
        QCOMPARE(rig.broker.to("morvane/banco/" + QByteArray::number(n) + "/state").size(), 1);
    }
    // Output 2 was off before the loss and went on while away, so the resent state is the latest
    // answer and not the last one published.
    QCOMPARE(rig.broker.to("morvane/banco/2/state").first().payload, QByteArray("ON"));
}

void TestMqttBridge::everythingAgainOnBirth_data()
{
    QTest::addColumn<QByteArray>("topic");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("retained");
    QTest::addColumn<bool>("again");
    QTest::newRow("birth") << QByteArray("homeassistant/status") << QByteArray("online") << false << true;
    // A retained birth is handed over on subscribing, just after the connection has already sent
    // everything. Obeying it would send it all twice.
    QTest::newRow("kept birth at subscription") << QByteArray("homeassistant/status") << QByteArray("online") << true << false;
    QTest::newRow("last will") << QByteArray("homeassistant/status") << QByteArray("offline") << false << false;
    QTest::newRow("another prefix") << QByteArray("other/status") << QByteArray("online") << false << false;
}

void TestMqttBridge::everythingAgainOnBirth()
{
    QFETCH(QByteArray, topic);
    QFETCH(QByteArray, payload);
    QFETCH(bool, retained);
    QFETCH(bool, again);
    Rig rig;
    // Recorded before the connection so that there is a state to resend: 0b1000 is output 4 on.
    rig.states.record(3, 0b1000);
    rig.broker.accept();
    // Removes what the connection itself published, leaving only the reaction to the delivered
    // message.
    rig.broker.published.clear();
    rig.broker.deliver(topic, payload, retained);
    const int expected = again ? 1 : 0;
    QCOMPARE(rig.broker.to("morvane/banco/availability").size(), expected);
    QCOMPARE(rig.broker.to("morvane/banco/4/state").size(), expected);
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(rig.broker.to("homeassistant/switch/morvane_banco/output_" + QByteArray::number(n) + "/config").size(), expected);
}

void TestMqttBridge::renameSentWithoutRestart()
{
    Rig rig;
    rig.bridge.start();
    rig.broker.accept();
    rig.broker.published.clear();
    rig.store.put(QStringLiteral("Names"), QStringLiteral("COM3_1"), QStringLiteral("Cancello"));
    // Runs the event loop until the new configuration appears, for at most five check periods. It
    // returns as soon as the condition holds, so the margin costs time only on a slow machine or a
    // failure.
    QTRY_VERIFY_WITH_TIMEOUT(!rig.broker.to("homeassistant/switch/morvane_banco/output_1/config").isEmpty(),
                             MqttBridge::namesCheckMs * 5);
    const auto sent = rig.broker.to("homeassistant/switch/morvane_banco/output_1/config");
    QCOMPARE(json(sent.last().payload).value(QLatin1String("name")).toString(), QStringLiteral("Cancello"));
    // The id, and so every topic and unique_id, stays.
    QCOMPARE(json(sent.last().payload).value(QLatin1String("unique_id")).toString(), QStringLiteral("morvane_banco_1"));
}

void TestMqttBridge::stopSaysOffline()
{
    Rig rig;
    rig.bridge.start();
    QCOMPARE(rig.broker.starts, 1);
    rig.broker.accept();
    rig.bridge.stop();
    const auto availability = rig.broker.to("morvane/banco/availability");
    // The first is the online sent on connecting, the second the offline sent by the stop. A
    // broker does not publish the last will after a normal disconnect, so the bridge has to say it
    // itself.
    QCOMPARE(availability.size(), 2);
    QCOMPARE(availability.last().payload, QByteArray("offline"));
    QVERIFY(availability.last().retain);
    QCOMPARE(rig.broker.stops, 1);
}

void TestMqttBridge::failedSwitchLogged()
{
    Rig rig;
    // The switcher will refuse with this text, which must reach the log so that the user can read
    // the cause.
    rig.switcher.answer = {false, QStringLiteral("la scheda non risponde")};
    rig.broker.accept();
    rig.logged.clear();
    rig.broker.deliver("morvane/banco/1/set", "ON");
    QCOMPARE(rig.switcher.calls.size(), 1);
    QCOMPARE(rig.logged.size(), 1);
    QVERIFY(rig.logged.first().contains(QLatin1String("la scheda non risponde")));
    // A failed switch publishes no state, neither the requested one nor a guess.
    QVERIFY(rig.broker.to("morvane/banco/1/state").isEmpty());
}

void TestMqttBridge::connectFailuresToldOnce()
{
    Rig rig;
    // Never accepted, so these are two failed attempts in a row with the same reason, and only the
    // first is logged.
    rig.broker.lose();
    rig.broker.lose();
    QCOMPARE(rig.logged.size(), 1);
    QVERIFY(rig.logged.first().contains(QLatin1String("connessione caduta")));
    // Emitted directly to give a reason of its own: a different reason is told even though the
    // connection was already down.
    emit rig.broker.disconnected(QStringLiteral("nome utente o password non accettati"));
    QCOMPARE(rig.logged.size(), 2);
    QVERIFY(rig.logged.last().contains(QLatin1String("password non accettati")));
    // A successful connection starts the count afresh, so the next loss is told again, this time
    // worded as a connection that was lost. The repeat after it stays silent.
    rig.broker.accept();
    rig.logged.clear();
    rig.broker.lose();
    rig.broker.lose();
    QCOMPARE(rig.logged.size(), 1);
    QVERIFY(rig.logged.first().contains(QLatin1String("persa")));
}

// Runs on a QCoreApplication, which gives the event loop the rename test waits on without needing
// a display. The moc file is included below because the Q_OBJECT class is declared in this source
// file.
QTEST_GUILESS_MAIN(TestMqttBridge)
#include "test_mqttbridge.moc"
