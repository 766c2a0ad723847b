/*
 * Runs one libmosquitto client on a network thread: run makes it, connects, works its loop until
 * the line is lost or a stop is asked, and otherwise waits and tries again. The library's
 * callbacks come from inside that loop and pass what they hear to the object's thread as queued
 * signals, while atomics carry the state between the two threads. subscribe and publish come from
 * outside and give false when the client is busy, missing or offline. The client is made,
 * connected and destroyed under m_client, but its loop runs without that lock.
 */
#include "service/mqttmosquitto.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <chrono>

namespace Service {

namespace {

// mosquitto_lib_init must come before any other call of the library and is not thread-safe itself,
// so call_once runs it a single time however many brokers are made.
void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// libmosquitto's codes in the service's words; its own texts are English.
QString failureText(int rc)
{
    switch (rc) {
    case MOSQ_ERR_EAI:
        return QCoreApplication::translate("Service", "nome del broker sconosciuto");
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        return QCoreApplication::translate("Service", "TLS non riuscito (certificato non valido o non fidato?)");
    case MOSQ_ERR_CONN_LOST:
        return QCoreApplication::translate("Service", "connessione caduta");
    case MOSQ_ERR_NO_CONN:
        return QCoreApplication::translate("Service", "non connesso");
    case MOSQ_ERR_PROTOCOL:
        return QCoreApplication::translate("Service", "errore di protocollo");
    case MOSQ_ERR_KEEPALIVE:
        return QCoreApplication::translate("Service", "il broker non risponde");
    case MOSQ_ERR_ERRNO:
        return QCoreApplication::translate("Service", "broker non raggiungibile o connessione rifiutata");
    default:
        return QCoreApplication::translate("Service", "errore %1").arg(rc);
    }
}

// A refusal in the CONNACK, under either protocol.
QString refusalText(int rc)
{
    // The small numbers are return codes of MQTT 3.1.1, while the refusals of MQTT 5 start at 128,
    // so both fit in one switch without a clash.
    switch (rc) {
    case 1:
    case MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION:
        return QCoreApplication::translate("Service", "versione del protocollo non accettata");
    case 2:
    case MQTT_RC_CLIENTID_NOT_VALID:
        return QCoreApplication::translate("Service", "id del client non accettato");
    case 4:
    case 5:
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
    case MQTT_RC_NOT_AUTHORIZED:
        return QCoreApplication::translate("Service", "nome utente o password non accettati");
    default:
        return QCoreApplication::translate("Service", "connessione rifiutata dal broker (codice %1)").arg(rc);
    }
}

} // namespace

MosquittoBroker::MosquittoBroker(Settings settings, QObject *parent)
    : MqttBroker(parent), m_settings(std::move(settings))
{
    initLibrary();
    // A fall to 3.1.1 changes m_protocol and not the settings, and it lasts for the object's life,
    // through a stop and a new start.
    m_protocol = m_settings.protocol;
    m_delayMs = m_settings.firstDelayMs;
}

MosquittoBroker::~MosquittoBroker()
{
    // The thread uses this object's members, and a std::thread destroyed while joinable ends the
    // program, so it is joined first.
    stop();
}

void MosquittoBroker::start()
{
    if (m_thread.joinable())
        return;
    // Cleared before the thread exists; set, it would make run leave its loop at once.
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void MosquittoBroker::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    {
        // With the lock taken, the notice cannot fall between the waiter's look at m_stopping and
        // its sleep, where it would be missed and the whole delay waited out.
        const std::lock_guard<std::mutex> lock(m_waitLock);
        m_wake.notify_all();
    }
    m_thread.join();
    m_online = false;
}

bool MosquittoBroker::subscribe(const QByteArray &filter, int qos, bool retainAsPublished)
{
    // m_mosq is looked at only with the lock held, since run replaces and destroys it under the
    // same lock. After a false nothing is kept here for later, so the caller has to ask again.
    const std::unique_lock<std::mutex> lock(m_client, std::try_to_lock);
    if (!lock || !m_mosq || !m_online)
        return false;
    int options = 0;
    // The option is new in MQTT 5. Under 3.1.1 the wish is dropped, and live messages arrive with
    // their retain flag cleared.
    if (m_protocol == Mqtt5 && retainAsPublished)
        options |= MQTT_SUB_OPT_RETAIN_AS_PUBLISHED;
    return mosquitto_subscribe_v5(m_mosq, nullptr, filter.constData(), qos, options, nullptr) == MOSQ_ERR_SUCCESS;
}

bool MosquittoBroker::publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retain)
{
    const std::unique_lock<std::mutex> lock(m_client, std::try_to_lock);
    if (!lock || !m_mosq || !m_online)
        return false;
    // Success means that the library took the message, not that the broker has it.
    return mosquitto_publish_v5(m_mosq, nullptr, topic.constData(), int(payload.size()), payload.constData(), qos,
                                retain, nullptr) == MOSQ_ERR_SUCCESS;
}

// Builds a new client from the settings, in place of the old one if there is any. The lock keeps
// subscribe and publish off the old client while it is destroyed. When mosquitto_new fails, m_mosq
// is left null.
bool MosquittoBroker::make()
{
    const std::lock_guard<std::mutex> lock(m_client);
    if (m_mosq)
        mosquitto_destroy(m_mosq);
    const bool five = m_protocol == Mqtt5;
    // Under 3.1.1 a kept session never ends, and what it queued would switch long after:
    // there the session starts clean, and commands sent while away are lost.
    m_mosq = mosquitto_new(m_settings.clientId.constData(), !five, this);
    if (!m_mosq)
        return false;
    // Tells the library that other threads call it while this one runs mosquitto_loop.
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, five ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
    mosquitto_connect_v5_callback_set(m_mosq, &MosquittoBroker::onConnect);
    mosquitto_disconnect_v5_callback_set(m_mosq, &MosquittoBroker::onDisconnect);
    mosquitto_message_v5_callback_set(m_mosq, &MosquittoBroker::onMessage);
    // The will travels in the CONNECT, so it must be set before connecting. It is retained, so
    // whoever subscribes later also learns that the board is away.
    mosquitto_will_set(m_mosq, m_settings.willTopic.constData(), int(m_settings.willPayload.size()),
                       m_settings.willPayload.constData(), 1, true);
    if (!m_settings.user.isEmpty()) {
        // An empty password is sent as none at all. The library copies both strings, so the
        // temporaries may end with the statement.
        mosquitto_username_pw_set(m_mosq, m_settings.user.toUtf8().constData(),
                                  m_settings.password.isEmpty() ? nullptr : m_settings.password.constData());
    }
    if (m_settings.tls) {
        if (m_settings.caFile.isEmpty()) {
            mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            mosquitto_tls_set(m_mosq, QFile::encodeName(m_settings.caFile).constData(), nullptr, nullptr, nullptr,
                              nullptr);
        }
    }
    return true;
}

void MosquittoBroker::waitBeforeTry()
{
    std::unique_lock<std::mutex> lock(m_waitLock);
    m_wake.wait_for(lock, std::chrono::milliseconds(m_delayMs), [this] { return m_stopping.load(); });
    // Doubled after the wait, so a first delay of 1000 gives 1000, 2000, 4000, 8000, 16000 and
    // then 30000, the cap on 32000.
    m_delayMs = std::min(m_delayMs * 2, longestDelayMs);
}

void MosquittoBroker::run()
{
    bool made = false;
    QString lastFailure;
    const auto tell = [this, &lastFailure](const QString &why) {
        // The same failure again and again is told once.
        if (why == lastFailure)
            return;
        lastFailure = why;
        QMetaObject::invokeMethod(this, [this, why] { emit disconnected(why); }, Qt::QueuedConnection);
    };
    while (!m_stopping) {
        // The version is set in make, so a refused MQTT 5 needs another client; other losses
        // connect again with the same one.
        if (!made || m_refusedProtocol.exchange(false)) {
            if (!make()) {
                tell(QCoreApplication::translate("Service", "memoria esaurita"));
                waitBeforeTry();
                continue;
            }
            made = true;
        }
        int rc = MOSQ_ERR_SUCCESS;
        {
            const std::lock_guard<std::mutex> lock(m_client);
            mosquitto_property *properties = nullptr;
            // Under MQTT 5 a session without this interval ends with its connection, so it goes
            // with each CONNECT.
            if (m_protocol == Mqtt5)
                mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL, sessionExpirySeconds);
            rc = mosquitto_connect_bind_v5(m_mosq, m_settings.host.toUtf8().constData(), m_settings.port,
                                           keepAliveSeconds, nullptr, properties);
            mosquitto_property_free_all(&properties);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            tell(failureText(rc));
            waitBeforeTry();
            continue;
        }
        // A successful connect call has only sent the CONNECT. The broker's answer is read in the
        // loop below, where onConnect sets this flag.
        m_accepted = false;
        // Until the line is lost or the service stops; a clean end sends the DISCONNECT
        // after whatever was published before it (the "offline").
        bool ending = false;
        const auto endBy = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (true) {
            if (m_stopping && !ending) {
                ending = true;
                mosquitto_disconnect_v5(m_mosq, MQTT_RC_NORMAL_DISCONNECTION, nullptr);
            }
            // Network traffic, keepalive and the callbacks all happen in this call. Its wait of at
            // most 100 ms lets an idle line notice a stop soon, and m_client stays free for
            // publish and subscribe.
            rc = mosquitto_loop(m_mosq, 100, 1);
            if (rc != MOSQ_ERR_SUCCESS || (ending && std::chrono::steady_clock::now() > endBy))
                break;
        }
        m_online = false;
        // Only an accepted connection brings the delay back to its start; a broker that answers
        // but refuses the login is asked ever more slowly.
        if (m_accepted)
            m_delayMs = m_settings.firstDelayMs;
        if (m_stopping)
            break;
        // A loss after a connect is always told, even for the reason of the last one.
        if (m_accepted)
            lastFailure.clear();
        tell(failureText(rc));
        waitBeforeTry();
    }
    // Nulled under the lock, so a late publish finds no client and returns false.
    const std::lock_guard<std::mutex> lock(m_client);
    if (m_mosq) {
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
}

void MosquittoBroker::onConnect(mosquitto *, void *self, int rc, int, const mosquitto_property *)
{
    auto *broker = static_cast<MosquittoBroker *>(self);
    if (rc != 0) {
        // A broker of MQTT 3.1.1 only refuses the version; it is asked again in its own.
        if (broker->m_protocol == Mqtt5 && (rc == 1 || rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION)) {
            // Takes effect on the next pass of run, which sees m_refusedProtocol and makes a
            // client for 3.1.1; this connection is given up.
            broker->m_protocol = Mqtt311;
            broker->m_refusedProtocol = true;
        }
        const QString why = refusalText(rc);
        QMetaObject::invokeMethod(broker, [broker, why] { emit broker->disconnected(why); }, Qt::QueuedConnection);
        return;
    }
    broker->m_accepted = true;
    broker->m_online = true;
    // Copied now, so the queued signal names the version of this connection.
    const int protocol = broker->m_protocol;
    QMetaObject::invokeMethod(broker, [broker, protocol] { emit broker->connected(protocol); }, Qt::QueuedConnection);
}

void MosquittoBroker::onDisconnect(mosquitto *, void *self, int, const mosquitto_property *)
{
    // Turns publish and subscribe away at once; the reason is told by run when its loop has ended.
    static_cast<MosquittoBroker *>(self)->m_online = false;
}

void MosquittoBroker::onMessage(mosquitto *, void *self, const mosquitto_message *message, const mosquitto_property *)
{
    auto *broker = static_cast<MosquittoBroker *>(self);
    MqttMessage m;
    // The library frees the message after the callback, so topic and payload are copied. The
    // payload goes by its length, as it may hold zero bytes.
    m.topic = QByteArray(message->topic);
    m.payload = QByteArray(static_cast<const char *>(message->payload), message->payloadlen);
    m.retained = message->retain;
    QMetaObject::invokeMethod(broker, [broker, m] { emit broker->received(m); }, Qt::QueuedConnection);
}

} // namespace Service
