/*
 * Turns the build's version and date macros into values and texts, so that callers need not
 * include the build header themselves.
 */
#include "base/appinfo.h"

#include "base/buildinfo.h"

namespace AppInfo {

qint16 versionMajor() { return MORVANE_VERSION_MAJOR; }
qint16 versionMinor() { return MORVANE_VERSION_MINOR; }
qint16 versionRevision() { return MORVANE_VERSION_PATCH; }

QString versionText()
{
    return QStringLiteral("%1.%2.%3").arg(versionMajor()).arg(versionMinor()).arg(versionRevision());
}

QString buildDateText() { return QStringLiteral(MORVANE_BUILD_DATE); }

} // namespace AppInfo
