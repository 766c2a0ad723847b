#pragma once

// What each platform's files of the port survey give the shared ones; CMake builds the
// _posix.cpp or the _win.cpp of each.

#include "device/devicelist.h"
#include "device/portbinding.h"
#include "device/portstates.h"

#include <QList>
#include <QString>

#include <functional>

namespace PortSurvey::Platform {

// devicelist_*.cpp: the system's list of serial devices, each named as a port is bound
// to it, and the folder where rfcomm nodes and by-id links stand (none when empty).
QList<FoundDevice> systemDevices();
QString deviceFolder();

// portbinding_*.cpp: the platform's form of a device, for text already trimmed and
// checked for length and control characters.
Binding bindDevice(const QString &text, const std::function<DeviceState(const QString &)> &probeDevice);

// portprobe_*.cpp: the errno that a permission refusal of QSerialPort's open stands for,
// from errno read at once after the call.
int permissionRefusal(int captured);

} // namespace PortSurvey::Platform
