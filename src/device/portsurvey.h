#pragma once

// Which serial devices this machine has, what state a device path is in, and why an open
// failed, in plain Italian. Shared by the panel (status tooltip, boxes, the "Porte seriali"
// window) and by morvane-ctl ("morvane-ctl ports", its messages): one implementation, so
// both programs say the same thing about the same device. Qt Core and Qt Serial Port; each
// job in a file of its own, the platform's parts in _posix.cpp and _win.cpp files chosen
// in CMake (surveyplatform.h says what they give).

#include "device/devicelist.h"   // listDevices
#include "device/portbinding.h"  // bindable, comPortName
#include "device/portprobe.h"    // probe, diagnoseOpenFailure
#include "device/portreasons.h"  // openFailure, errnoFor, categoryText
#include "device/portstates.h"   // stateText, fillHolder, busyFailure
