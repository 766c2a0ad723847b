/*
 * Merges links under the device folder, the system's ports and rfcomm nodes into one list. The
 * three passes share the set of paths already listed, so an earlier source wins over a later one.
 * The link pass has to run first: it fills the map from device to link that the other two read for
 * stableName.
 */
#include "device/devicelist.h"

#include "device/surveyplatform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace PortSurvey {

QList<FoundDevice> listDevices(const QList<FoundDevice> &system, const QString &devRoot)
{
    QList<FoundDevice> found;
    QSet<QString> paths;
    const auto fillFromSystem = [&system](FoundDevice &d, const QString &location) {
        for (const FoundDevice &p : system) {
            if (p.path == location) {
                d.description = p.description;
                d.manufacturer = p.manufacturer;
                d.serialNumber = p.serialNumber;
                return;
            }
        }
    };
    // Without System, QDir leaves out device nodes and links whose target is gone.
    const QDir::Filters entries = QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot;

    // The stable names first, and what each leads to, so that the device it names can
    // say so too.
    QHash<QString, QString> stableFor;
    if (!devRoot.isEmpty()) {
        const QDir byId(devRoot + QStringLiteral("/serial/by-id"));
        for (const QFileInfo &link : byId.entryInfoList(entries, QDir::Name)) {
            FoundDevice d;
            d.path = link.absoluteFilePath();
            d.target = link.canonicalFilePath();
            // canonicalFilePath() is empty for a link that leads nowhere; the path it names is
            // kept instead.
            if (d.target.isEmpty())
                d.target = link.symLinkTarget();
            fillFromSystem(d, d.target);
            // Of two links to one device, the first by name becomes its stable name.
            if (!stableFor.contains(d.target))
                stableFor.insert(d.target, d.path);
            paths.insert(d.path);
            found << d;
        }
    }

    for (const FoundDevice &p : system) {
        // Compared by path, not target: a link to /dev/ttyUSB0 and /dev/ttyUSB0 itself both stay
        // listed.
        if (p.path.isEmpty() || paths.contains(p.path))
            continue;
        FoundDevice d = p;
        d.stableName = stableFor.value(d.path);
        paths.insert(d.path);
        found << d;
    }

    if (!devRoot.isEmpty()) {
        const QDir dev(devRoot);
        for (const QFileInfo &node : dev.entryInfoList({QStringLiteral("rfcomm*")}, entries, QDir::Name)) {
            FoundDevice d;
            d.path = node.absoluteFilePath();
            // The system's own entry, already listed, keeps its description.
            if (paths.contains(d.path))
                continue;
            d.description = QCoreApplication::translate("Device", "Collegamento Bluetooth (rfcomm)");
            d.stableName = stableFor.value(d.path);
            paths.insert(d.path);
            found << d;
        }
    }
    return found;
}

QList<FoundDevice> listDevices()
{
    return listDevices(Platform::systemDevices(), Platform::deviceFolder());
}

} // namespace PortSurvey
