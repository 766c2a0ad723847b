#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SettingsStore;

namespace Service {

// The bridge's settings as the command line and the settings file give them, unchecked.
// The command line wins, setting by setting.
struct MqttOptions
{
    QString broker;        // --mqtt HOST:PORT (or HOST); empty: no bridge
    QString user;          // --mqtt-user
    QString passwordFile;  // --mqtt-password-file
    bool tls = false;      // --mqtt-tls, with the system's certificates
    QString caFile;        // --mqtt-ca FILE, which implies TLS
    QStringList ids;       // --mqtt-id, each ID or COM=ID
    QString prefix;        // --mqtt-prefix; empty: "homeassistant"
};

// Takes the --mqtt options out of arguments, leaving the rest in their order. Returns why
// they were refused, in Italian, or nothing.
QString takeMqttArguments(QStringList &arguments, MqttOptions &options);
// The settings the command line left unset, from the section "MQTT" of the settings file:
// Broker, User, PasswordFile, TLS (true or false), CA, Id (or COM<n>_Id), Prefix.
void fillMqttFromStore(MqttOptions &options, const SettingsStore &store, const QList<qint16> &coms);

// The bridge as it will run.
struct MqttPlan
{
    QString host;
    quint16 port = 1883;
    bool tls = false;
    QString caFile;  // empty with tls: the system's certificates
    QString user;
    QByteArray password;
    QString prefix = QStringLiteral("homeassistant");
    QList<QPair<qint16, QString>> boards;  // Com number and its id, in the order served
};

struct MqttPlanResult
{
    std::optional<MqttPlan> plan;
    QString error;  // in Italian, when there is no plan
};

// Reads the password file: its text, or why not (see readMqttPasswordFile).
using PasswordReader = std::function<std::optional<QByteArray>(const QString &path, QString &error)>;

// Checks the options and turns them into the plan. machineKey names this host for the ids
// that are not given; passwords come through readPassword.
MqttPlanResult planMqtt(const MqttOptions &options, const QList<qint16> &coms, const QByteArray &machineKey,
                        const PasswordReader &readPassword);

// An id that may stand in a topic and in Home Assistant's ids: 1 to 64 of A-Z, a-z,
// 0-9, "_" and "-". No "/", "+", "#" or anything that would change which topics it names.
bool validMqttId(const QString &id);
// A discovery prefix: such parts joined by "/".
bool validMqttPrefix(const QString &prefix);
// The id of a board that was given none: from this host's key (a keyed hash, so the
// machine's own id is never shown) and the Com number, so it stays the same across
// restarts and renames and differs between hosts and ports.
QString defaultMqttId(const QByteArray &machineKey, qint16 com);
// This host's key: the machine id, else the host name; empty when neither is known.
QByteArray thisMachineKey();
// Whether the broker is on this machine's loopback, where a password may go unencrypted.
bool loopbackBroker(const QString &host);

// The password in the file: at most passwordLimit bytes, one final line end dropped. The
// file must be a regular file that neither its group nor others may read. error says why
// not, never with the file's contents.
std::optional<QByteArray> readMqttPasswordFile(const QString &path, QString &error);
// What readMqttPasswordFile does with the file's first passwordLimit + 1 bytes, on every
// platform: shown names the file in the refusals.
std::optional<QByteArray> passwordFromFileText(QByteArray text, const QString &shown, QString &error);
constexpr int passwordLimit = 1024;

QString mqttHelpText();

} // namespace Service
