#include "service/mqttlink.h"

#include "service/mqttmosquitto.h"

#include <mosquitto.h>

namespace Service {

bool builtInBrokerTls()
{
    // Asked of the library itself: the Windows build's libmosquitto has no TLS, and a
    // client without it would connect in plain text to what was meant to be private.
    static const bool tls = [] {
        mosquitto_lib_init();
        mosquitto *probe = mosquitto_new(nullptr, true, nullptr);
        const bool has = probe && mosquitto_int_option(probe, MOSQ_OPT_TLS_USE_OS_CERTS, 0) == MOSQ_ERR_SUCCESS;
        if (probe)
            mosquitto_destroy(probe);
        return has;
    }();
    return tls;
}

MqttLink::MakeBroker builtInBroker()
{
    return [](const MqttLink::BrokerSettings &settings) -> std::unique_ptr<MqttBroker> {
        MosquittoBroker::Settings s;
        s.host = settings.plan.host;
        s.port = settings.plan.port;
        s.tls = settings.plan.tls;
        s.caFile = settings.plan.caFile;
        s.user = settings.plan.user;
        s.password = settings.plan.password;
        s.clientId = settings.clientId;
        s.willTopic = settings.willTopic;
        s.willPayload = settings.willPayload;
        return std::make_unique<MosquittoBroker>(s);
    };
}

} // namespace Service
