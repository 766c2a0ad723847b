// morvane-startup-probe: the program's start-up in a process of its own, as the next run
// would do it. Restores the saved port over the real store into a closed real port and
// prints one line: "settings=9600,n,8,1 port=1 boxes=0 panel=Vandelo 1.0".
// Only another process shows what the next run finds: it has nothing but the file.

#include "device/qtserialport.h"
#include "settings/qtsettingsstore.h"
#include "settings/startup.h"
#include "support/fakes.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QtSettingsStore store;
    QtSerialPort port(store);
    FakeBoxes boxes;
    const QString panel = restoreSavedPort(port, store, boxes);
    std::printf("settings=%s port=%d boxes=%d panel=%s\n", qPrintable(port.settings()), int(port.commPort()),
                int(boxes.shown.size()), qPrintable(panel));
    return 0;
}
