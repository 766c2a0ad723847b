#include "app/mainwindow.h"
#include "app/platform.h"
#include "device/qtserialport.h"
#include "settings/appinfo.h"
#include "settings/qtsettingsstore.h"

#include <QApplication>
#include <QPointer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::title);
    QApplication::setOrganizationName(AppInfo::title);
    QApplication::setApplicationVersion(AppInfo::versionText());

    // Outlive every window: the windows only borrow them.
    QtSettingsStore store;
    QtClock clock;
    QtEventPump pump;
    QtMessageBoxes boxes;

    QPointer<MainWindow> window = new MainWindow(new QtSerialPort(store), {store, clock, pump, boxes});
    window->load();
    window->show();
    const int result = QApplication::exec();
    delete window;
    return result;
}
