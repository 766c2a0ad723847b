#pragma once

// Why an open failed, in plain Italian, from facts alone: pure text, the same on every
// platform, so that every reason can be checked without a device. No text of the
// system's own error strings reaches the user.

#include "base/error.h"

#include <QSerialPort>
#include <QString>

namespace PortSurvey {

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

// Why an open failed, from the facts alone: the error code (DeviceMissing,
// PermissionDenied, DeviceBusy or OpenFailed) and a sentence with no text from the
// system's own error strings. port is the Com number the device was opened for, 0 when
// the device was named directly.
Error openFailure(qint16 port, const Facts &facts);

// ", sul computer nas" for a holder on another computer, else nothing: the states and
// the reasons say it the same way.
QString onOtherHost(const Facts &facts);

// The best guess at the system's error after QSerialPort::open failed: errno as read at
// once after the call (0 when not read), kept when it fits QSerialPort's own category.
int errnoFor(QSerialPort::SerialPortError category, int captured);

// Italian words for what QSerialPort reports, in place of its own English text.
QString categoryText(QSerialPort::SerialPortError category);

// The families of errno that the probe and the reasons tell apart; a code this
// platform's errno.h lacks is in none.
bool missingError(int e);     // nothing at the path: ENOENT, ENOTDIR, ELOOP
bool noDeviceError(int e);    // a node with no device behind it: ENODEV, ENXIO
bool permissionError(int e);  // EACCES, EPERM, EROFS
bool busyError(int e);        // EBUSY, ETXTBSY
bool linkError(int e);        // the network errors of an rfcomm link that cannot be made

} // namespace PortSurvey
