// morvane-ctl: switches an output of the board from a shell, a script or cron, with the
// panel's port, settings and exchange.

#include "ctl/binding.h"
#include "ctl/console.h"
#include "ctl/ctlargs.h"
#include "ctl/portlist.h"
#include "ctl/runsetup.h"
#include "ctl/switching.h"
#include "store/usersettingsstore.h"

#include <QCoreApplication>

namespace {

int run(const Ctl::Args &args)
{
    if (!args.ok()) {
        Console::error(args.error);
        Console::hint(QStringLiteral("\"morvane-ctl --help\" spiega l'uso."));
        if (args.json)
            Console::out(Console::failureObject(Ctl::UsageError, args.error, std::nullopt, std::nullopt));
        return Ctl::UsageError;
    }

    UserSettingsStore store;
    switch (args.command) {
    case Ctl::Args::Help:
        Console::out(Ctl::helpText());
        return 0;
    case Ctl::Args::Version:
        Console::out(Ctl::versionText());
        return 0;
    case Ctl::Args::Switch:
    case Ctl::Args::Pulse:
        return Ctl::runSwitching(args, store);
    case Ctl::Args::Map:
        return Ctl::runMap(args, store);
    case Ctl::Args::Unmap:
        return Ctl::runUnmap(args, store);
    case Ctl::Args::Ports:
        return Ctl::runPorts(store);
    }
    return Ctl::UsageError;
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything opens a file: Qt's own start-up opens some.
    if (Ctl::setUpRun().stdoutClosed)
        Console::standardOutput().markClosed();
    QCoreApplication app(argc, argv);
    const int status = run(Ctl::parseArgs(QCoreApplication::arguments().mid(1)));
    const QString loss = Console::outputLoss();
    if (!loss.isEmpty())
        Console::error(loss);
    return Ctl::finalStatus(status, loss.isEmpty());
}
