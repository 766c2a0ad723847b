/*
 * Turns morvaned's command line into an Options value and answers questions about its listen
 * address. The arguments pass first through the MQTT reader, then through one loop that takes
 * flags alone and the other options with the value after them. The first thing refused ends the
 * parsing, so a caller must look at ok() before using the other fields. The address checks and the
 * --listen option share parseAddress(), so both judge a host alike.
 */
#include "service/options.h"

#include "ctl/ctlargs.h"
#include "ctl/ctlargs_platform.h"

#include "service/address.h"
#include <QCoreApplication>
#include <QRegularExpression>

namespace Service {

namespace {

// Starts from a fresh Options, so nothing read before the refusal reaches the caller: only the
// defaults and the reason.
Options refuse(const QString &why)
{
    Options o;
    o.error = why;
    return o;
}

} // namespace

Options parseOptions(const QStringList &given)
{
    Options o;
    // The MQTT bridge's options are its own (service/mqttconfig.h); the rest are read here.
    QStringList arguments = given;
    // This has to come before the loop, which refuses every name it does not know. It works on a
    // copy because the caller's list is const.
    if (const QString why = takeMqttArguments(arguments, o.mqtt); !why.isEmpty())
        return refuse(why);
    // The host has a default, so its value cannot tell whether --listen was already given; this
    // flag does.
    bool listen = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // The flags do not end the parsing: "--help --foo" is still refused for its second
        // argument.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        if (arg == QLatin1String("--version") || arg == QLatin1String("-V")) {
            o.version = true;
            continue;
        }
        if (arg == QLatin1String("--print-token")) {
            o.printToken = true;
            continue;
        }
        if (arg != QLatin1String("--listen") && arg != QLatin1String("--port"))
            return refuse(QCoreApplication::translate("Service", "opzione sconosciuta: %1").arg(Ctl::Platform::quoted(arg)));
        if (i + 1 >= arguments.size())
            return refuse(QCoreApplication::translate("Service", "manca il valore di %1").arg(arg));
        // Whatever follows is taken as the value, even another option: "--port --help" is refused
        // as a bad port number and shows no help.
        const QString &value = arguments.at(++i);
        if (arg == QLatin1String("--port")) {
            // toInt() alone would accept a sign, as in "+5". Six digits at most also fit an int,
            // and a mismatch gives -1, which the range check refuses.
            static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
            const int n = digits.match(value).hasMatch() ? value.toInt() : -1;
            if (n < Ctl::firstPort || n > Ctl::lastPort) {
                return refuse(QCoreApplication::translate("Service", "numero di porta non valido: %1 (ammessi da %2 a %3)")
                                  .arg(Ctl::Platform::quoted(value))
                                  .arg(Ctl::firstPort)
                                  .arg(Ctl::lastPort));
            }
            // Numbers are compared, not texts, so "--port 3 --port 03" is a repetition.
            if (o.coms.contains(qint16(n)))
                return refuse(QCoreApplication::translate("Service", "porta ripetuta: %1").arg(n));
            o.coms.append(qint16(n));
            continue;
        }
        if (listen)
            return refuse(QCoreApplication::translate("Service", "opzione ripetuta: %1").arg(QStringLiteral("--listen")));
        listen = true;
        // ADDR:PORT, an IPv6 address in brackets: 127.0.0.1:8624, [::1]:8624. Port 0 takes
        // any free one, which the start-up line names (for the tests).
        static const QRegularExpression form(QStringLiteral("^(?:\\[([0-9A-Fa-f:.]+)\\]|([0-9.]+)):([0-9]{1,5})$"));
        const QRegularExpressionMatch m = form.match(value);
        const QString host = m.hasMatch() ? (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)) : QString();
        const int port = m.hasMatch() ? m.captured(3).toInt() : 0;
        const auto address = m.hasMatch() ? parseAddress(host) : std::nullopt;
        // Five digits allow up to 99999, hence the limit on the port. The last test refuses an
        // IPv6 address without brackets and an IPv4 one within them. With no match the address is
        // empty, and the test stops before reading it.
        if (!address || port > 65535 || m.captured(1).isEmpty() == address->v6) {
            return refuse(QCoreApplication::translate("Service", "indirizzo di ascolto non valido: %1 (serve INDIRIZZO:PORTA, "
                                         "come 127.0.0.1:8624 o [::1]:8624)")
                              .arg(Ctl::Platform::quoted(value)));
        }
        o.host = host;
        o.port = quint16(port);
    }
    return o;
}

// A host that does not parse is neither public here nor loopback below, so Program::run() asks for
// a token with it.
bool publicAddress(const QString &host)
{
    const auto address = parseAddress(host);
    return address && address->reachable;
}

bool loopbackAddress(const QString &host)
{
    const auto address = parseAddress(host);
    return address && address->loopback;
}

QString helpText()
{
    // The default address and the port range are written out in this text: keep them in step with
    // Options and with Ctl::firstPort and Ctl::lastPort.
    return QCoreApplication::translate("Service", "Uso: morvaned [--listen INDIRIZZO:PORTA] [--port N]... [--print-token] [--mqtt HOST:PORTA ...]\n"
        "Rende la scheda raggiungibile in rete: un'API HTTP/JSON, gli eventi e una pagina web.\n"
        "\n"
        "  --listen INDIRIZZO:PORTA  dove ascoltare (predefinito 127.0.0.1:8624); fuori\n"
        "                            dal loopback ogni richiesta /api vuole il token\n"
        "  --port N                  una porta Com da servire (da 1 a 16), anche più volte;\n"
        "                            predefinita la porta salvata dal pannello, altrimenti 1\n"
        "  --print-token             stampa il token di accesso ed esce\n")
        + mqttHelpText() + QCoreApplication::translate("Service", "  -h, --help                questo aiuto\n"
        "  -V, --version             la versione\n"
        "\n"
        "Resta in primo piano fino a SIGTERM o SIGINT. \"man morvaned\" descrive l'API.\n");
}

} // namespace Service
