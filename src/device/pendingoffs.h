#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// The offs morvaned has pending on one Com port, a pulse's end or an output's MaxOn, kept
// in the folder of the shared record as "offs.COM3", one line each: "2 <UTC deadline>
// limit|pulse". morvaned keeps them so that a kill leaves them to its next run; the other
// programs read them to tell when an output goes off.
namespace PendingOffs {

struct Off
{
    int output = 0;      // 1 to 4
    QDateTime deadline;  // in UTC
    bool limit = false;  // from MaxOn, not a pulse
};

QString file(const QString &folder, qint16 com);
// The largest file read; a larger one reads as none.
constexpr int fileLimit = 4096;

// What is kept for com; nothing when the file is missing, is not a plain file reached
// without a link, or is too large. Lines that do not read are left out.
QList<Off> read(const QString &folder, qint16 com);
// Replaces what is kept for com, whole: a kill leaves the old list or the new one.
// Nothing pending removes the file.
void write(const QString &folder, qint16 com, const QList<Off> &offs);

} // namespace PendingOffs
