// morvane-open-probe DEVICE: opens DEVICE as Com1 through the program's own port, the way
// a click does, and prints three lines: the error code (0 when it opened), the port's
// description, and the port window's state of the device. Run as another user, it shows
// what that user is told.

#include "device/portsurvey.h"
#include "device/systemserialport.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: morvane-open-probe DEVICE\n");
        return 2;
    }
    const QString device = QString::fromLocal8Bit(argv[1]);
    SystemSerialPort port([device](qint16) { return PortTarget{device, {}, {}}; });
    const Error e = port.setPortOpen(true);
    [[maybe_unused]] const Error closed = port.setPortOpen(false);  // its own lock would say "occupato"
    std::printf("%d\n%s\n%s\n", e.code, qPrintable(e.description),
                qPrintable(PortSurvey::stateText(PortSurvey::probe(device))));
    return 0;
}
