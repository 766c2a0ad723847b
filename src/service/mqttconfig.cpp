/*
 * Turns the MQTT options into a checked plan: which broker, how to log in, and which id each board
 * has. takeMqttArguments takes its own options out of the command line, fillMqttFromStore fills
 * only what is still empty, so the command line wins, and planMqtt then validates the merged
 * result and gives either a plan or one error text. Values are not checked before planMqtt, which
 * is why both sources meet the same rules.
 */
#include "service/mqttconfig.h"

#include "base/appinfo.h"
#include "base/error.h"
#include "base/settingsstore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSysInfo>

namespace Service {

namespace {

const QString mqttSection = QStringLiteral("MQTT");

QString quoted(const QString &value)
{
    return QStringLiteral("\"%1\"").arg(Error::excerpt(value));
}

// HOST, HOST:PORT or [IPv6]:PORT; nothing when the form is not one of those.
std::optional<QPair<QString, int>> brokerAddress(const QString &text, int defaultPort)
{
    // Group 1 is an address in brackets, group 2 a name or IPv4 address, group 3 the port.
    // "[::1]:1883" gives host "::1" and port 1883. A bare "::1" does not match, because its colons
    // could not be told from the one before a port.
    static const QRegularExpression form(QStringLiteral(
            "^(?:\\[([0-9A-Fa-f:.]{2,45})\\]|([A-Za-z0-9](?:[A-Za-z0-9.-]{0,251}[A-Za-z0-9])?))(?::([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString host = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
    // The pattern allows dots next to each other, as in "a..b", so empty labels are refused here.
    if (host.contains(QStringLiteral("..")))
        return std::nullopt;
    // Five digits can still be too large: "99999" fits the pattern and is refused by the range
    // below, as is port 0.
    const int port = m.captured(3).isEmpty() ? defaultPort : m.captured(3).toInt();
    if (port < 1 || port > 65535)
        return std::nullopt;
    return QPair<QString, int>(host, port);
}

} // namespace

// Returns an empty string on success, otherwise the error to show. Arguments it does not know are
// kept in their order for the caller. The caller's list is replaced only at the end, so after an
// error it is unchanged, while options may already be partly filled.
QString takeMqttArguments(QStringList &arguments, MqttOptions &options)
{
    QStringList rest;
    QStringList seen;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--mqtt-tls")) {
            options.tls = true;
            continue;
        }
        static const QStringList valued{QStringLiteral("--mqtt"), QStringLiteral("--mqtt-user"),
                                        QStringLiteral("--mqtt-password-file"), QStringLiteral("--mqtt-ca"),
                                        QStringLiteral("--mqtt-id"), QStringLiteral("--mqtt-prefix")};
        if (!valued.contains(arg)) {
            // Refused by name because other users of the machine can often read a process's
            // arguments. Without this case it would pass on as an unknown argument.
            if (arg == QLatin1String("--mqtt-password"))
                return QCoreApplication::translate("Service", "la password non va sulla riga di comando: usa --mqtt-password-file FILE");
            rest.append(arg);
            continue;
        }
        if (i + 1 >= arguments.size())
            return QCoreApplication::translate("Service", "manca il valore di %1").arg(arg);
        // The next argument is taken as the value whatever it looks like, even if it starts with
        // "--".
        const QString &value = arguments.at(++i);
        // The only option with a value that may be repeated, once for each board, so it skips the
        // check for repeats.
        if (arg == QLatin1String("--mqtt-id")) {
            options.ids.append(value);
            continue;
        }
        if (seen.contains(arg))
            return QCoreApplication::translate("Service", "opzione ripetuta: %1").arg(arg);
        seen.append(arg);
        // The last branch stands for --mqtt-prefix without testing it: an option added to valued
        // needs its own branch here, or its value would end up in prefix.
        if (arg == QLatin1String("--mqtt"))
            options.broker = value;
        else if (arg == QLatin1String("--mqtt-user"))
            options.user = value;
        else if (arg == QLatin1String("--mqtt-password-file"))
            options.passwordFile = value;
        else if (arg == QLatin1String("--mqtt-ca"))
            options.caFile = value;
        else
            options.prefix = value;
    }
    arguments = rest;
    return {};
}

// Each field is read from the store only if the command line left it empty.
void fillMqttFromStore(MqttOptions &options, const SettingsStore &store, const QList<qint16> &coms)
{
    const auto get = [&store](const QString &key) {
        return store.get(AppInfo::title, mqttSection, key, QString()).trimmed();
    };
    if (options.broker.isEmpty())
        options.broker = get(QStringLiteral("Broker"));
    if (options.user.isEmpty())
        options.user = get(QStringLiteral("User"));
    if (options.passwordFile.isEmpty())
        options.passwordFile = get(QStringLiteral("PasswordFile"));
    // The store can turn TLS on but not off: false here just means that --mqtt-tls was not given.
    // Text other than "true", in any case of letters, counts as off.
    if (!options.tls)
        options.tls = get(QStringLiteral("TLS")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    if (options.caFile.isEmpty())
        options.caFile = get(QStringLiteral("CA"));
    if (options.prefix.isEmpty())
        options.prefix = get(QStringLiteral("Prefix"));
    // One --mqtt-id on the command line sets aside all the stored ids, including those of other
    // ports.
    if (options.ids.isEmpty()) {
        const QString one = get(QStringLiteral("Id"));
        if (!one.isEmpty())
            options.ids.append(one);
        for (const qint16 com : coms) {
            const QString id = get(QStringLiteral("COM%1_Id").arg(com));
            // Written in the form of the command line, so planMqtt needs only one parser: COM3_Id
            // holding "pompe" becomes "3=pompe".
            if (!id.isEmpty())
                options.ids.append(QStringLiteral("%1=%2").arg(com).arg(id));
        }
    }
}

// The id becomes one level of a topic, so "/" is left out, as are "+" and "#", which are wildcards
// in subscriptions.
bool validMqttId(const QString &id)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return form.match(id).hasMatch();
}

// Several levels are allowed, but no empty one: "casa/ha" passes, while "/ha", "ha/" and
// "casa//ha" do not. The limit of 64 is for the whole prefix, separators included.
bool validMqttPrefix(const QString &prefix)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]+(?:/[A-Za-z0-9_-]+)*$"));
    return prefix.size() <= 64 && form.match(prefix).hasMatch();
}

// The same machine and port give the same id at each start, so topics and Home Assistant entities
// stay the same. The machine key is used as the HMAC key and only 12 hex digits of the result
// appear, so the key itself is not shown in the topics. For port 3 the id ends in "-com3".
QString defaultMqttId(const QByteArray &machineKey, qint16 com)
{
    const QByteArray hash = QMessageAuthenticationCode::hash(QByteArrayLiteral("morvaned mqtt id"), machineKey,
                                                             QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(12)) + QStringLiteral("-com%1").arg(com);
}

// The host name is only a fallback; where it is used, renaming the machine changes the default
// ids. The result can be empty, which planMqtt refuses when it needs a default.
QByteArray thisMachineKey()
{
    const QByteArray id = QSysInfo::machineUniqueId();
    if (!id.isEmpty())
        return id;
    return QSysInfo::machineHostName().toUtf8();
}

// Judges the text alone and resolves no name, so a host name that happens to point to this machine
// counts as remote. IPv6 is expected without brackets, as brokerAddress returns it.
bool loopbackBroker(const QString &host)
{
    static const QRegularExpression v4(QStringLiteral("^127\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$"));
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1") ||
           v4.match(host).hasMatch();
}

// Checks run in order and the first one that fails gives the error. The password file is read only
// after the user name and the encryption rule have passed.
MqttPlanResult planMqtt(const MqttOptions &options, const QList<qint16> &coms, const QByteArray &machineKey,
                        const PasswordReader &readPassword)
{
    const auto refuse = [](const QString &why) {
        MqttPlanResult r;
        r.error = why;
        return r;
    };
    MqttPlan plan;
    // A CA file by itself asks for TLS. This is settled before the address is read because the
    // default port depends on it: "broker" alone means 8883 with TLS and 1883 without.
    plan.tls = options.tls || !options.caFile.isEmpty();
    plan.caFile = options.caFile;
    const auto address = brokerAddress(options.broker, plan.tls ? 8883 : 1883);
    if (!address) {
        return refuse(QCoreApplication::translate("Service", "indirizzo del broker MQTT non valido: %1 (serve HOST:PORTA, come "
                                     "127.0.0.1:1883 o [::1]:1883)")
                              .arg(quoted(options.broker)));
    }
    plan.host = address->first;
    plan.port = quint16(address->second);
    if (!options.prefix.isEmpty()) {
        if (!validMqttPrefix(options.prefix)) {
            return refuse(QCoreApplication::translate("Service", "prefisso MQTT non valido: %1 (lettere, cifre, \"_\" e \"-\", parti "
                                         "separate da \"/\")")
                                  .arg(quoted(options.prefix)));
        }
        plan.prefix = options.prefix;
    }
    if (options.user.size() > 256 || options.user.contains(QChar(0)))
        return refuse(QCoreApplication::translate("Service", "nome utente MQTT non valido"));
    plan.user = options.user;
    if (!options.passwordFile.isEmpty()) {
        if (plan.user.isEmpty())
            return refuse(QStringLiteral("--mqtt-password-file vuole anche --mqtt-user"));
        // Without TLS a password is accepted only for a broker on this machine, where it does not
        // cross the network.
        if (!plan.tls && !loopbackBroker(plan.host)) {
            return refuse(QCoreApplication::translate("Service", "la password andrebbe in chiaro a un broker fuori da questa macchina: "
                                         "usa --mqtt-tls o --mqtt-ca FILE"));
        }
        QString why;
        const auto password = readPassword(options.passwordFile, why);
        if (!password)
            return refuse(why);
        plan.password = *password;
    }

    // ID for the one board served, or COM=ID for any of them.
    QHash<qint16, QString> given;
    // With "3=pompe" com is 3 and id is "pompe"; a plain "pompe" is accepted only when one port is
    // served, since otherwise its board would be unclear.
    for (const QString &entry : options.ids) {
        const qsizetype equals = entry.indexOf(QLatin1Char('='));
        qint16 com = 0;
        QString id = entry;
        if (equals >= 0) {
            bool whole = false;
            const int n = entry.left(equals).toInt(&whole);
            if (!whole || !coms.contains(qint16(n))) {
                return refuse(QStringLiteral("--mqtt-id %1: la porta non è tra quelle servite").arg(quoted(entry)));
            }
            com = qint16(n);
            id = entry.mid(equals + 1);
        } else if (coms.size() == 1) {
            com = coms.first();
        } else {
            return refuse(QCoreApplication::translate("Service", "con più porte --mqtt-id vuole PORTA=ID, come 3=pompe"));
        }
        if (!validMqttId(id)) {
            return refuse(QCoreApplication::translate("Service", "id MQTT non valido: %1 (da 1 a 64 tra lettere, cifre, \"_\" e \"-\")")
                                  .arg(quoted(id)));
        }
        // Two ids for one port are an error, so neither silently replaces the other.
        if (given.contains(com))
            return refuse(QCoreApplication::translate("Service", "id MQTT ripetuto per la porta %1").arg(com));
        given.insert(com, id);
    }
    for (const qint16 com : coms) {
        QString id = given.value(com);
        // Empty means that none was given, as validMqttId refuses an empty id above. The machine
        // key is therefore needed only if some board lacks an id.
        if (id.isEmpty()) {
            if (machineKey.isEmpty())
                return refuse(QCoreApplication::translate("Service", "questa macchina non ha un id né un nome: serve --mqtt-id"));
            id = defaultMqttId(machineKey, com);
        }
        // Boards with the same id would share their topics, and a command for one would reach
        // both. The comparison covers given and default ids alike.
        for (const auto &board : plan.boards) {
            if (board.second == id)
                return refuse(QCoreApplication::translate("Service", "due porte con lo stesso id MQTT: %1").arg(quoted(id)));
        }
        plan.boards.append({com, id});
    }
    MqttPlanResult r;
    r.plan = plan;
    return r;
}

// Not derived from the list in takeMqttArguments: the two have to be kept in step by hand.
QString mqttHelpText()
{
    return QCoreApplication::translate("Service", "  --mqtt HOST:PORTA         collega le schede a un broker MQTT e a Home Assistant\n"
            "  --mqtt-user NOME          il nome utente sul broker\n"
            "  --mqtt-password-file FILE la password, letta da un file che solo il suo\n"
            "                            proprietario può leggere (mai sulla riga di comando)\n"
            "  --mqtt-tls                TLS con i certificati del sistema\n"
            "  --mqtt-ca FILE            TLS con questo certificato di autorità\n"
            "  --mqtt-id ID              l'id della scheda negli argomenti (PORTA=ID con più\n"
            "                            porte); predefinito: fisso per macchina e porta\n"
            "  --mqtt-prefix PREFISSO    il prefisso di discovery di Home Assistant\n"
            "                            (predefinito homeassistant)\n");
}

std::optional<QByteArray> passwordFromFileText(QByteArray text, const QString &shown, QString &error)
{
    // Measured before the line end is removed, so a final newline counts towards the limit.
    const qsizetype got = text.size();
    // One line end is removed, either "\n" or "\r\n", as editors add it. Nothing else is trimmed:
    // spaces stay part of the password, and a second newline at the end makes the file count as
    // more than one line.
    if (text.endsWith('\n'))
        text.chop(1);
    if (text.endsWith('\r'))
        text.chop(1);
    if (got > passwordLimit)
        error = QCoreApplication::translate("Service", "il file della password MQTT supera %1 byte: %2").arg(passwordLimit).arg(shown);
    else if (text.isEmpty())
        error = QCoreApplication::translate("Service", "il file della password MQTT è vuoto: %1").arg(shown);
    else if (text.contains('\0') || text.contains('\n'))
        error = QCoreApplication::translate("Service", "il file della password MQTT ha più di una riga: %1").arg(shown);
    else
        return text;
    return std::nullopt;
}

} // namespace Service
