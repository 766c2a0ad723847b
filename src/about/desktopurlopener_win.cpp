#include "about/desktopurlopener.h"

#include <QDesktopServices>
#include <QDir>
#include <qt_windows.h>
#include <shellapi.h>

void DesktopUrlOpener::open(const QUrl &url, const QString &workingDirectory)
{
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
    QDesktopServices::openUrl(url);
}
