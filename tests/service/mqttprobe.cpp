// The MQTT bridge of one board in a process of its own, for the tests that kill or
// restart it: morvane-mqtt-probe BROKER-PORT ID DEVICE [PROTOCOL [FIRST-DELAY-MS]]. It runs until its
// standard input closes, then says "offline" and ends; SIGKILL leaves that to the will.

#include "mqttfakes.h"
#include "mqttrig.h"

#include "service/mqttbridge.h"
#include "service/mqttmosquitto.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString id = args.at(2);
    FakeStates states;
    FakeStore store;
    LineSwitcher switcher(args.at(3), states);
    Service::MosquittoBroker::Settings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = quint16(args.at(1).toUInt());
    s.clientId = "morvaned-" + id.toUtf8();
    s.willTopic = "morvane/" + id.toUtf8() + "/availability";
    s.willPayload = Service::MqttBridge::offlinePayload();
    if (args.size() > 4)
        s.protocol = args.at(4).toInt();
    if (args.size() > 5)
        s.firstDelayMs = args.at(5).toInt();
    Service::MosquittoBroker broker(s);
    Service::MqttBridge bridge({1, id, QStringLiteral("homeassistant"), {}}, broker, states, switcher, store,
                               [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    QObject::connect(&broker, &MqttBroker::connected, &app, [] {
        std::fprintf(stdout, "connected\n");
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            input.setEnabled(false);
            bridge.stop();
            app.quit();
        }
    });
    bridge.start();
    return app.exec();
}
