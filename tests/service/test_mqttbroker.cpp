// The MQTT bridge against a real broker (Debian's mosquitto on a free loopback port) and
// the board simulator on a pseudo-terminal: what Home Assistant sees, what reaches the
// line, and what survives restarts and kills of either side.

#include "mqttfakes.h"
#include "mqttrig.h"

#include "e2e/simprocess.h"
#include "service/mqttbridge.h"
#include "service/mqttmosquitto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using Service::MosquittoBroker;
using Service::MqttBridge;

namespace {

// One board's bridge in this process, over the real port to the simulator.
struct LiveBoard
{
    // Members are built in this order and destroyed in reverse. The bridge holds references to the
    // states, store, switcher and broker and its callback writes to logged, so it must stay below
    // them.
    FakeStates states;
    FakeStore store;
    LineSwitcher switcher;
    MosquittoBroker broker;
    QStringList logged;
    MqttBridge bridge;

    // Builds everything but connects nothing: the tests call bridge.start() themselves, which lets
    // them prepare the broker or the states first. The protocol defaults to MQTT 5, and one data
    // row passes 3.1.1 instead.
    LiveBoard(quint16 port, const QString &device, const QString &id, int protocol = MosquittoBroker::Mqtt5)
        : switcher(device, states),
          broker([&] {
              MosquittoBroker::Settings s;
              s.host = QStringLiteral("127.0.0.1");
              s.port = port;
              // The client id and the will both derive from the board's id. With "t1" they are
              // "morvaned-t1" and "morvane/t1/availability", the topic on which the tests wait for
              // "online" and "offline".
              s.clientId = "morvaned-" + id.toUtf8();
              s.willTopic = "morvane/" + id.toUtf8() + "/availability";
              s.willPayload = MqttBridge::offlinePayload();
              s.protocol = protocol;
              return s;
          }()),
          bridge({1, id, QStringLiteral("homeassistant"), {}}, broker, states, switcher, store,
                 [this](const QString &text) { logged.append(text); })
    {
        connect();
    }
    void connect()
    {
        // Zero means no connection yet, otherwise it is the protocol the broker accepted. A test
        // may set it back to 0 to wait for the next connection. The bridge is the context object,
        // so the lambda is dropped when the bridge goes.
        QObject::connect(&broker, &MqttBroker::connected, &bridge, [this](int protocol) { accepted = protocol; });
    }
    int accepted = 0;
    int ignored() const
    {
        // Counts the bridge's log lines that contain the Italian word for "ignored". The tests
        // depend on that wording, so changing the message in the bridge breaks the count.
        return int(std::count_if(logged.begin(), logged.end(),
                                 [](const QString &t) { return t.contains(QLatin1String("ignorato")); }));
    }
};

// Five topics in all: one for each of the four outputs and one for the whole board. The expected
// count of 5 ignored commands in the tests comes from this list.
const QList<QByteArray> setTopics(const QByteArray &id)
{
    return {"morvane/" + id + "/1/set", "morvane/" + id + "/2/set", "morvane/" + id + "/3/set",
            "morvane/" + id + "/4/set", "morvane/" + id + "/set"};
}

} // namespace

// Each test function, and each data row, gets a fresh broker and simulator from init(), so no
// retained message and no received command carries over from one to the next.
class TestMqttBroker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void discoveryKept();
    void commandToLineToState();
    void severalInOneMessage();
    void retainedCommandIgnored_data();
    void retainedCommandIgnored();
    void brokerKilledAndRestarted();
    void commandAcrossAReconnect();
    void serviceKilledLeavesTheWill();
    void birthSendsEverythingAgain();
    void restartsObeyNoRetainedCommand();

private:
    std::unique_ptr<MosquittoProcess> m_mosquitto;
    std::unique_ptr<SimProcess> m_sim;
};

// A skip here skips the whole class. The explicit path is tried as well because /usr/sbin is often
// missing from an ordinary user's PATH, which is what findExecutable() searches.
void TestMqttBroker::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("mosquitto")).isEmpty() &&
        !QFile::exists(QStringLiteral("/usr/sbin/mosquitto")))
        QSKIP("mosquitto is not installed (scripts/deps.sh test)");
}

void TestMqttBroker::init()
{
    m_mosquitto = std::make_unique<MosquittoProcess>();
    QVERIFY2(m_mosquitto->start(), qPrintable(m_mosquitto->why()));
    m_sim = std::make_unique<SimProcess>();
    QVERIFY2(m_sim->start(), qPrintable(m_sim->errorOutput()));
}

// The LiveBoard is a local of the test function, so it is already gone when the simulator and then
// the broker are taken down.
void TestMqttBroker::cleanup()
{
    m_sim.reset();
    m_mosquitto.reset();
}

// Checks that the configs for Home Assistant are retained and carry the right ids and topics,
// using a watcher that subscribes after the bridge has connected.
void TestMqttBroker::discoveryKept()
{
    LiveBoard board(m_mosquitto->port(), m_sim->devicePath(), QStringLiteral("t1"));
    board.bridge.start();
    QTRY_COMPARE_WITH_TIMEOUT(board.accepted, int(MosquittoBroker::Mqtt5), 5000);
    // Home Assistant starting later finds everything kept by the broker.
    MqttWatcher ha(m_mosquitto->port(), "ha", {"homeassistant/#", "morvane/#"});
    QVERIFY(ha.ready());
    QVERIFY(ha.waitFor("morvane/t1/availability", "online", 5000));
    QVERIFY(ha.on("morvane/t1/availability").last().retained);
    for (int n = 1; n <= 4; ++n) {
        // For n = 2 this is "homeassistant/switch/morvane_t1/output_2/config", whose config must
        // have unique_id "morvane_t1_2" and command_topic "morvane/t1/2/set".
        const QByteArray topic = "homeassistant/switch/morvane_t1/output_" + QByteArray::number(n) + "/config";
        // Each config is a message of its own and may arrive after the availability, so its
        // arrival is polled for before last() is called on the list.
        QTRY_VERIFY_WITH_TIMEOUT(!ha.on(topic).isEmpty(), 5000);
        const MqttMessage config = ha.on(topic).last();
        QVERIFY(config.retained);
        const QJsonObject object = QJsonDocument::fromJson(config.payload).object();
        QCOMPARE(object.value(QLatin1String("unique_id")).toString(), QStringLiteral("morvane_t1_%1").arg(n));
        QCOMPARE(object.value(QLatin1String("command_topic")).toString(), QStringLiteral("morvane/t1/%1/set").arg(n));
    }
    // Announcing the board must not write to the line: the simulator has received nothing although
    // the bridge is online.
    QVERIFY(m_sim->received().isEmpty());
}

// Follows a command all the way: publish on the set topic, bytes on the line, then the new state
// back on the broker.
void TestMqttBroker::commandToLineToState()
{
    LiveBoard board(m_mosquitto->port(), m_sim->devicePath(), QStringLiteral("t1"));
    board.bridge.start();
    MqttWatcher ha(m_mosquitto->port(), "ha", {"morvane/#"});
    QVERIFY(ha.ready());
    QVERIFY(ha.waitFor("morvane/t1/availability", "online", 5000));
    QVERIFY(ha.publish("morvane/t1/2/set", "ON", false, 2));
    QVERIFY(m_sim->waitForReceived(1, 5000));
    // The first digit is the output and the second the wanted state: "L21" switches output 2 on,
    // and "L20" below switches it off.
    QCOMPARE(SimProcess::commandOf(m_sim->received().first()), QStringLiteral("L21"));
    QVERIFY(ha.waitFor("morvane/t1/2/state", "ON", 5000));
    // The outputs that were not commanded have their state published too, here output 1 as OFF.
    QVERIFY(ha.waitFor("morvane/t1/1/state", "OFF", 5000));
    // Kept for whoever comes later.
    MqttWatcher later(m_mosquitto->port(), "later", {"morvane/t1/2/state"});
    QVERIFY(later.ready());
    QTRY_VERIFY_WITH_TIMEOUT(!later.on("morvane/t1/2/state").isEmpty(), 5000);
    QCOMPARE(later.on("morvane/t1/2/state").first().payload, QByteArray("ON"));
    QVERIFY(later.on("morvane/t1/2/state").first().retained);
    // A duplicate does no harm: the same bytes, the same state.
    QVERIFY(ha.publish("morvane/t1/2/set", "ON", false, 2));
    QVERIFY(m_sim->waitForReceived(2, 5000));
    QCOMPARE(SimProcess::commandOf(m_sim->received().at(1)), QStringLiteral("L21"));
    QVERIFY(ha.publish("morvane/t1/2/set", "OFF", false, 2));
    QVERIFY(ha.waitFor("morvane/t1/2/state", "OFF", 5000));
    // The simulator's list covers the whole test, so index 2 is the third command: L21, L21, L20.
    QCOMPARE(SimProcess::commandOf(m_sim->received().at(2)), QStringLiteral("L20"));
}

void TestMqttBroker::severalInOneMessage()
{
    LiveBoard board(m_mosquitto->port(), m_sim->devicePath(), QStringLiteral("t1"));
    board.bridge.start();
    MqttWatcher ha(m_mosquitto->port(), "ha", {"morvane/#"});
    QVERIFY(ha.ready());
    QVERIFY(ha.waitFor("morvane/t1/availability", "online", 5000));
    // The payload names output 3 before output 1, yet the line must see L11 and then L31: the
    // commands go out in output order, not in the order written.
    QVERIFY(ha.publish("morvane/t1/set", R"({"3":"ON","1":"ON"})", false, 2));
    QVERIFY(m_sim->waitForReceived(2, 5000));
    QCOMPARE(SimProcess::commandOf(m_sim->received().at(0)), QStringLiteral("L11"));
    QCOMPARE(SimProcess::commandOf(m_sim->received().at(1)), QStringLiteral("L31"));
    QVERIFY(ha.waitFor("morvane/t1/1/state", "ON", 5000));
    QVERIFY(ha.waitFor("morvane/t1/3/state", "ON", 5000));
}

// There is no 3.1.1 row for a command sent while connected. In 3.1.1 the broker clears the retain
// flag when it forwards to an existing subscriber, so the bridge could not tell such a command
// from a plain one. MQTT 5 lets a subscriber ask for the flag to be kept.
void TestMqttBroker::retainedCommandIgnored_data()
{
    QTest::addColumn<int>("protocol");
    QTest::addColumn<bool>("beforeStart");  // planted before the service connects, or while connected
    QTest::newRow("kept before start, MQTT 5") << int(MosquittoBroker::Mqtt5) << true;
    QTest::newRow("kept before start, 3.1.1") << int(MosquittoBroker::Mqtt311) << true;
    QTest::newRow("sent kept while connected, MQTT 5") << int(MosquittoBroker::Mqtt5) << false;
}

// A retained command would be delivered again at each new subscription and switch outputs nobody
// asked for. The test plants one on each set topic and checks that the bridge logs it, removes it
// from the broker and sends nothing to the line.
void TestMqttBroker::retainedCommandIgnored()
{
    QFETCH(int, protocol);
    QFETCH(bool, beforeStart);
    MqttWatcher ha(m_mosquitto->port(), "ha", {"morvane/#"});
    QVERIFY(ha.ready());
    LiveBoard board(m_mosquitto->port(), m_sim->devicePath(), QStringLiteral("t1"), protocol);
    const auto plant = [&] {
        // Only the board's own topic ends in "t1/set" and takes a JSON object. "morvane/t1/1/set"
        // ends in "/1/set", so it gets the plain "ON".
        for (const QByteArray &topic : setTopics("t1"))
            QVERIFY(ha.publish(topic, topic.endsWith("t1/set") ? QByteArray(R"({"1":"ON","2":"ON"})") : "ON", true));
    };
    if (beforeStart)
        plant();
    // The bridge connects from here on. Commands planted above reach it when it subscribes, those
    // planted below while it is already subscribed.
    board.bridge.start();
    QVERIFY(ha.waitFor("morvane/t1/availability", "online", 5000));
    // The connection must use the protocol the row asked for, otherwise the row would be testing
    // the other version's retain rules.
    QCOMPARE(board.accepted, protocol);
    if (!beforeStart)
        plant();
    // One log line per topic. The board's message names two outputs but counts once, so the total
    // is 4 + 1 = 5.
    QTRY_COMPARE_WITH_TIMEOUT(board.ignored(), 5, 5000);
    // Taken off the broker: nobody finds them kept any more.
    MqttWatcher later(m_mosquitto->port(), "later", {"morvane/t1/+/set", "morvane/t1/set"});
    QVERIFY(later.ready());
    // An absence cannot be polled for, so the broker gets a fixed time in which it would have
    // delivered anything still retained.
    QTest::qWait(300);
    for (const QByteArray &topic : setTopics("t1"))
        QVERIFY2(later.on(topic).isEmpty(), topic.constData());
    // Nothing reached the line, and the service still obeys a plain command after.
    QVERIFY(m_sim->received().isEmpty());
    QVERIFY(ha.publish("morvane/t1/4/set", "ON", false, 2));
    QVERIFY(m_sim->waitForReceived(1, 5000));
    QCOMPARE(SimProcess::commandOf(m_sim->received().first()), QStringLiteral("L41"));
}

// Kills the broker under a connected bridge and checks that the bridge comes back without help and
// still passes commands on.
void TestMqttBroker::brokerKilledAndRestarted()
{
    LiveBoard board(m_mosquitto->port(), m_sim->devicePath(), QStringLiteral("t1"));
    board.bridge.start();
    QTRY_VERIFY_WITH_TIMEOUT(board.accepted != 0, 5000);
    m_mosquitto->kill();
    // Cleared after the kill, or the value left by the first connection would satisfy the wait
    // below at once.
    board.accepted = 0;
    // The board was built with the port number, so the restarted broker has to listen on the same
    // port for the bridge to find it.
    QVERIFY2(m_mosquitto->start(), qPrintable(m_mosquitto->why()));
    // Back by itself within 5 s of the broker's return (its first wait is 1 s), subscribed
    // again and with everything the broker lost sent again.
    QTRY_VERIFY_WITH_TIMEOUT(board.accepted != 0, 5000);
    // Created after the restart, so it holds no message from the first broker: the "online" it
    // waits for was sent to the new one.
    MqttWatcher ha(m_mosquitto->port(), "ha", {"morvane/#"});
    QVERIFY(ha.ready());
    QVERIFY(ha.waitFor("morvane/t1/availability", "online", 10000));
    QVERIFY(ha.publish("morvane/t1/3/set", "ON", false, 2));
    QVERIFY(m_sim->waitForReceived(1, 10000));
    QCOMPARE(SimProcess::commandOf(m_sim->received().first()), QStringLiteral("L31"));
    QVERIFY(ha.waitFor("morvane/t1/3/state", "ON", 5000));
}

void TestMqttBroker::commandAcrossAReconnect()
{
    // The bridge reaches the broker through a relay whose line the test cuts; a command
    // sent meanwhile waits in the bridge's session and is switched once it is back.
    TcpRelay relay(m_mosquitto->port());
    // Port 0 would mean that the relay is not listening, and the board could never connect through
    // it.
    QVERIFY(relay.port() != 0);
    LiveBoard board(relay.port(), m_sim->devicePath(), QStringLiteral("t1"));
    // A counter rather than the accepted protocol, because the test has to tell the second
    // connection from the first.
    int connects = 0;
    QObject::connect(&board.broker, &MqttBroker::connected, &board.bridge, [&connects] { ++connects; });
    board.bridge.start();
    // The watcher goes straight to the broker and not through the relay, so it stays connected and
    // can publish while the bridge is cut off.
    MqttWatcher ha(m_mosquitto->port(), "ha", {"morvane/#"});
    QVERIFY(ha.ready());
    QVERIFY(ha.waitFor("morvane/t1/availability", "online", 5000));
    QTRY_COMPARE_WITH_TIMEOUT(connects, 1, 5000);
    relay.setDown(true);
    QVERIFY(ha.waitFor("morvane/t1/availability", "offline", 10000));  // the will: the line is gone
    // Sent after the will was seen, when the broker already counts the bridge as gone. The command
    // therefore has to wait in the session and cannot slip through on the old connection.
    QVERIFY(ha.publish("morvane/t1/3/set", "ON", false, 2));
    QTest::qWait(500);
    QVERIFY(m_sim->received().isEmpty());
    relay.setDown(false);
    // The limit is much longer than elsewhere because the bridge may be in the middle of a wait
    // between attempts when the relay comes back.
    QTRY_COMPARE_WITH_TIMEOUT(connects, 2, 35000);
    QVERIFY(m_sim->waitForReceived(1, 5000));
    QCOMPARE(SimProcess::commandOf(m_sim->received().first()), QStringLiteral("L31"));
    QVERIFY(ha.waitFor("morvane/t1/3/state", "ON", 5000));
    // Once: nothing comes again after it.
    QTest::qWait(1500);
    QCOMPARE(m_sim->received().size(), 1);
}

// The bridge runs in a process of its own here because it has to die by SIGKILL, which a LiveBoard
// inside the test process could not do alone.
void TestMqttBroker::serviceKilledLeavesTheWill()
{
    MqttWatcher ha(m_mosquitto->port(), "ha", {"morvane/#"});
    QVERIFY(ha.ready());
    QProcess probe;
    probe.setProgram(QStringLiteral(MORVANE_MQTT_PROBE));
    // The probe takes the broker's port, the board's id and the device. The id "k1" gives the
    // topic "morvane/k1/availability".
    probe.setArguments({QString::number(m_mosquitto->port()), QStringLiteral("k1"), m_sim->devicePath()});
    probe.start();
    QVERIFY(probe.waitForStarted(5000));
    QVERIFY(ha.waitFor("morvane/k1/availability", "online", 10000));
    probe.kill();  // SIGKILL: no offline of its own
    QVERIFY(probe.waitForFinished(5000));
    QVERIFY(ha.waitFor("morvane/k1/availability", "offline", 10000));
    // The will must be retained, so that a client subscribing later also learns that the board is
    // offline. This watcher was subscribed beforehand, and a broker passes the flag on to such a
    // client only if its subscription asks for that.
    QVERIFY(ha.on("morvane/k1/availability").last().retained);
}

// When Home Assistant announces its own start, the bridge must send configs, states and
// availability again, each exactly once.
void TestMqttBroker::birthSendsEverythingAgain()
{
    LiveBoard board(m_mosquitto->port(), m_sim->devicePath(), QStringLiteral("t1"));
    // Bit 1 stands for output 2: the mask 0b0010 makes "morvane/t1/2/state" ON before any command
    // has been sent.
    board.states.record(1, 0b0010);
    board.bridge.start();
    // The filter is "homeassistant/switch/#" and not "homeassistant/#", so the watcher does not
    // receive its own message on "homeassistant/status".
    MqttWatcher ha(m_mosquitto->port(), "ha", {"homeassistant/switch/#", "morvane/#"});
    QVERIFY(ha.ready());
    // Everything of the connect first, so that none of it is counted after the birth.
    QVERIFY(ha.waitFor("morvane/t1/2/state", "ON", 5000));
    QVERIFY(ha.waitFor("morvane/t1/availability", "online", 5000));
    for (int n = 1; n <= 4; ++n) {
        QTRY_VERIFY_WITH_TIMEOUT(!ha.on("homeassistant/switch/morvane_t1/output_" + QByteArray::number(n) + "/config").isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!ha.on("morvane/t1/" + QByteArray::number(n) + "/state").isEmpty(), 5000);
    }
    // From here on the sizes count only what the birth message triggers.
    ha.messages.clear();
    QVERIFY(ha.publish("homeassistant/status", "online", false));
    // Output 4's state serves as the mark that the round of states is complete: the loop below
    // compares the states without waiting, while it still polls for the configs.
    QTRY_VERIFY_WITH_TIMEOUT(ha.on("morvane/t1/4/state").size() == 1, 5000);
    for (int n = 1; n <= 4; ++n) {
        QTRY_COMPARE_WITH_TIMEOUT(ha.on("homeassistant/switch/morvane_t1/output_" + QByteArray::number(n) + "/config").size(), 1, 5000);
        QCOMPARE(ha.on("morvane/t1/" + QByteArray::number(n) + "/state").size(), 1);
    }
    QCOMPARE(ha.on("morvane/t1/availability").size(), 1);
}

// Two rounds of restarts: first the bridge's process stops and starts under a running broker, then
// the broker is killed under a running bridge. Retained commands are waiting each time, and none
// may reach the line.
void TestMqttBroker::restartsObeyNoRetainedCommand()
{
    // 100 of each; MORVANE_MQTT_RESTARTS sets another count.
    const int restarts = qEnvironmentVariableIsSet("MORVANE_MQTT_RESTARTS")
                                 ? qEnvironmentVariableIntValue("MORVANE_MQTT_RESTARTS")
                                 : 100;
    const QByteArray fast = "50";  // ms before connecting again, so a restart costs little
    // This watcher lives through all the broker restarts and reconnects by itself, which the
    // second loop waits for before planting.
    MqttWatcher ha(m_mosquitto->port(), "ha", {"morvane/#"}, MosquittoBroker::Mqtt5, 50);
    QVERIFY(ha.ready());
    const auto plant = [&] {
        for (const QByteArray &topic : setTopics("r1"))
            QVERIFY(ha.publish(topic, topic.endsWith("r1/set") ? QByteArray(R"({"1":"ON","3":"ON"})") : "ON", true));
    };
    QProcess probe;
    const auto ended = qScopeGuard([&probe] {
        probe.kill();
        probe.waitForFinished(5000);
    });
    QByteArray probeLog;
    QObject::connect(&probe, &QProcess::readyReadStandardError, &probe, [&] { probeLog += probe.readAllStandardError(); });
    // The log grows over the whole test and is never cleared, so each round compares with the
    // count taken before it.
    const auto ignored = [&] { return int(probeLog.count("ignorato")); };
    const auto startProbe = [&] {
        probe.setProgram(QStringLiteral(MORVANE_MQTT_PROBE));
        probe.setArguments({QString::number(m_mosquitto->port()), QStringLiteral("r1"), m_sim->devicePath(),
                            QString::number(MosquittoBroker::Mqtt5), QString::fromLatin1(fast)});
        probe.start();
        QVERIFY(probe.waitForStarted(5000));
    };
    // Closing the probe's standard input is the signal to end. If it has not ended after 5 s it is
    // killed and the test fails, since a clean stop is part of what is checked.
    const auto stopProbe = [&] {
        probe.closeWriteChannel();
        if (!probe.waitForFinished(5000)) {
            probe.kill();
            probe.waitForFinished(5000);
            QFAIL("the bridge did not end when told to");
        }
    };

    for (int i = 0; i < restarts; ++i) {
        // Planted anew in each round, because the bridge takes retained commands off the broker
        // once it has ignored them.
        plant();
        const int before = ignored();
        startProbe();
        // Five more log lines, one per set topic, show that the bridge has seen all the planted
        // commands. Stopping it earlier would prove nothing about the line.
        QTRY_VERIFY_WITH_TIMEOUT(ignored() >= before + 5, 10000);
        stopProbe();
        QVERIFY2(m_sim->received().isEmpty(), qPrintable(m_sim->received().join(QLatin1Char('\n'))));
    }
    // A single probe for the whole second loop: it has to find its way back after each kill of the
    // broker.
    startProbe();
    for (int i = 0; i < restarts; ++i) {
        const int before = ignored();
        m_mosquitto->kill();
        // The loss must be noticed first. Otherwise the wait below could succeed on the old
        // connection and the commands would be published into a dead socket.
        QTRY_VERIFY_WITH_TIMEOUT(!ha.connected(), 10000);
        QVERIFY2(m_mosquitto->start(), qPrintable(m_mosquitto->why()));
        QTRY_VERIFY_WITH_TIMEOUT(ha.connected(), 10000);
        plant();
        QTRY_VERIFY_WITH_TIMEOUT(ignored() >= before + 5, 10000);
        QVERIFY2(m_sim->received().isEmpty(), qPrintable(m_sim->received().join(QLatin1Char('\n'))));
    }
    // Still obeying what is meant.
    QTRY_VERIFY_WITH_TIMEOUT(ha.connected(), 10000);
    QVERIFY(ha.waitFor("morvane/r1/availability", "online", 10000));
    QVERIFY(ha.publish("morvane/r1/2/set", "ON", false, 2));
    QVERIFY(m_sim->waitForReceived(1, 5000));
    // The simulator's list spans all the restarts, so a size of 1 means this plain command is the
    // only one that ever reached the line.
    QCOMPARE(m_sim->received().size(), 1);
    QCOMPARE(SimProcess::commandOf(m_sim->received().first()), QStringLiteral("L21"));
    stopProbe();
}

// Runs on a QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestMqttBroker)
#include "test_mqttbroker.moc"
