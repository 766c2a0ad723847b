/*
 * Converts port settings between the text "speed,parity,data,stop" and LineSettings. parse()
 * checks the four fields from left to right and returns at the first bad one with default settings
 * and an error built by invalid(), so a half-filled result never gets out. toString() writes the
 * same form back, so parse() accepts the text of what it returned.
 */
#include "device/linesettings.h"

#include <QCoreApplication>
#include <QStringList>

#include <limits>

namespace {

Error invalid(const QString &text, const QString &why)
{
    return Error::make(Error::BadSettings,
                       QCoreApplication::translate("Device", "Impostazioni della porta non valide \"%1\": %2")
                           .arg(Error::excerpt(text), why));
}

// Accepts ASCII digits only and refuses an empty string. toLongLong() alone would also take a sign
// or surrounding blanks, so "+9600" and " 9600" are stopped here.
bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

LineSettings::Parsed LineSettings::parse(const QString &text)
{
    Parsed result;
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return {{}, invalid(text, QCoreApplication::translate("Device", "servono quattro campi separati da virgole"))};

    const QString &speed = fields[0];
    if (!allDigits(speed))
        return {{}, invalid(text, QCoreApplication::translate("Device", "la velocità deve essere un numero intero"))};
    bool ok = false;
    const qlonglong baud = speed.toLongLong(&ok);
    // ok is false when the digits overflow 64 bits; the range test then protects the narrowing to
    // int. 2147483647 passes, 2147483648 and 0 do not.
    if (!ok || baud < 1 || baud > std::numeric_limits<int>::max())
        return {{}, invalid(text, QCoreApplication::translate("Device", "velocità fuori dai limiti"))};
    result.settings.baudRate = int(baud);

    const QString &parity = fields[1];
    if (parity.size() != 1 || !QStringLiteral("nNeEoOmMsS").contains(parity[0]))
        return {{}, invalid(text, QCoreApplication::translate("Device", "la parità deve essere n, e, o, m oppure s"))};
    // Stored in lower case so that "9600,N,8,1" and "9600,n,8,1" compare equal.
    result.settings.parity = char(parity[0].toLower().toLatin1());

    const QString &data = fields[2];
    // The length test comes first, so data[0] is not read from an empty field.
    if (data.size() != 1 || data[0] < u'4' || data[0] > u'8')
        return {{}, invalid(text, QCoreApplication::translate("Device", "i bit di dati devono essere da 4 a 8"))};
    result.settings.dataBits = data[0].digitValue();

    const QString &stop = fields[3];
    if (stop == QLatin1String("1"))
        result.settings.stopBits = StopBits::One;
    else if (stop == QLatin1String("1.5"))
        result.settings.stopBits = StopBits::OneAndHalf;
    else if (stop == QLatin1String("2"))
        result.settings.stopBits = StopBits::Two;
    else
        return {{}, invalid(text, QCoreApplication::translate("Device", "i bit di stop devono essere 1, 1.5 oppure 2"))};

    return result;
}

QString LineSettings::toString() const
{
    // These spellings must stay the ones parse() compares with, which takes "1" but not "1.0".
    const char *stop = stopBits == StopBits::One ? "1" : stopBits == StopBits::Two ? "2" : "1.5";
    return QStringLiteral("%1,%2,%3,%4")
        .arg(baudRate)
        .arg(QLatin1Char(parity))
        .arg(dataBits)
        .arg(QLatin1String(stop));
}

QDebug operator<<(QDebug d, const LineSettings &s)
{
    // Restores the caller's spacing on return, since nospace() changes the stream itself.
    QDebugStateSaver saver(d);
    d.nospace() << "LineSettings(" << s.toString() << ')';
    return d;
}
