/*
 * Runs the service from parsed options to exit status. The constructor fills in the services its
 * caller left empty; run() then answers the options that only print, settles the token, the ports
 * and the MQTT plan, and builds the objects that serve requests. A request goes from the HTTP
 * server through the Api and the Dispatcher to the Switchboard, whose changes come back through
 * the EventHub. The bridge works on the same Switchboard, so both ways in share one queue.
 * Shutdown closes the ways in first and switches off the pending outputs last.
 */
#include "service/program.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"
#include "ctl/console.h"
#include "ctl/stopsignals.h"
#include "device/qtclock.h"
#include "device/qteventpump.h"
#include "device/safety.h"
#include "device/systemserialport.h"
#include "device/userboardstates.h"
#include "service/api.h"
#include "service/dispatcher.h"
#include "service/eventhub.h"
#include "service/httpserver.h"
#include "service/mqttlink.h"
#include "service/switchboard.h"
#include "service/token.h"
#include "store/usersettingsstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>

#include <optional>

#include <cstdio>

namespace Service {

namespace {

// Unscoped, so that run() can return them as its int status.
enum Status { Stopped = 0, UsageError = 2, CannotStart = 3 };

// Read from the resources built into the program. If it cannot be opened the page is empty, and
// the service starts all the same.
QByteArray page()
{
    QFile file(QStringLiteral(":/morvaned/index.html"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Program::Program(Services services) : m_services(std::move(services))
{
    if (!m_services.store)
        m_services.store = std::make_shared<UserSettingsStore>();
    if (!m_services.clock)
        m_services.clock = std::make_shared<QtClock>();
    if (!m_services.pump)
        m_services.pump = std::make_shared<QtEventPump>();
    // The folder is taken from the record while its concrete type is still at hand, before the
    // move. A record supplied by the caller leaves offsFolder as it was given.
    if (!m_services.states) {
        auto states = std::make_shared<UserBoardStates>(QStringLiteral("morvaned"));
        if (m_services.offsFolder.isEmpty())
            m_services.offsFolder = states->folder();
        m_services.states = std::move(states);
    }
    if (!m_services.makePort) {
        // The lookup is handed on, not called: Switchboard::run() fills in the target it returns
        // only after the port is made.
        m_services.makePort = [](PortLookup lookup) -> std::shared_ptr<SerialPort> {
            return std::make_shared<SystemSerialPort>(std::move(lookup));
        };
    }
    // A maker and not an object, so that run() chooses the moment from which the stop signals are
    // caught.
    if (!m_services.makeStops)
        m_services.makeStops = [] { return std::make_unique<Ctl::StopSignals>(); };
    if (!m_services.out)
        m_services.out = std::make_shared<Console::Stream>(stdout);
    if (!m_services.err)
        m_services.err = std::make_shared<Console::Stream>(stderr);
    if (m_services.configFolder.isEmpty())
        m_services.configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

Program::~Program() = default;

int Program::run(const Options &options)
{
    Console::Sink &out = *m_services.out;
    Console::Sink &err = *m_services.err;
    // Messages go to err, so that out carries only what was asked for: with --print-token, just
    // the token and a newline.
    const auto say = [&err](const QString &text) { err.write(QStringLiteral("morvaned: %1\n").arg(text)); };
    if (!options.ok()) {
        say(options.error);
        err.write(QCoreApplication::translate("Service", "\"morvaned --help\" spiega l'uso.\n"));
        return UsageError;
    }
    // Given together, --help wins over --version, and both win over --print-token. None of the
    // three opens a port or starts the server.
    if (options.help) {
        out.write(helpText());
        return Stopped;
    }
    if (options.version) {
        out.write(QStringLiteral("morvaned %1\n").arg(AppInfo::versionText()));
        return Stopped;
    }
    const bool loopback = loopbackAddress(options.host);
    QByteArray token;
    // On loopback no token is loaded or made unless it is to be printed, and the Api gets an empty
    // one. On other addresses the service does not start without one.
    if (options.printToken || !loopback) {
        const TokenResult made = loadOrMakeToken(m_services.configFolder);
        if (made.token.isEmpty()) {
            say(made.error);
            return CannotStart;
        }
        token = made.token;
        if (options.printToken) {
            out.write(QString::fromLatin1(token) + QLatin1Char('\n'));
            return Stopped;
        }
    }

    SettingsStore &store = *m_services.store;
    // Only reported: the run goes on with what the store gives.
    if (const Error e = store.unreadable(AppInfo::title))
        say(e.description);
    // A limit or an interlock mistyped by hand is not obeyed: say so where the service's
    // log shows it, since its user may think the outputs guarded.
    for (const QString &line : Safety::read(store).ignored)
        say(QStringLiteral("[%1] %2").arg(Safety::section, line));
    QList<qint16> coms = options.coms;
    if (coms.isEmpty()) {
        // The panel's saved port, as morvane-ctl takes it.
        const QString saved = store.get(AppInfo::title, AppInfo::propertiesSection, AppInfo::commPortKey, QString());
        // True from the start because an empty setting skips toInt() and means port 1. A saved " 3
        // " gives 3, while "COM3" clears the flag and is refused. The upper bound keeps the cast
        // to qint16 below from changing the number.
        bool whole = true;
        const int number = saved.isEmpty() ? 1 : saved.trimmed().toInt(&whole);
        if (!whole || number < 1 || number > 32767) {
            say(QCoreApplication::translate("Service", "Numero di porta salvato non valido: \"%1\"").arg(Error::excerpt(saved)));
            return CannotStart;
        }
        coms.append(qint16(number));
    }
    // The MQTT bridge, when the command line or the settings file names a broker.
    MqttOptions mqttOptions = options.mqtt;
    // Noted before the settings can fill in the broker, since afterwards the two sources look the
    // same. The failures below depend on it. The ports must be settled by then too, as the filling
    // uses them.
    const bool mqttAsked = !mqttOptions.broker.isEmpty();
    fillMqttFromStore(mqttOptions, store, coms);
    std::optional<MqttPlan> mqttPlan;
    if (!mqttOptions.broker.isEmpty() && !m_services.makeMqttBroker && !builtInBroker()) {
        // A broker named only in the settings (the file shared with a Linux machine, say)
        // leaves the HTTP service running; one asked for on the command line is refused.
        say(QCoreApplication::translate("Service", "MQTT non disponibile: questa versione di morvaned è senza client MQTT"));
        if (mqttAsked)
            return UsageError;
        // With no broker the planning below is skipped, mqttPlan stays empty and no link is made.
        mqttOptions.broker.clear();
    }
    if (!mqttOptions.broker.isEmpty()) {
        const MqttPlanResult planned = planMqtt(mqttOptions, coms, thisMachineKey(), readMqttPasswordFile);
        if (!planned.plan) {
            say(planned.error);
            // A plan that fails stops the start whichever source named the broker; only the status
            // differs, 2 for the command line and 3 for the settings.
            return mqttAsked ? UsageError : CannotStart;
        }
        mqttPlan = planned.plan;
        // A broker maker supplied by the caller stands in for the built-in client, so the build's
        // own TLS support does not matter then.
        if (mqttPlan->tls && !m_services.makeMqttBroker && !builtInBrokerTls()) {
            say(QCoreApplication::translate("Service", "MQTT con TLS non disponibile: questa versione di morvaned è senza TLS"));
            if (mqttAsked)
                return UsageError;
            mqttPlan.reset();
        }
    }

    // The stop signals are caught from before anything is switched, so that a stop that
    // comes early still switches off what is pending, instead of ending the process at once.
    const std::unique_ptr<Ctl::PulseStops> stops = m_services.makeStops();
    // The constructor already loads the offs an earlier run left on file and sets their timers.
    // Each object from here on is built from those above it and, being a local, is destroyed
    // before them.
    Switchboard switchboard({m_services.store, m_services.clock, m_services.pump, m_services.states,
                             m_services.makePort, m_services.offsFolder},
                            coms);
    Dispatcher dispatcher(switchboard);
    Api api(dispatcher, token, page());
    EventHub hub;
    // Each change is published as the board's whole view, read when the signal comes, so a
    // listener needs no earlier event to make sense of it.
    QObject::connect(&switchboard, &Switchboard::boardChanged, &switchboard,
                     [&hub, &switchboard](qint16 com) { hub.publish(Api::boardJson(switchboard.board(com))); });
    HttpServer server(api, hub);
    std::unique_ptr<MqttLink> mqtt;
    if (mqttPlan) {
        // Made here but started only once the server listens, so a start that fails below never
        // starts the bridge.
        mqtt = std::make_unique<MqttLink>(*mqttPlan, switchboard, *m_services.states, store, say,
                                          m_services.makeMqttBroker);
    }
    // Brackets keep the colons of an IPv6 address apart from the port: ::1 is shown as [::1].
    const QString shown = options.host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(options.host)
                                                                  : options.host;
    // finishPulses() is not called on this path: the offs still pending stay on file for the next
    // run.
    if (!server.start(options.host, options.port)) {
        say(QCoreApplication::translate("Service", "impossibile ascoltare su %1:%2 (indirizzo non di questa macchina, o porta già in uso)")
                .arg(shown)
                .arg(options.port));
        return CannotStart;
    }
    if (publicAddress(options.host)) {
        say(QCoreApplication::translate("Service", "attenzione: %1 è un indirizzo pubblico; chiunque lo raggiunga può provare il token, "
                           "e il traffico non è cifrato")
                .arg(shown));
    }
    // The server's own port, not the option's: they differ when port 0 was asked for.
    say(QCoreApplication::translate("Service", "in ascolto su http://%1:%2/").arg(shown).arg(server.port()));
    if (m_services.listening)
        m_services.listening(server.port());
    if (mqtt) {
        QStringList ids;
        for (const auto &board : mqttPlan->boards)
            ids.append(QStringLiteral("COM%1 come morvane/%2").arg(board.first).arg(board.second));
        say(QCoreApplication::translate("Service", "MQTT: broker %1:%2%3, %4")
                    .arg(mqttPlan->host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(mqttPlan->host)
                                                                   : mqttPlan->host)
                    .arg(mqttPlan->port)
                    .arg(mqttPlan->tls ? QStringLiteral(" (TLS)") : QString(), ids.join(QStringLiteral(", "))));
        mqtt->start();
    }

    // The hour is only the length of one wait; the loop repeats it until sleep() returns false.
    while (stops->sleep(3600 * 1000)) {
    }
    // Every wait of the server's threads ends before the server is stopped, and what a
    // pulse holds on is switched off before the program goes.
    if (mqtt)
        mqtt->stop();
    dispatcher.close();
    server.stop();
    // Comes last, when no new command can arrive to switch an output on again. It sends the offs
    // directly, without the queue, and an off the board never answered is told in its line while
    // the status stays 0.
    for (const QString &line : switchboard.finishPulses())
        say(line);
    return Stopped;
}

} // namespace Service
