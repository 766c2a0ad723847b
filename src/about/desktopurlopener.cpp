#include "about/desktopurlopener.h"

#include <QDesktopServices>

#ifdef Q_OS_WIN
#include <QDir>
#include <qt_windows.h>
#include <shellapi.h>
#endif

void DesktopUrlOpener::open(const QUrl &url, const QString &workingDirectory)
{
#ifdef Q_OS_WIN
    // The shell takes a working directory for the handler it starts; QDesktopServices
    // does not pass one. Should the shell refuse, QDesktopServices still gets its turn.
    const QString target = url.toString(QUrl::FullyEncoded);
    const QString folder = QDir::toNativeSeparators(workingDirectory);
    const auto started = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(target.utf16()), nullptr,
                        folder.isEmpty() ? nullptr : reinterpret_cast<LPCWSTR>(folder.utf16()),
                        SW_SHOWNORMAL));
    if (started > 32)
        return;
#else
    // QDesktopServices takes no working directory: the desktop's handler for the scheme
    // chooses its own, which for a browser showing a web page makes no difference.
    Q_UNUSED(workingDirectory);
#endif
    QDesktopServices::openUrl(url);
}
