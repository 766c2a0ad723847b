/*
 * Turns the ports Qt reports into survey records and names the folder searched for further
 * devices.
 */
#include "device/surveyplatform.h"

#include <QSerialPortInfo>

namespace PortSurvey::Platform {

QList<FoundDevice> systemDevices()
{
    QList<FoundDevice> system;
    for (const QSerialPortInfo &p : QSerialPortInfo::availablePorts()) {
        FoundDevice d;
        // The full path, such as /dev/ttyUSB0: the merge compares it with link targets.
        d.path = p.systemLocation();
        d.description = p.description();
        d.manufacturer = p.manufacturer();
        d.serialNumber = p.serialNumber();
        system << d;
    }
    return system;
}

QString deviceFolder()
{
    return QStringLiteral("/dev");
}

} // namespace PortSurvey::Platform
