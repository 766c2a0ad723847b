/*
 * Accepts or refuses a device path on systems where a serial port is a file, and supplies the help
 * lines that differ there. checkDevice returns an empty string for acceptance and a translated
 * message otherwise; it leaves path as given in both cases.
 */
#include "ctl/ctlargs_platform.h"

#include <QCoreApplication>

namespace Ctl::Platform {

namespace {

bool hasControl(const QString &text)
{
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control)
            return true;
    }
    return false;
}

} // namespace

QString checkDevice(QString &path)
{
    // An absolute path does not depend on the directory the program is started from, which can
    // differ between a shell and cron: ttyS0 is refused, /dev/ttyS0 goes on to the next test.
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return QCoreApplication::translate("Ctl", "il dispositivo deve essere un percorso assoluto, come /dev/rfcomm0: %1")
            .arg(quoted(path));
    if (hasControl(path))
        return QCoreApplication::translate("Ctl", "il percorso del dispositivo contiene caratteri di controllo: %1")
            .arg(quoted(path));
    return QString();
}

HelpLines helpLines()
{
    // QT_TRANSLATE_NOOP only marks the text for extraction and yields the literal itself, so what
    // is returned is still the Italian source. The three values are matched to HelpLines by
    // position.
    return {
        QT_TRANSLATE_NOOP("Ctl", "                      spegne; SIGINT, SIGTERM, SIGHUP e gli altri segnali che\n"
        "                      terminerebbero il programma (non SIGKILL, né quelli di un\n"
        "                      suo guasto come SIGSEGV o SIGABRT) la spengono comunque\n"
        "                      prima di uscire; SIGPIPE e SIGXFSZ sono ignorati\n"
        "  ports               elenca Com1..Com16 con il dispositivo che aprono e il suo\n"
        "                      stato, e i dispositivi seriali trovati nel sistema\n"
        "  map N DISPOSITIVO   fa aprire a ComN (da 1 a 16) il DISPOSITIVO, un percorso\n"
        "                      assoluto come /dev/rfcomm0 o /dev/serial/by-id/...; un\n"
        "                      terminale /dev/pts/N solo con --force, perché passa al\n"
        "                      programma che lo riceve dopo\n"),

        QT_TRANSLATE_NOOP("Ctl", "  -d, --device PERCORSO\n"
        "                      apre PERCORSO direttamente, senza la tabella delle porte;\n"
        "                      non insieme a --port\n"),

        QT_TRANSLATE_NOOP("Ctl", "  128+S   pulse interrotto dal segnale S, dopo aver spento l'uscita\n"),
    };
}

} // namespace Ctl::Platform
