#pragma once

#include "base/error.h"
#include "device/portsurvey.h"

#include <QList>
#include <QString>

class DeviceLister;
class MessageBoxes;
class SettingsStore;

// What the "Porte seriali" window shows and does, without the widgets: the sixteen ports
// with the device each opens and its state, the devices found on the system, and binding
// a port to a device or taking the binding away.
namespace Ports {

constexpr int portCount = 16;

struct PortRow
{
    qint16 number = 0;
    QString name;          // "Com3"
    QString device;        // what the port opens now (the port map, else the default); empty for nothing
    QString reason;        // why the port opens nothing, when device is empty
    bool bound = false;    // the device comes from the port map
    PortSurvey::State state = PortSurvey::State::Missing;
    QString stateText;     // the device's state, or the reason in a few words
};

struct DeviceRow
{
    QString path;
    QString target;        // what a stable name leads to
    QString stableName;    // the stable name that leads here
    QString description;
    QString manufacturer;
    QString serialNumber;
    PortSurvey::State state = PortSurvey::State::Missing;
    QString stateText;
};

// Com1 to Com16, in order.
QList<PortRow> portRows(const SettingsStore &store, const DeviceLister &lister);
// The devices found, stable names first.
QList<DeviceRow> deviceRows(const DeviceLister &lister);

// A device name as a cell shows it: bounded, since the port map may hold anything.
QString shown(const QString &device);

// "COM3", the key of the section "Ports".
QString key(qint16 number);

// "Assegna": binds Com<number> to the typed device, or says in a box titled "Morvane" why
// not (a device that cannot be bound, a save that failed). True when saved.
bool assign(qint16 number, const QString &typed, SettingsStore &store, const DeviceLister &lister,
            MessageBoxes &boxes);
// "Rimuovi": takes the binding away, back to the default; a failed removal says so.
bool unassign(qint16 number, SettingsStore &store, MessageBoxes &boxes);

// The "Dispositivo" field's example of a device name when it is empty, and whether its
// completion tells names apart by case: the platform's own (portschoice_posix.cpp,
// portschoice_win.cpp), since device paths differ by case outside Windows and COM ports
// do not.
QString devicePlaceholder();
Qt::CaseSensitivity deviceNameCase();

} // namespace Ports
