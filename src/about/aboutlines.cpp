/*
 * Joins the title, version and build date from AppInfo and the MORVANE_ABOUT_ texts into the
 * strings the About window shows, and turns the link line's text into the address to open.
 */
#include "about/aboutlines.h"

#include "base/appinfo.h"

#include <QCoreApplication>

namespace AboutLines {

QString titleLine() { return AppInfo::title + QLatin1Char(' ') + AppInfo::versionText(); }

QString creditLine() { return QStringLiteral(MORVANE_ABOUT_CREDIT); }

QString mailLine() { return QStringLiteral(MORVANE_ABOUT_MAIL); }

QString webLine() { return QStringLiteral(MORVANE_ABOUT_WEB); }

QString versionLine()
{
    // One arg() call fills both places in a single pass, so a % sequence within the version text
    // is not taken for a place.
    return QCoreApplication::translate("AboutLines", "Ver:  %1 del: %2")
        .arg(AppInfo::versionText(), AppInfo::buildDateText());
}

QUrl linkTarget(const QString &linkText) { return QUrl(QStringLiteral("http://") + linkText); }

// linkWorkingDirectory() is the platform's own: aboutlines_posix.cpp, aboutlines_win.cpp.

} // namespace AboutLines
