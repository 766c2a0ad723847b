// morvaned: the board on the local network, an HTTP/JSON API with live events, through
// the panel's port, settings and exchange.

#include "base/language.h"
#include "ctl/runsetup.h"
#include "service/options.h"
#include "service/program.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // SIGPIPE ignored: a peer that went away fails a write instead of ending the service.
    Ctl::setUpRun();
    QCoreApplication app(argc, argv);
    Language::install(app);
    Service::Program program;
    return program.run(Service::parseOptions(QCoreApplication::arguments().mid(1)));
}
