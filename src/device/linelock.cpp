/*
 * Reads the pid, program and host out of a lock file's bytes, and words a holder for messages in
 * Italian. Parsing looks at the bytes alone: whether the process lives or the host is this one is
 * left to the caller. Names are cleaned as they are parsed, so control characters are replaced
 * before a message quotes them.
 */
#include "device/linelock.h"

#include <limits>

#include <QCoreApplication>

namespace LineLock {

namespace {

// A pid that fits the system's type on every platform we build for.
constexpr qint64 largestPid = std::numeric_limits<qint32>::max();

} // namespace

QString printable(const QByteArray &bytes)
{
    // Trimming comes before the replacement, so a trailing line end is dropped instead of showing
    // as "?".
    QString text = QString::fromUtf8(bytes.left(128)).trimmed();
    for (QChar &c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = u'?';
    }
    return text;
}

Content parse(const QByteArray &bytes)
{
    Content c;
    const QList<QByteArray> lines = bytes.split('\n');
    const QByteArray first = lines.value(0);
    qsizetype i = 0;
    while (i < first.size() && (first.at(i) == ' ' || first.at(i) == '\t'))
        ++i;
    const qsizetype digits = i;
    while (i < first.size() && first.at(i) >= '0' && first.at(i) <= '9')
        ++i;
    // Ten digits at most always fit a qint64; a larger pid such as 2147483648 is turned away by
    // the range check below.
    if (i == digits || i - digits > 10)
        return c;
    // Digits glued to anything but a blank are no pid.
    if (i < first.size() && first.at(i) != ' ' && first.at(i) != '\t' && first.at(i) != '\r')
        return c;
    bool ok = false;
    const qint64 pid = first.mid(digits, i - digits).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > largestPid)
        return c;
    // Set only after every check, so a rejected content keeps its default fields.
    c.valid = true;
    c.pid = pid;
    const QList<QByteArray> rest = first.mid(i).simplified().split(' ');
    if (!rest.value(0).isEmpty()) {
        c.program = printable(rest.value(0));  // "      1234 minicom alice"
    } else if (lines.size() > 1) {
        // With the pid alone, "1234\n" splits into "1234" and "", so program and host stay empty;
        // value() also covers a missing third line.
        c.program = printable(lines.value(1));  // QLockFile: program, then host
        c.host = printable(lines.value(2));
    }
    return c;
}

QString describe(const Holder &h)
{
    switch (h.kind) {
    case Holder::None:
        return QString();
    case Holder::Process:
    case Holder::OtherHost: {
        QString text = h.program.isEmpty() ? QCoreApplication::translate("Device", "processo %1").arg(h.pid)
                                           : QCoreApplication::translate("Device", "%1, processo %2").arg(Error::excerpt(h.program)).arg(h.pid);
        if (h.kind == Holder::OtherHost)
            text += QCoreApplication::translate("Device", ", sul computer %1").arg(Error::excerpt(h.host));
        return text;
    }
    case Holder::Unusable:
        return QCoreApplication::translate("Device", "il file di blocco %1 non è valido e questo utente non può toglierlo")
            .arg(Error::excerptPath(h.lockPath));
    case Holder::Writing:
        return QCoreApplication::translate("Device", "il file di blocco %1, appena creato da un altro programma")
            .arg(Error::excerptPath(h.lockPath));
    }
    return QString();
}

} // namespace LineLock
