#pragma once

#include "service/mqttbroker.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct mosquitto;
struct mqtt5__property;
struct mosquitto_message;

namespace Service {

// The broker through libmosquitto. Its network work (the name lookup, the connect, TLS,
// reading and writing) runs on a thread of its own, so the event loop, where the board is
// switched, never waits on the network; what it hears is handed to the object's thread by
// queued calls. Publishing from the object's thread is safe with libmosquitto's threaded
// mode.
class MosquittoBroker final : public MqttBroker
{
    Q_OBJECT
public:
    struct Settings
    {
        QString host;
        quint16 port = 1883;
        bool tls = false;
        QString caFile;  // empty with tls: the system's certificates
        QString user;
        QByteArray password;
        QByteArray clientId;
        QByteArray willTopic;
        QByteArray willPayload;
        // The first protocol tried; a broker that refuses MQTT 5 is asked again with 3.1.1.
        int protocol = Mqtt5;
        // The first wait before connecting again, doubled after each failure up to
        // longestDelayMs; the tests that restart the broker many times shorten it.
        int firstDelayMs = 1000;
    };

    // Under MQTT 5 the broker keeps the session this long after a loss, commands
    // included, so none is lost across a reconnect; longer, a command would be a stale one.
    static constexpr int sessionExpirySeconds = 60;
    static constexpr int keepAliveSeconds = 30;
    static constexpr int longestDelayMs = 30000;

    explicit MosquittoBroker(Settings settings, QObject *parent = nullptr);
    ~MosquittoBroker() override;

    void start() override;
    void stop() override;
    bool subscribe(const QByteArray &filter, int qos, bool retainAsPublished) override;
    bool publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retain) override;

private:
    static void onConnect(mosquitto *, void *self, int rc, int flags, const ::mqtt5__property *);
    static void onDisconnect(mosquitto *, void *self, int rc, const ::mqtt5__property *);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message, const ::mqtt5__property *);

    void run();
    bool make();
    void waitBeforeTry();

    Settings m_settings;
    std::thread m_thread;
    // Held by the network thread while it makes or connects its client; the object's
    // thread only tries it, so it never waits for the network.
    std::mutex m_client;
    mosquitto *m_mosq = nullptr;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_online{false};
    std::atomic<int> m_protocol{Mqtt5};
    std::atomic<bool> m_refusedProtocol{false};
    std::atomic<bool> m_accepted{false};
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    int m_delayMs = 1000;
};

} // namespace Service
