#pragma once

#include "device/portmap.h"
#include "device/portsurvey.h"

#include <QList>
#include <QString>

class SettingsStore;

// Where the windows get the system's serial devices, the state of a path and what a port
// number opens from, so that their tests can stand in a machine of their own.
class DeviceLister
{
public:
    virtual ~DeviceLister() = default;
    virtual QList<PortSurvey::FoundDevice> devices() const = 0;
    virtual PortSurvey::DeviceState state(const QString &device) const = 0;
    // What Com<number> opens: the port map's entry, else this machine's default.
    virtual PortTarget target(const SettingsStore &store, qint16 number) const = 0;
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
    PortTarget target(const SettingsStore &store, qint16 number) const override
    {
        return portTarget(store, number);
    }
};
