/*
 * Carries out the commands that bind a port number to a device, undo that binding, and set or show
 * the safety limits. Each one changes or reads the SettingsStore, prints what now holds to the
 * terminal and returns an exit code. A refused device or a failed write ends the command early,
 * with the reason on the terminal's error side.
 */
#include "ctl/binding.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"
#include "ctl/console.h"
#include "device/defaultport.h"
#include "device/devicelister.h"
#include "device/portmap.h"
#include "device/portsurvey.h"
#include "device/safety.h"

#include <QCoreApplication>

namespace Ctl {

namespace {

// The entry's name in the ports section, 3 giving "COM3"; runMap and runUnmap share it, so that
// one removes what the other saved.
QString key(int number)
{
    return QStringLiteral("COM%1").arg(number);
}

} // namespace

// The device is judged before the store is touched, so a refusal leaves an earlier binding as it
// was.
int runMap(const Args &args, SettingsStore &store, const DeviceLister &lister, Console::Terminal &terminal)
{
    // The same judgement of a device as the panel's port window makes.
    const PortSurvey::Binding binding =
        PortSurvey::bindable(args.device, [&lister](const QString &device) { return lister.state(device); });
    if (binding.error) {
        terminal.error(QCoreApplication::translate("Ctl", "Com%1 non associata: %2").arg(args.number).arg(binding.error.description));
        return UsageError;
    }
    // Such a terminal passes to the next program that asks for one once its holder ends.
    if (PortSurvey::isPseudoTerminal(binding.device) && !args.force) {
        terminal.error(QCoreApplication::translate("Ctl", "Com%1 non associata: %2 è un terminale virtuale, che alla "
                                                          "chiusura del programma che lo tiene passa al prossimo che "
                                                          "apre un terminale, e Com%1 gli manderebbe i comandi per la "
                                                          "scheda; per associarlo comunque, morvane-ctl --force map %1 %2")
                           .arg(args.number)
                           .arg(Error::excerptPath(binding.device)));
        return UsageError;
    }
    // Saves the device as bindable() returned it, not the text in args.
    if (const Error e = store.save(AppInfo::title, AppInfo::portsSection, key(args.number), binding.device)) {
        terminal.error(e.description);
        return SaveFailed;
    }
    // Both texts go in through one arg() call: with separate calls, a device name containing "%3"
    // would itself be filled in by the next one.
    terminal.out(QStringLiteral("Com%1: %2 (%3)\n")
                     .arg(args.number)
                     .arg(Error::excerpt(binding.device),
                          PortSurvey::stateText(lister.state(binding.device))));
    // The user's choice stands, but a console is rarely what was meant.
    if (DefaultPort::isConsole(binding.device))
        terminal.error(QCoreApplication::translate("Ctl", "attenzione: %1 è la console del sistema, e Com%2 le manderà i comandi "
                                      "per la scheda")
                           .arg(Error::excerptPath(binding.device))
                           .arg(args.number));
    return Answered;
}

namespace {

QString safetyText(const ::Safety::Settings &s)
{
    QString text;
    // Outputs count from 0 in the array and from 1 in the keys, so maxOnMs[0] is shown under
    // maxOnKey(1).
    for (int i = 0; i < ::Safety::outputs; ++i)
        text += QStringLiteral("%1: %2\n")
                    .arg(::Safety::maxOnKey(i + 1),
                         s.maxOnMs[i] ? ::Safety::secondsText(*s.maxOnMs[i]) : QCoreApplication::translate("Ctl", "nessun limite"));
    text += QStringLiteral("%1: %2\n")
                .arg(::Safety::interlockKey,
                     s.groups.isEmpty() ? QCoreApplication::translate("Ctl", "nessuno") : ::Safety::groupsText(s.groups));
    text += QStringLiteral("%1: %2%3\n")
                .arg(::Safety::waitKey)
                .arg(s.waitMs)
                .arg(s.waitDefault ? QCoreApplication::translate("Ctl", " (predefinito)") : QString());
    return text;
}

} // namespace

int runSafety(const Args &args, SettingsStore &store, Console::Terminal &terminal)
{
    // Stays without error when neither change is asked for; the command then only shows the
    // settings.
    Error e;
    if (args.safety == Args::SetMaxOn)
        e = ::Safety::saveMaxOn(store, args.channel, args.maxOnMs);
    else if (args.safety == Args::SetInterlock)
        e = ::Safety::saveGroups(store, args.groups);
    if (e) {
        terminal.error(e.description);
        return SaveFailed;
    }
    // Read back from the store rather than echoed from args, so that the answer also covers the
    // settings this call left alone.
    const ::Safety::Settings s = ::Safety::read(store);
    terminal.out(safetyText(s));
    // A hand-edited value that does not read is told, not obeyed.
    for (const QString &line : s.ignored)
        terminal.error(line);
    // Ignored values do not alter the exit code: the command itself was carried out.
    return Answered;
}

// A number that was never bound succeeds too, since remove() does not count a missing key as a
// failure.
int runUnmap(const Args &args, SettingsStore &store, const DeviceLister &lister, Console::Terminal &terminal)
{
    if (const Error e = store.remove(AppInfo::title, AppInfo::portsSection, key(args.number))) {
        terminal.error(e.description);
        return SaveFailed;
    }
    // Asked only after the removal, so that it finds what the number falls back to; an empty
    // device comes with the reason to print.
    const PortTarget target = lister.target(store, qint16(args.number));
    if (target.device.isEmpty())
        terminal.out(QCoreApplication::translate("Ctl", "Com%1: nessuno (%2)\n").arg(args.number).arg(target.reason));
    else
        terminal.out(QCoreApplication::translate("Ctl", "Com%1: %2 (predefinito)\n").arg(args.number).arg(Error::excerptPath(target.device)));
    return Answered;
}

} // namespace Ctl
