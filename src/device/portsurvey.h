#pragma once

// Which serial devices this machine has, what state a device path is in, and why an open
// failed, in plain Italian. Shared by the panel (status tooltip, boxes, the "Porte seriali"
// window) and by morvane-ctl ("morvane-ctl ports", its messages): one implementation, so
// both programs say the same thing about the same device. Qt Core, Qt Serial Port and
// POSIX only; the POSIX parts are #ifdef'd so that the Windows build still compiles.

#include "base/error.h"
#include "device/linelock.h"

#include <QList>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>

namespace PortSurvey {

// What a device path is like right now, found without opening it (opening a serial port
// raises DTR, which resets some boards).
enum class State {
    Present,        // there, and this user may open it
    Missing,        // no such file (or a link that leads nowhere)
    NotAccessible,  // there, but this user may not read and write it
    Busy,           // a lock file names a live process
};

// The facts a reason is made from; every field can be set by hand, so the texts can be
// checked without a real device.
struct Facts
{
    QString device;          // the path as configured, quoted (cut short) in texts
    int error = 0;           // errno of the failure, 0 when unknown
    // The device's group and this user's relation to it; group empty when unknown.
    QString group;
    qint64 groupId = -1;
    QString user;
    bool userListed = false;       // the group database lists the user (or it is the primary group)
    bool processHasGroup = false;  // this process runs with that group
    // Who holds the device, by the lock rule (linelock.h); holderPid 0 when no process
    // is known.
    qint64 holderPid = 0;
    QString holderName;
    QString holderHost;  // the other computer a lock names, if any
    QString lockNote;    // what keeps the device when no process does (a lock file that is none)
};

struct DeviceState
{
    State state = State::Missing;
    QString target;          // what the path leads to when it is a symbolic link, else empty
    bool characterDevice = false;
    Facts facts;             // error is ENOENT, EACCES or EBUSY to match the state, else 0
};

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

// The state of a path, read from the file system, the group database and the lock files.
// On Windows, the state of a port (COMn) from the system's list of ports: present or
// missing. Windows tells that another program holds a port only to an open, which the
// survey never makes, so Busy comes from the open's refusal there (diagnoseOpenFailure).
DeviceState probe(const QString &device);

// Short words for a state, as the port window, the settings window's tooltips and
// "morvane-ctl ports" show them: "presente", "non trovato", "presente, non accessibile:
// gruppo dialout", "occupato da minicom, processo 1234".
QString stateText(const DeviceState &state);

// Why an open failed, from the facts alone: the error code (DeviceMissing,
// PermissionDenied, DeviceBusy or OpenFailed) and a sentence with no text from the
// system's own error strings. port is the Com number the device was opened for, 0 when
// the device was named directly.
Error openFailure(qint16 port, const Facts &facts);

// As above, with the facts gathered now for this device. errnoHint is the best guess at
// the system's error (0 when unknown); what the file system says takes precedence.
Error diagnoseOpenFailure(qint16 port, const QString &device, int errnoHint);

// The best guess at the system's error after QSerialPort::open failed: errno as read at
// once after the call (0 when not read), kept when it fits QSerialPort's own category.
int errnoFor(QSerialPort::SerialPortError category, int captured);

// Italian words for what QSerialPort reports, in place of its own English text.
QString categoryText(QSerialPort::SerialPortError category);

// A device a port may be bound to, as typed by the user: trimmed and cleaned, or the
// reason it is refused. On POSIX an absolute path to a character device (a symbolic link
// to one is fine; one this user may not open yet is accepted, the port window says so);
// on Windows COMn. Names with control characters or longer than maxDeviceLength are
// refused. The error code is BadDevice, or DeviceMissing for a path that is not there.
constexpr qsizetype maxDeviceLength = 1024;
struct Binding
{
    QString device;
    Error error;
};
// COMn from what names a Windows port: "COM3", "com3" or the device name "\\.\COM12",
// as "COM3", "COM12"; empty for anything else (no blank is trimmed). Pure text, the same
// on every platform.
QString comPortName(const QString &text);

// probeDevice says what the cleaned path is (probe() unless a test stands in its own).
Binding bindable(const QString &typed,
                 const std::function<DeviceState(const QString &)> &probeDevice = probe);

// The facts of a holder, for the texts.
void fillHolder(Facts &facts, const LineLock::Holder &holder);

// Why an open was refused for a holder the lock rule found.
Error busyFailure(qint16 port, const QString &device, const LineLock::Holder &holder);

// The serial devices found: QSerialPortInfo's list, devRoot/rfcomm*, and
// devRoot/serial/by-id/*, each once, by-id names first.
QList<FoundDevice> listDevices();
// The same, from the system's list (path, description, maker, serial number filled) and
// a device folder; for tests.
QList<FoundDevice> listDevices(const QList<FoundDevice> &system, const QString &devRoot);

} // namespace PortSurvey
