#include "device/surveyplatform.h"

#include <QCoreApplication>
#include <QDir>

namespace PortSurvey::Platform {

// An absolute path to a character device, cleaned; one this user may not open yet is
// taken, since the port window says so beside it, and so is a path behind a folder this
// user may not enter, which cannot be looked at.
Binding bindDevice(const QString &text, const std::function<DeviceState(const QString &)> &probeDevice)
{
    Binding b;
    if (!text.startsWith(u'/')) {
        b.error = Error::make(Error::BadDevice,
                              QCoreApplication::translate("Device", "Il dispositivo deve essere un percorso assoluto, come "
                                             "/dev/rfcomm0: \"%1\"")
                                  .arg(Error::excerpt(text)));
        return b;
    }
    const QString clean = QDir::cleanPath(text);
    const DeviceState s = probeDevice(clean);
    if (s.state == State::Missing) {
        b.error = Error::make(Error::DeviceMissing,
                              QCoreApplication::translate("Device", "Il dispositivo %1 non esiste").arg(Error::excerpt(clean)));
        return b;
    }
    // What a path is stays unknown only behind a folder this user may not enter; a node
    // that was looked at must be a character device, whoever may open it.
    const bool unseen = s.state == State::NotAccessible && s.facts.groupId < 0;
    if (!unseen && !s.characterDevice) {
        b.error = Error::make(Error::BadDevice,
                              QCoreApplication::translate("Device", "%1 non è un dispositivo a caratteri, come una porta seriale")
                                  .arg(Error::excerpt(clean)));
        return b;
    }
    b.device = clean;
    return b;
}

} // namespace PortSurvey::Platform

namespace PortSurvey {

bool isPseudoTerminal(const QString &device)
{
    return QDir::cleanPath(device).startsWith(QLatin1String("/dev/pts/"));
}

} // namespace PortSurvey
