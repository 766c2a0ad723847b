#pragma once

#include "device/portsurvey.h"

#include <QList>
#include <QString>

// Where the windows get the system's serial devices and the state of a path from, so
// that their tests can stand in a list of their own.
class DeviceLister
{
public:
    virtual ~DeviceLister() = default;
    virtual QList<PortSurvey::FoundDevice> devices() const = 0;
    virtual PortSurvey::DeviceState state(const QString &device) const = 0;
};

// The real one: the port survey on this machine.
class SystemDeviceLister final : public DeviceLister
{
public:
    QList<PortSurvey::FoundDevice> devices() const override { return PortSurvey::listDevices(); }
    PortSurvey::DeviceState state(const QString &device) const override
    {
        return PortSurvey::probe(device);
    }
};
