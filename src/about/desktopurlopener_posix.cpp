#include "about/desktopurlopener.h"

#include <QDesktopServices>

void DesktopUrlOpener::open(const QUrl &url, const QString &workingDirectory)
{
    // QDesktopServices takes no working directory: the desktop's handler for the scheme
    // chooses its own, which for a browser showing a web page makes no difference.
    Q_UNUSED(workingDirectory);
    QDesktopServices::openUrl(url);
}
