#include "service/mqttlink.h"

#include "service/mqttmosquitto.h"

namespace Service {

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
