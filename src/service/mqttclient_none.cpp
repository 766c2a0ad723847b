#include "service/mqttlink.h"

namespace Service {

// No MQTT client was built (libmosquitto is not there for this platform).
MqttLink::MakeBroker builtInBroker()
{
    return {};
}

bool builtInBrokerTls()
{
    return false;
}

} // namespace Service
