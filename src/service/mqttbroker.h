#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// One message as the broker delivered it.
struct MqttMessage
{
    QByteArray topic;
    QByteArray payload;
    // The retain flag as it came: under MQTT 5 with "retain as published" it says whether
    // the sender asked the broker to keep the message; under 3.1.1 only messages sent at
    // subscription carry it.
    bool retained = false;
};

// The connection to the MQTT broker, as the bridge sees it: everything is told on the
// thread of the Qt event loop, and nothing here waits for the network.
class MqttBroker : public QObject
{
    Q_OBJECT
public:
    enum Protocol { Mqtt311 = 4, Mqtt5 = 5 };

    using QObject::QObject;
    ~MqttBroker() override = default;

    // Connects, and from then on connects again by itself after every loss, waiting
    // 1 s, then twice as long each time up to 30 s.
    virtual void start() = 0;
    // Ends the connection cleanly, so the broker sends no last will; the caller publishes
    // what must stay (the availability) before.
    virtual void stop() = 0;
    // False while not connected; everything is subscribed again after each connect.
    virtual bool subscribe(const QByteArray &filter, int qos, bool retainAsPublished) = 0;
    virtual bool publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retain) = 0;

signals:
    // protocol: the one the broker accepted (Protocol).
    void connected(int protocol);
    void disconnected(const QString &reason);
    void received(const MqttMessage &message);
};
