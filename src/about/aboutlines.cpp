#include "about/aboutlines.h"

#include "base/appinfo.h"

namespace AboutLines {

QString titleLine() { return AppInfo::title + QLatin1Char(' ') + AppInfo::versionText(); }

QString creditLine() { return QStringLiteral(MORVANE_ABOUT_CREDIT); }

QString mailLine() { return QStringLiteral(MORVANE_ABOUT_MAIL); }

QString webLine() { return QStringLiteral(MORVANE_ABOUT_WEB); }

QString versionLine()
{
    return QStringLiteral("Ver:  ") + AppInfo::versionText() + QStringLiteral(" del: ")
        + AppInfo::buildDateText();
}

QUrl linkTarget(const QString &linkText) { return QUrl(QStringLiteral("http://") + linkText); }

QString linkWorkingDirectory()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    // Without drive letters the nearest thing to the root of drive C is the root of the
    // one tree: always there, and nothing the browser does there depends on the user.
    return QStringLiteral("/");
#endif
}

} // namespace AboutLines
