#include "device/surveyplatform.h"

#include <QSerialPortInfo>

namespace PortSurvey::Platform {

QList<FoundDevice> systemDevices()
{
    QList<FoundDevice> system;
    for (const QSerialPortInfo &p : QSerialPortInfo::availablePorts()) {
        FoundDevice d;
        d.path = p.portName();  // COM3, as a port is bound to it, not \\.\COM3
        d.description = p.description();
        d.manufacturer = p.manufacturer();
        d.serialNumber = p.serialNumber();
        system << d;
    }
    return system;
}

// Ports are no files: no rfcomm nodes or by-id links to look for.
QString deviceFolder()
{
    return QString();
}

} // namespace PortSurvey::Platform
