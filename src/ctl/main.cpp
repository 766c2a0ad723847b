// morvane-ctl: switches an output of the board from a shell, a script or cron, with the
// panel's port, settings and exchange.

#include "base/language.h"
#include "ctl/ctlargs.h"
#include "ctl/program.h"
#include "ctl/runsetup.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    // Before anything opens a file: Qt's own start-up opens some.
    const Ctl::RunStart start = Ctl::setUpRun();
    QCoreApplication app(argc, argv);
    Language::install(app);
    const Ctl::Args args = Ctl::parseArgs(QCoreApplication::arguments().mid(1));
    Ctl::Program program({}, start);
    return program.run(args);
}
