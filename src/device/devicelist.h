#pragma once

// The serial devices this machine has. The merge is one for every platform
// (devicelist.cpp); the system's own list and the device folder are the platform's
// (devicelist_posix.cpp, devicelist_win.cpp).

#include <QList>
#include <QString>

namespace PortSurvey {

// One serial device found on the system.
struct FoundDevice
{
    QString path;            // the name to bind a port to
    QString target;          // what a /dev/serial/by-id link points to, else empty
    QString stableName;      // the /dev/serial/by-id name that leads to this device, if any
    QString description;
    QString manufacturer;
    QString serialNumber;
};

// The serial devices found: QSerialPortInfo's list, devRoot/rfcomm*, and
// devRoot/serial/by-id/*, each once, by-id names first.
QList<FoundDevice> listDevices();
// The same, from the system's list (path, description, maker, serial number filled) and
// a device folder (none when empty); for tests.
QList<FoundDevice> listDevices(const QList<FoundDevice> &system, const QString &devRoot);

} // namespace PortSurvey
