#include "device/userboardstates_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <windows.h>

namespace BoardRecord {

// Windows has no folder that goes with the session: the record is kept in the user's
// own local application data, which no other user may write, and a record older than the
// machine's start reads as none (bootTime()).
QString userFolder()
{
    const QString base = qEnvironmentVariable("LOCALAPPDATA");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        return QString();
    const QString folder = QDir::fromNativeSeparators(base) + QStringLiteral("/Morvane/board");
    if (!QDir().mkpath(folder))
        return QString();
    return folder;
}

bool privateFolder(const QString &folder)
{
    const QFileInfo info(folder);
    return info.isDir() && !info.isSymLink() && !info.isJunction();
}

namespace {

// The record's names are COM1, COM1.L2...: on Windows a file name whose stem is COM1 to
// COM9 (whatever follows the dot) opens that serial port instead, so each name is kept
// on disk behind a prefix.
const QString diskPrefix = QStringLiteral("board-");

QString diskPath(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + diskPrefix + name;
}

} // namespace

std::optional<QByteArray> read(const QString &folder, const QString &name, int limit)
{
    if (!privateFolder(folder))
        return std::nullopt;
    const QFileInfo info(diskPath(folder, name));
    if (info.isSymLink() || info.isJunction() || !info.isFile() || info.size() > limit)
        return std::nullopt;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

bool write(const QString &folder, const QString &name, const QByteArray &bytes)
{
    if (!privateFolder(folder))
        return false;
    // QSaveFile writes beside the file and replaces it in one move.
    QSaveFile file(diskPath(folder, name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

QStringList names(const QString &folder, int limit)
{
    QStringList names;
    const QStringList found = QDir(folder).entryList({diskPrefix + QLatin1Char('*')},
                                                     QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString &name : found.mid(0, limit))
        names.append(name.mid(diskPrefix.size()));
    return names;
}

QDateTime bootTime()
{
    return QDateTime::currentDateTimeUtc().addMSecs(-qint64(::GetTickCount64()));
}

} // namespace BoardRecord
