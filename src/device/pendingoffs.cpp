/*
 * Keeps a port's pending offs in a small text file, one line per off. write() replaces the whole
 * list and read() parses it back, skipping malformed lines one by one, so the two must agree on
 * field order, separators and the words "limit" and "pulse". An empty folder turns both into
 * no-ops.
 */
#include "device/pendingoffs.h"

#include "device/channel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace PendingOffs {

QString file(const QString &folder, qint16 com)
{
    return QDir(folder).filePath(QStringLiteral("offs.COM%1").arg(com));
}

QList<Off> read(const QString &folder, qint16 com)
{
    QList<Off> offs;
    if (folder.isEmpty())
        return offs;
    const QString path = file(folder, com);
    const QFileInfo info(path);
    // Only a plain file of ours, reached without a link and of a size a list of four holds.
    if (!info.exists() || info.isSymLink() || !info.isFile() || info.size() > fileLimit)
        return offs;
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return offs;
    // Asks for one byte more than allowed, so a file that grew after the size check is noticed
    // rather than cut in mid-line.
    const QByteArray text = in.read(fileLimit + 1);
    if (text.size() > fileLimit)
        return offs;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // The output must be a single digit from 1 to Channel::count. The empty piece after the
        // last newline has one field and is dropped here as well.
        if (fields.size() != 3 || fields.at(0).size() != 1 || fields.at(0).at(0) < '1'
            || fields.at(0).at(0) > '0' + Channel::count)
            continue;
        const QDateTime due = QDateTime::fromString(QString::fromLatin1(fields.at(1)), Qt::ISODateWithMs);
        if (!due.isValid() || (fields.at(2) != "limit" && fields.at(2) != "pulse"))
            continue;
        offs.append(Off{fields.at(0).at(0) - '0', due.toUTC(), fields.at(2) == "limit"});
    }
    return offs;
}

void write(const QString &folder, qint16 com, const QList<Off> &offs)
{
    if (folder.isEmpty())
        return;
    QByteArray text;
    for (const Off &off : offs) {
        // The deadline is written in UTC with milliseconds and contains no blank, which keeps the
        // line at the three fields read() expects.
        text += QStringLiteral("%1 %2 %3\n")
                    .arg(off.output)
                    .arg(off.deadline.toUTC().toString(Qt::ISODateWithMs),
                         off.limit ? QStringLiteral("limit") : QStringLiteral("pulse"))
                    .toLatin1();
    }
    const QString path = file(folder, com);
    // An empty list removes the file, so read() then finds nothing.
    if (text.isEmpty()) {
        QFile::remove(path);
        return;
    }
    // QSaveFile writes to a temporary file and puts it in place of the old one only on commit(),
    // so a failed open or write leaves the old list.
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly)) {
        out.write(text);
        [[maybe_unused]] const bool committed = out.commit();
    }
}

} // namespace PendingOffs
