#include "device/surveyplatform.h"

#include <QCoreApplication>

namespace PortSurvey::Platform {

// COMn in either of its names, as "COMn"; whether the port is there now is the port
// window's to say, so nothing is probed.
Binding bindDevice(const QString &text, const std::function<DeviceState(const QString &)> &)
{
    Binding b;
    b.device = comPortName(text);
    if (b.device.isEmpty())
        b.error = Error::make(Error::BadDevice,
                              QCoreApplication::translate("Device", "Il dispositivo deve essere una porta COM, come COM3: \"%1\"")
                                  .arg(Error::excerpt(text)));
    return b;
}

} // namespace PortSurvey::Platform

namespace PortSurvey {

bool isPseudoTerminal(const QString &)
{
    return false;
}

} // namespace PortSurvey
