#include "about/urlopener.h"
#include "app/commandline.h"
#include "app/mainwindow.h"
#include "app/platform.h"
#include "about/infoapp.h"
#include "device/qtserialport.h"
#include "settings/comsetform.h"
#include "settings/appinfo.h"
#include "settings/qtsettingsstore.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char *argv[])
{
    if (const auto status = handleCommandLine(argc, argv))
        return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::title);
    QApplication::setOrganizationName(AppInfo::title);
    QApplication::setApplicationVersion(AppInfo::versionText());
    // Lets the desktop match the windows to the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.morvane.Morvane"));

    // Outlive every window: the windows only borrow them.
    QtSettingsStore store;
    QtClock clock;
    QtEventPump pump;
    QtMessageBoxes boxes;
    DesktopUrlOpener opener;

    QPointer<MainWindow> window = new MainWindow(new QtSerialPort(store), {store, clock, pump, boxes});
    // The secondary windows have no owner and exist at most once; they may stay open
    // after the main window has closed, and the run ends when the last one closes.
    QPointer<ComSetForm> comSet;
    QPointer<InfoApp> about;
    QObject::connect(window, &MainWindow::settingsWindowRequested, window,
                     [&] { ComSetForm::showOnce(comSet, window->seriale(), store, boxes); });
    QObject::connect(window, &MainWindow::aboutWindowRequested, window,
                     [&] { InfoApp::showOnce(about, opener); });

    window->load();
    window->show();
    const int result = QApplication::exec();
    delete window;
    delete comSet;
    delete about;
    return result;
}
