#pragma once

#include <QString>
#include <QUrl>

// The lines of the About window, formed without any widget so that the window only
// places them.
namespace AboutLines {
// "Morvane 1.0.3": the application title, one blank, the version text.
QString titleLine();
QString creditLine();
QString mailLine();
// A host name without scheme; linkTarget() puts the scheme in front.
QString webLine();
// "Ver:  1.0.3 del: 19/04/2005", with two blanks after the colon.
QString versionLine();

// What a click on the link line opens: "http://" followed by the line's text as shown.
QUrl linkTarget(const QString &linkText);
// The folder the browser is started from.
QString linkWorkingDirectory();
} // namespace AboutLines
