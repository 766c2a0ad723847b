/*
 * Prints the sixteen port numbers with the device each opens, then the serial devices found, as
 * aligned text or as one line of JSON. runPorts asks the lister for each port's target once, and
 * both forms read that same list, where Com1 sits at index 0; the state of a device is asked for
 * while the output is built. Device names pass through shown() or orNull() on their way out, and
 * nothing goes to stdout until the whole output is assembled.
 */
#include "ctl/portlist.h"

#include "base/appinfo.h"
#include "base/error.h"
#include "base/settingsstore.h"
#include "ctl/console.h"
#include "ctl/ctlargs.h"
#include "device/devicelister.h"
#include "device/portmap.h"
#include "device/portsurvey.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace Ctl {

namespace {

// No control character reaches the terminal.
QString clean(QString text)
{
    for (QChar &c : text) {
        // The format category holds characters that print nothing themselves but can reorder the
        // text around them, such as the bidirectional overrides. Replacement is one for one, so
        // the text keeps its length.
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u'?';
    }
    return text;
}

// Names and descriptions come from outside (a USB adapter tells its own): cut short too.
QString shown(const QString &text)
{
    return clean(Error::excerpt(text));
}

// Gives a finished JSON value, quotes included, so the templates below put no quotes around its
// place; an empty text becomes the bare word null.
QString orNull(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("null") : Console::jsonString(shown(text));
}

// A word for a script to test, where the text is for a person.
QString stateWord(PortSurvey::State state)
{
    switch (state) {
    case PortSurvey::State::Present:
        return QStringLiteral("present");
    case PortSurvey::State::Missing:
        return QStringLiteral("missing");
    case PortSurvey::State::NotAccessible:
        return QStringLiteral("not-accessible");
    case PortSurvey::State::Busy:
        return QStringLiteral("busy");
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn about a state added later without a word.
    return QStringLiteral("missing");
}

// targets must hold one entry for each port from firstPort to lastPort, in that order, since it is
// indexed by n - firstPort.
QString portsObject(int inUse, const QList<PortTarget> &targets, const DeviceLister &lister)
{
    QStringList ports;
    for (int n = firstPort; n <= lastPort; ++n) {
        const PortTarget &target = targets.at(n - firstPort);
        QString state = QStringLiteral("unassigned");
        QString text = target.shortReason;
        QString leadsTo;
        // With no device there is nothing to ask the lister: the port stays unassigned, text keeps
        // the short reason and target comes out as null.
        if (!target.device.isEmpty()) {
            const PortSurvey::DeviceState s = lister.state(target.device);
            state = stateWord(s.state);
            text = PortSurvey::stateText(s);
            leadsTo = s.target;
        }
        // arg(n) fills both places of %1, then the five-argument call fills %2 to %6 in one pass,
        // so a percent sign and digit inside a device's text is not taken for a place to fill.
        ports << QStringLiteral("{\"port\":\"Com%1\",\"number\":%1,\"device\":%2,\"state\":\"%3\",\"text\":%4,"
                                "\"target\":%5,\"reason\":%6}")
                     .arg(n)
                     .arg(orNull(target.device), state, Console::jsonString(shown(text)), orNull(leadsTo),
                          orNull(target.reason));
    }
    QStringList devices;
    for (const PortSurvey::FoundDevice &d : lister.devices()) {
        devices << QStringLiteral("{\"path\":%1,\"target\":%2,\"stableName\":%3,\"description\":%4,"
                                  "\"manufacturer\":%5,\"serialNumber\":%6}")
                       .arg(orNull(d.path), orNull(d.target), orNull(d.stableName), orNull(d.description),
                            orNull(d.manufacturer), orNull(d.serialNumber));
    }
    const QString chosen = inUse >= firstPort && inUse <= lastPort ? QString::number(inUse) : QStringLiteral("null");
    return QStringLiteral("{\"chosen\":%1,\"ports\":[%2],\"devices\":[%3]}\n")
        .arg(chosen, ports.join(QLatin1Char(',')), devices.join(QLatin1Char(',')));
}

} // namespace

int runPorts(const SettingsStore &store, const DeviceLister &lister, Console::Terminal &terminal, bool json)
{
    // The list still shows each port's default device.
    if (const Error e = store.unreadable(AppInfo::title))
        terminal.error(e.description);
    bool whole = false;
    // An absent or non-numeric setting leaves whole false and counts as Com1, while " 3 " is
    // trimmed and gives 3. A whole number out of range, such as 20, is kept: no row gets the star,
    // and the JSON gives chosen as null.
    const int chosen = store.get(AppInfo::title, AppInfo::propertiesSection, AppInfo::commPortKey, QString())
                           .trimmed()
                           .toInt(&whole);
    const int inUse = whole ? chosen : 1;

    QList<PortTarget> targets;
    QStringList devices;
    for (int n = firstPort; n <= lastPort; ++n) {
        targets << lister.target(store, qint16(n));
        devices << (targets.last().device.isEmpty() ? QCoreApplication::translate("Ctl", "nessuno") : shown(targets.last().device));
    }
    if (json) {
        terminal.out(portsObject(inUse, targets, lister));
        return 0;
    }
    // devices already holds the cleaned and shortened names, so the width measured here is that of
    // the text printed.
    qsizetype width = 0;
    for (const QString &d : devices)
        width = std::max(width, d.size());

    QString text;
    bool opensNothing = false;
    for (int n = firstPort; n <= lastPort; ++n) {
        const PortTarget &target = targets.at(n - firstPort);
        const QString &device = devices.at(n - firstPort);
        // A port that opens nothing has no device to look at: its state is the reason.
        PortSurvey::DeviceState state;
        if (!target.device.isEmpty())
            state = lister.state(target.device);
        else
            opensNothing = true;
        // A negative field width pads on the right: five characters fit Com16, and Com1 gets one
        // space, so the device column starts at the same place in each row.
        QString line = QStringLiteral("%1 %2  %3  %4")
                           .arg(n == inUse ? QLatin1Char('*') : QLatin1Char(' '))
                           .arg(QStringLiteral("Com%1").arg(n), -5)
                           .arg(device, -int(width))
                           .arg(target.device.isEmpty() ? target.shortReason : clean(PortSurvey::stateText(state)));
        if (!state.target.isEmpty())
            line += QStringLiteral(" (-> %1)").arg(shown(state.target));
        text += line + QLatin1Char('\n');
    }
    text += QCoreApplication::translate("Ctl", "* la porta scelta nel pannello\n");
    // The panel's own port in full; for the others the way out is enough.
    if (inUse >= firstPort && inUse <= lastPort && targets.at(inUse - firstPort).device.isEmpty())
        text += QStringLiteral("\n%1\n").arg(targets.at(inUse - firstPort).reason);
    else if (opensNothing)
        text += QCoreApplication::translate("Ctl", "\nUna porta \"non assegnata\" non apre nulla: il suo nome predefinito è la console "
                               "del sistema o non ha dietro una porta seriale. La assegna a un dispositivo "
                               "morvane-ctl map N DISPOSITIVO.\n");
    text += QLatin1Char('\n');

    const QList<PortSurvey::FoundDevice> found = lister.devices();
    if (found.isEmpty()) {
        text += QCoreApplication::translate("Ctl", "Nessun dispositivo seriale trovato.\n");
    } else {
        text += QCoreApplication::translate("Ctl", "Dispositivi seriali trovati:\n");
        for (const PortSurvey::FoundDevice &d : found) {
            QString line = QStringLiteral("  ") + shown(d.path);
            if (!d.target.isEmpty())
                line += QStringLiteral(" -> ") + shown(d.target);
            if (!d.stableName.isEmpty())
                line += QCoreApplication::translate("Ctl", " (nome stabile: %1)").arg(shown(d.stableName));
            text += line + QLatin1Char('\n');
            // The details go on a second, indented line, which is left out when the device gives
            // none of the three.
            QStringList about;
            if (!d.description.isEmpty())
                about << shown(d.description);
            if (!d.manufacturer.isEmpty())
                about << QCoreApplication::translate("Ctl", "produttore %1").arg(shown(d.manufacturer));
            if (!d.serialNumber.isEmpty())
                about << QCoreApplication::translate("Ctl", "numero di serie %1").arg(shown(d.serialNumber));
            if (!about.isEmpty())
                text += QStringLiteral("      ") + about.join(QStringLiteral(", ")) + QLatin1Char('\n');
        }
    }
    terminal.out(text);
    return 0;
}

} // namespace Ctl
