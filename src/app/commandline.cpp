/*
 * Answers --help and --version with a text and an exit status, and leaves every other argument to
 * the caller. handleCommandLine() walks the arguments in order and the first of these it meets
 * decides; takesValue() tells it which arguments to jump past together with their value, and
 * print() turns the outcome of writing into the status.
 */
#include "app/commandline.h"

#include "base/appinfo.h"
#include "base/language.h"

#include <QCoreApplication>

#include <cstring>
#include <optional>

namespace {

// The usage, in the program's own words; translated where it is printed.
const char usage[] = QT_TRANSLATE_NOOP("CommandLine",
    "Uso: morvane [--help | --version] [opzioni di Qt]\n"
    "\n"
    "Pannello di comando per una scheda a quattro uscite su linea seriale.\n"
    "\n"
    "Il pannello non ha opzioni proprie: la porta, la velocità, la parità, i bit di\n"
    "dati e di stop e il controllo di flusso si scelgono nella finestra \"Setup COM\"\n"
    "(menu \"Opzioni\") e vengono salvati per l'avvio successivo. Le opzioni di Qt\n"
    "(-platform, -style, ...) valgono come in ogni programma Qt; ogni altro\n"
    "argomento è ignorato.\n"
    "\n"
    "  --help, -h   mostra questo testo ed esce\n"
    "  --version    mostra la versione ed esce\n"
    "\n"
    "Le impostazioni sono salvate per utente:\n"
    "  Linux     $XDG_CONFIG_HOME/Morvane/Morvane.conf\n"
    "            (~/.config/Morvane/Morvane.conf se XDG_CONFIG_HOME non è impostata\n"
    "            o non è un percorso assoluto; senza una HOME assoluta non si salva nulla)\n"
    "  Windows   nel registro, HKEY_CURRENT_USER\\Software\\Morvane\\Morvane\n"
    "La sezione [Ports] associa i numeri di porta ai dispositivi, per esempio\n"
    "COM3=/dev/rfcomm0; si veda morvane(1).\n");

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
    // Only a whole match counts: "-style=fusion" carries its own value, so the argument after it
    // is still examined.
    for (const char *option : options) {
        if (std::strcmp(arg, option) == 0)
            return true;
    }
    return false;
}

int print(std::FILE *out, const QByteArray &text)
{
    // fputs() may only fill the buffer; without the flush, a full disk could go unnoticed and the
    // status would still be 0.
    if (std::fputs(text.constData(), out) < 0 || std::fflush(out) != 0) {
        std::fputs(QCoreApplication::translate("CommandLine", "morvane: impossibile scrivere il testo richiesto\n")
                       .toUtf8()
                       .constData(),
                   stderr);
        return 1;
    }
    return 0;
}

} // namespace

std::optional<int> handleCommandLine(int argc, char **argv, std::FILE *out)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            // The translators need an application; no window is made for the usage.
            std::optional<QCoreApplication> core;
            // Only one application object may exist, so one already there is used with its own
            // translators. Otherwise core lives until the text is printed; it refers to this
            // function's argc and must not outlive the call.
            if (!QCoreApplication::instance()) {
                core.emplace(argc, argv);
                Language::install(*core);
            }
            return print(out, QCoreApplication::translate("CommandLine", usage).toUtf8());
        }
        if (std::strcmp(arg, "--version") == 0)
            return print(out, "morvane " + AppInfo::versionText().toUtf8() + '\n');
        // With "-title --help", i goes from 1 to 2 here and to 3 in the loop's own step, so
        // "--help" is passed over. An option that comes last just ends the loop.
        if (takesValue(arg))
            ++i;
    }
    // Also the result for an empty command line, where the loop never runs.
    return std::nullopt;
}
