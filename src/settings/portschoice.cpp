/*
 * Builds the rows that the ports window displays and carries out its two changes to the port map,
 * with no widget involved. The row builders ask their sources afresh on each call and keep
 * nothing, so a caller has to build the rows again after a change. Both changes check the port
 * number first, report a failure in a message box and return false, and write under the same key
 * that the port rows read.
 */
#include "settings/portschoice.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"
#include "device/devicelister.h"
#include "device/messageboxes.h"

#include <QCoreApplication>

namespace Ports {

namespace {

// Long enough for any /dev/serial/by-id name, short enough to lay out at once.
constexpr qsizetype longestShown = 160;

// Com1 to Com16 pass; 0, which PortsForm::chosenPort yields when its list has no current item, is
// refused.
bool validNumber(qint16 number)
{
    return number >= 1 && number <= portCount;
}

void refuseNumber(qint16 number, MessageBoxes &boxes)
{
    boxes.warning(AppInfo::title,
                  QCoreApplication::translate("Ports", "Scegliere una porta da Com1 a Com%1 (non %2)").arg(portCount).arg(number));
}

} // namespace

// For display only, since a cut name no longer leads to the device: 161 characters become the
// first 160 and an ellipsis.
QString shown(const QString &device)
{
    return device.size() > longestShown ? device.left(longestShown) + QStringLiteral("…") : device;
}

QString key(qint16 number)
{
    return QStringLiteral("COM%1").arg(number);
}

QList<PortRow> portRows(const SettingsStore &store, const DeviceLister &lister)
{
    QList<PortRow> rows;
    for (qint16 n = 1; n <= portCount; ++n) {
        PortRow row;
        row.number = n;
        row.name = QStringLiteral("Com%1").arg(n);
        const PortTarget target = lister.target(store, n);
        row.device = target.device;
        // Asked of the store separately, because the target's device may be a default; an entry of
        // blanks alone counts as unbound.
        row.bound = !store.get(AppInfo::title, AppInfo::portsSection, key(n), QString()).trimmed().isEmpty();
        // Without a device there is no state to ask for, so row.state stays Missing and the short
        // reason fills the state's cell.
        if (row.device.isEmpty()) {
            row.reason = target.reason;
            row.stateText = target.shortReason;
        } else {
            const PortSurvey::DeviceState state = lister.state(row.device);
            row.state = state.state;
            row.stateText = PortSurvey::stateText(state);
        }
        rows << row;
    }
    return rows;
}

QList<DeviceRow> deviceRows(const DeviceLister &lister)
{
    QList<DeviceRow> rows;
    for (const PortSurvey::FoundDevice &d : lister.devices()) {
        DeviceRow row;
        row.path = d.path;
        row.target = d.target;
        row.stableName = d.stableName;
        row.description = d.description;
        row.manufacturer = d.manufacturer;
        row.serialNumber = d.serialNumber;
        const PortSurvey::DeviceState state = lister.state(d.path);
        row.state = state.state;
        row.stateText = PortSurvey::stateText(state);
        rows << row;
    }
    return rows;
}

bool assign(qint16 number, const QString &typed, SettingsStore &store, const DeviceLister &lister,
            MessageBoxes &boxes)
{
    if (!validNumber(number)) {
        refuseNumber(number, boxes);
        return false;
    }
    const PortSurvey::Binding binding =
        PortSurvey::bindable(typed, [&lister](const QString &device) { return lister.state(device); });
    if (binding.error) {
        boxes.warning(AppInfo::title, binding.error.description);
        return false;
    }
    // Stores the name that bindable returned, not the typed text; an Error tests true when the
    // save failed.
    if (Error e = store.save(AppInfo::title, AppInfo::portsSection, key(number), binding.device)) {
        boxes.warning(AppInfo::title, QCoreApplication::translate("Ports", "Assegnazione di Com%1 non salvata: %2")
                                          .arg(number)
                                          .arg(e.description));
        return false;
    }
    return true;
}

bool unassign(qint16 number, SettingsStore &store, MessageBoxes &boxes)
{
    if (!validNumber(number)) {
        refuseNumber(number, boxes);
        return false;
    }
    if (Error e = store.remove(AppInfo::title, AppInfo::portsSection, key(number))) {
        boxes.warning(AppInfo::title, QCoreApplication::translate("Ports", "Assegnazione di Com%1 non rimossa: %2")
                                          .arg(number)
                                          .arg(e.description));
        return false;
    }
    return true;
}

} // namespace Ports
