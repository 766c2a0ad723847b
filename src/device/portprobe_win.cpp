#include "device/portprobe.h"

#include "device/portbinding.h"
#include "device/surveyplatform.h"

#include <QSerialPortInfo>

#include <cerrno>
#include <iterator>

#include <qt_windows.h>

namespace PortSurvey {

namespace {

// COMn is no file: the system's list of ports, or the device name its driver made,
// says whether it is there. Nothing is opened: an open raises DTR, which resets some
// boards, and makes an outgoing Bluetooth port call its device.
Node portNode(const QString &device)
{
    const QString com = comPortName(device);
    bool listed = false;
    for (const QSerialPortInfo &p : QSerialPortInfo::availablePorts()) {
        if ((!com.isEmpty() && p.portName().compare(com, Qt::CaseInsensitive) == 0)
            || p.portName().compare(device, Qt::CaseInsensitive) == 0
            || p.systemLocation().compare(device, Qt::CaseInsensitive) == 0)
            listed = true;
    }
    if (!listed && !com.isEmpty()) {
        wchar_t target[1024];
        listed = ::QueryDosDeviceW(reinterpret_cast<const wchar_t *>(com.utf16()), target,
                                   DWORD(std::size(target))) != 0;
    }
    Node n;
    n.characterDevice = listed;
    n.error = listed ? 0 : ENOENT;
    return n;  // a port has no group
}

// Windows keeps a port to the program that opened it, and says so only to an open: a
// port that is listed may be opened, as far as the survey can tell.
int mayOpen(const QString &)
{
    return 0;
}

LineLock::Holder noHolder(const QString &)
{
    return LineLock::Holder();
}

} // namespace

Machine thisMachine()
{
    Machine m;
    m.linkTarget = symbolicLinkTarget;
    m.node = portNode;
    m.access = mayOpen;
    // Never asked, since no port has a group.
    m.account = [] { return std::optional<Account>(); };
    m.group = [](qint64) { return std::optional<GroupEntry>(); };
    m.processGroups = [] { return QList<qint64>(); };
    m.holder = noHolder;
    return m;
}

// Windows answers "access denied" for a port another program has open.
int Platform::permissionRefusal(int)
{
    return EBUSY;
}

} // namespace PortSurvey
