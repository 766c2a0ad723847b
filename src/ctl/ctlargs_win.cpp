/*
 * Accepts or refuses a Windows COM port as the device, rewriting it to its short name, and
 * supplies the help lines that differ on this platform. Whether a text names a port is decided by
 * PortSurvey::comPortName alone.
 */
#include "ctl/ctlargs_platform.h"

#include "device/portsurvey.h"

#include <QCoreApplication>

namespace Ctl::Platform {

QString checkDevice(QString &path)
{
    // The port's own name as Windows knows it, COM3 or \\.\COM12, taken as COM3, COM12.
    if (const QString com = PortSurvey::comPortName(path); !com.isEmpty()) {
        // The caller's string is rewritten only on acceptance; on refusal it stays as given, and
        // the message quotes it.
        path = com;
        return QString();
    }
    return QCoreApplication::translate("Ctl", "il dispositivo deve essere una porta COM, come COM3: %1").arg(quoted(path));
}

HelpLines helpLines()
{
    // The statuses below are literal text and have to follow SignalBase: 128 + 2 = 130, 128 + 21 =
    // 149, 128 + 1 = 129.
    return {
        QT_TRANSLATE_NOOP("Ctl", "                      spegne; Ctrl+C, Ctrl+Interr o la chiusura della console\n"
        "                      durante l'attesa la spengono comunque prima di uscire\n"
        "  ports               elenca Com1..Com16 con la porta di Windows che aprono e\n"
        "                      il suo stato, e le porte COM trovate nel sistema\n"
        "  map N DISPOSITIVO   fa aprire a ComN (da 1 a 16) la porta DISPOSITIVO di\n"
        "                      Windows, come COM12\n"),

        QT_TRANSLATE_NOOP("Ctl", "  -d, --device PORTA  apre la PORTA di Windows (come COM3) direttamente, senza\n"
        "                      la tabella delle porte\n"),

        QT_TRANSLATE_NOOP("Ctl", "  130     pulse interrotto da Ctrl+C, dopo aver spento l'uscita\n"
        "  149     pulse interrotto da Ctrl+Interr, dopo aver spento l'uscita\n"
        "  129     pulse interrotto dalla chiusura della console, dopo aver spento\n"
        "          l'uscita\n"),
    };
}

} // namespace Ctl::Platform
