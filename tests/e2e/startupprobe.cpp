// morvane-startup-probe: the program's start-up in a process of its own, as the next run
// would do it. Starts the program over the real store and port and prints one line:
// "settings=9600,n,8,1 port=1 boxes=0 panel=Vandelo 1.0".
// Only another process shows what the next run finds: it has nothing but the file.

#include "device/qtserialport.h"
#include "support/testapp.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication qtApp(argc, argv);
    LineApp app;
    app.start();
    std::printf("settings=%s port=%d boxes=%d panel=%s\n", qPrintable(app.port()->settings()),
                int(app.port()->commPort()), int(app.boxes.shown.size()), qPrintable(app.panel(1)));
    return 0;
}
