#include "device/defaultport.h"

// Windows names its ports COMn and keeps its console apart from them.
namespace DefaultPort {

PortTarget target(qint16 number)
{
    return {QStringLiteral("COM%1").arg(number), QString(), QString()};
}

PortTarget target(qint16 number, const QString &)
{
    return target(number);
}

bool isConsole(const QString &)
{
    return false;
}

bool isConsole(const QString &, const QString &)
{
    return false;
}

} // namespace DefaultPort
