#pragma once

#include "service/mqttconfig.h"

#include <QList>
#include <QString>

namespace Service {

// morvaned's command line.
struct Options
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 8624;
    QList<qint16> coms;  // --port, each once; empty: the panel's saved port, else 1
    bool printToken = false;
    bool help = false;
    bool version = false;
    MqttOptions mqtt;  // --mqtt and its options; the settings file fills what they leave
    QString error;  // why the arguments were refused, in Italian

    bool ok() const { return error.isEmpty(); }
};

// The arguments without the program's name.
Options parseOptions(const QStringList &arguments);
QString helpText();

// An address anyone on the internet may reach (see Address::reachable).
bool publicAddress(const QString &host);
bool loopbackAddress(const QString &host);

} // namespace Service
