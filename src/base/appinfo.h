#pragma once

#include <QString>

// Names and numbers of this build, shared by start-up, the store and the windows.
namespace AppInfo {
inline const QString title = QStringLiteral("Morvane");
inline const QString propertiesSection = QStringLiteral("Properties");
inline const QString portsSection = QStringLiteral("Ports");
inline const QString settingsKey = QStringLiteral("Settings");
inline const QString commPortKey = QStringLiteral("CommPort");
inline const QString handshakingKey = QStringLiteral("Handshaking");

qint16 versionMajor();
qint16 versionMinor();
qint16 versionRevision();
// "1.0.3": major, minor and revision as bare digits joined by ".".
QString versionText();
QString buildDateText();
} // namespace AppInfo
