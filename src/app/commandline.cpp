#include "app/commandline.h"

#include "base/appinfo.h"

#include <cstring>

namespace {

const char usage[] = R"(Uso: morvane [--help | --version] [opzioni di Qt]

Pannello di comando per una scheda a quattro uscite su linea seriale.

Il pannello non ha opzioni proprie: la porta, la velocità, la parità, i bit di
dati e di stop e il controllo di flusso si scelgono nella finestra "Setup COM"
(menu "Opzioni") e vengono salvati per l'avvio successivo. Le opzioni di Qt
(-platform, -style, ...) valgono come in ogni programma Qt; ogni altro
argomento è ignorato.

  --help, -h   mostra questo testo ed esce
  --version    mostra la versione ed esce

Le impostazioni sono salvate per utente:
  Linux     $XDG_CONFIG_HOME/Morvane/Morvane.conf
            (~/.config/Morvane/Morvane.conf se XDG_CONFIG_HOME non è impostata
            o non è un percorso assoluto; senza una HOME assoluta non si salva nulla)
  Windows   nel registro, HKEY_CURRENT_USER\Software\Morvane\Morvane
La sezione [Ports] associa i numeri di porta ai dispositivi, per esempio
COM3=/dev/rfcomm0; si veda morvane(1).
)";

// Qt's options that take the next argument as their value, so that a title or a style
// that happens to read "--help" stays Qt's.
bool takesValue(const char *arg)
{
    static const char *const options[] = {
        "-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-display",
        "-qwindowgeometry", "-qwindowicon", "-qwindowtitle", "-geometry", "-icon", "-title",
        "-name", "-session", "-style", "-stylesheet",
    };
    // Qt reads --style as -style.
    if (std::strncmp(arg, "--", 2) == 0)
        ++arg;
    for (const char *option : options) {
        if (std::strcmp(arg, option) == 0)
            return true;
    }
    return false;
}

int print(std::FILE *out, const char *text)
{
    if (std::fputs(text, out) < 0 || std::fflush(out) != 0) {
        std::fputs("morvane: impossibile scrivere il testo richiesto\n", stderr);
        return 1;
    }
    return 0;
}

} // namespace

std::optional<int> handleCommandLine(int argc, char **argv, std::FILE *out)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)
            return print(out, usage);
        if (std::strcmp(arg, "--version") == 0) {
            const QByteArray line = "morvane " + AppInfo::versionText().toUtf8() + '\n';
            return print(out, line.constData());
        }
        if (takesValue(arg))
            ++i;
    }
    return std::nullopt;
}
