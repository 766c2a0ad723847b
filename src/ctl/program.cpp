/*
 * Runs one command over a set of services and turns its outcome into the exit status. The
 * constructor replaces the services the caller left empty with the real ones, so run() can use
 * them without testing for null. run() hands the command to its function, then asks the terminal
 * whether stdout took the output, which may still change the status.
 */
#include "ctl/program.h"

#include "ctl/binding.h"
#include "ctl/boardrecord.h"
#include "ctl/console.h"
#include "ctl/portlist.h"
#include "ctl/stopsignals.h"
#include "ctl/switching.h"
#include "device/devicelister.h"
#include "device/qtclock.h"
#include "device/qteventpump.h"
#include "device/systemserialport.h"
#include "device/userboardstates.h"
#include "store/usersettingsstore.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace Ctl {

namespace {

template<typename Real, typename Service>
void orReal(std::shared_ptr<Service> &service)
{
    if (!service)
        service = std::make_shared<Real>();
}

std::shared_ptr<Console::Sink> standardStream(std::FILE *file, bool closed)
{
    auto stream = std::make_shared<Console::Stream>(file);
    if (closed)
        stream->markClosed();
    return stream;
}

} // namespace

Program::Program(Services services, RunStart start) : m_services(std::move(services))
{
    orReal<UserSettingsStore>(m_services.store);
    orReal<QtClock>(m_services.clock);
    orReal<QtEventPump>(m_services.pump);
    orReal<SystemDeviceLister>(m_services.lister);
    // The folder of pending offs is taken from the real record only when neither was given; with
    // states supplied and no folder, it stays empty. It is read before states is moved from.
    if (!m_services.states) {
        auto states = std::make_shared<UserBoardStates>(QStringLiteral("morvane-ctl"));
        if (m_services.offsFolder.isEmpty())
            m_services.offsFolder = states->folder();
        m_services.states = std::move(states);
    }
    if (!m_services.out)
        m_services.out = standardStream(stdout, start.stdoutClosed);
    if (!m_services.err)
        m_services.err = standardStream(stderr, false);
    if (!m_services.makePort) {
        m_services.makePort = [](PortLookup lookup) -> std::shared_ptr<SerialPort> {
            return std::make_shared<SystemSerialPort>(std::move(lookup));
        };
    }
    if (!m_services.makeStops)
        m_services.makeStops = [] { return std::make_unique<StopSignals>(); };
    if (!m_services.pause)
        m_services.pause = [](int ms) { QThread::msleep(ulong(ms)); };
}

Program::~Program() = default;

int Program::run(const Args &args)
{
    Console::Terminal terminal(*m_services.out, *m_services.err);
    // The lambda gathers every return into one status, so that refused arguments and --help too
    // pass through the check for lost output below.
    const int status = [&] {
        if (!args.ok()) {
            terminal.error(args.error);
            terminal.hint(QCoreApplication::translate("Ctl", "\"morvane-ctl --help\" spiega l'uso."));
            // The object goes out besides the error and the hint, so that a script reading JSON
            // gets one for a refusal too.
            if (args.json)
                terminal.out(Console::failureObject(UsageError, args.error, std::nullopt, std::nullopt));
            return int(UsageError);
        }
        SettingsStore &store = *m_services.store;
        switch (args.command) {
        case Args::Help:
            terminal.out(helpText());
            return 0;
        case Args::Version:
            terminal.out(versionText());
            return 0;
        case Args::Switch:
        case Args::Pulse:
            return runSwitching(args, m_services, terminal);
        case Args::Map:
            return runMap(args, store, *m_services.lister, terminal);
        case Args::Safety:
            return runSafety(args, store, terminal);
        case Args::Unmap:
            return runUnmap(args, store, *m_services.lister, terminal);
        case Args::Ports:
            return runPorts(store, *m_services.lister, terminal, args.json);
        case Args::State:
            return runState(args, m_services, terminal);
        case Args::Name:
            return runName(args, m_services, terminal);
        }
        // Reached only by a value that is none of the commands.
        return int(UsageError);
    }();
    // Asked only after the command has printed: a status of 0 with a loss becomes OutputLost (7),
    // while NotOpened (3) stays 3 and the loss is told only as a message.
    const QString loss = terminal.outputLoss();
    if (!loss.isEmpty())
        terminal.error(loss);
    return finalStatus(status, loss.isEmpty());
}

} // namespace Ctl
