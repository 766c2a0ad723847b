/*
 * Turns the limits on the outputs into text for the settings store and back, refusing text it
 * cannot read in full. read() takes each kept value through its check and builds a fresh Settings;
 * a value that fails leaves its default standing and adds a line to ignored. The save functions
 * write the notation the parsers accept, or remove the key when there is nothing to keep. No state
 * stays here between calls, so a saved change shows only in a later read().
 */
#include "device/safety.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <cmath>

namespace Safety {

QString maxOnKey(int output)
{
    return QStringLiteral("MaxOn%1").arg(output);
}

// The first group holding output decides, which is enough because parseGroups lets no output into
// two groups. With 1+2,3+4 partners(3) gives 4; an output in no group gets an empty list.
QList<int> Settings::partners(int output) const
{
    for (const QList<int> &group : groups) {
        if (group.contains(output)) {
            QList<int> others = group;
            others.removeAll(output);
            return others;
        }
    }
    return {};
}

std::optional<int> parseSeconds(const QString &text)
{
    const QString t = text.trimmed();
    // Digits and one point only: no sign, exponent, "inf" or "nan" the double reader takes.
    if (t.isEmpty() || t.size() > 16)
        return std::nullopt;
    int points = 0;
    for (QChar c : t) {
        if (c == QLatin1Char('.'))
            ++points;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    if (points > 1 || t == QLatin1String("."))
        return std::nullopt;
    bool ok = false;
    const double seconds = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    // Rounded, not cut: a decimal fraction is rarely exact in binary, so the product can land just
    // under the whole millisecond. 0.0004 becomes 0 and is refused below.
    const double ms = std::round(seconds * 1000.0);
    // Compared while still a double, since 16 digits can exceed what an int holds.
    if (ms < 1 || ms > longestMaxOnMs)
        return std::nullopt;
    return int(ms);
}

std::optional<Groups> parseGroups(const QString &text, QString *why)
{
    const auto refuse = [why](const QString &reason) -> std::optional<Groups> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 64)
        return refuse(QCoreApplication::translate("Device", "gruppi non validi: \"%1\" (ad esempio 1+2,3+4)").arg(Error::excerpt(t)));
    Groups groups;
    // Spans all the groups, so a repeat is caught within one (1+1) and across two (1+2,2+3).
    QList<int> seen;
    for (const QString &part : t.split(QLatin1Char(','))) {
        QList<int> group;
        for (const QString &item : part.split(QLatin1Char('+'))) {
            const QString n = item.trimmed();
            // Empty items fail here too, which refuses 1++2 and a trailing comma. The upper bound
            // is a single character, so this test works only while outputs is at most 9.
            if (n.size() != 1 || n.at(0) < QLatin1Char('1') || n.at(0) > QLatin1Char('0' + outputs))
                return refuse(QCoreApplication::translate("Device", "gruppi non validi: \"%1\" (uscite da 1 a %2, unite da + e "
                                             "separate da virgole, ad esempio 1+2,3+4)")
                                  .arg(Error::excerpt(t))
                                  .arg(outputs));
            const int output = n.toInt();
            if (seen.contains(output))
                return refuse(QCoreApplication::translate("Device", "gruppi non validi: \"%1\" (l'uscita %2 compare più di una volta)")
                                  .arg(Error::excerpt(t))
                                  .arg(output));
            seen << output;
            group << output;
        }
        if (group.size() < 2)
            return refuse(QCoreApplication::translate("Device", "gruppi non validi: \"%1\" (un gruppo ha almeno due uscite)")
                              .arg(Error::excerpt(t)));
        groups << group;
    }
    return groups;
}

QString groupsText(const Groups &groups)
{
    QStringList parts;
    for (const QList<int> &group : groups) {
        QStringList items;
        for (int output : group)
            items << QString::number(output);
        parts << items.join(QLatin1Char('+'));
    }
    return parts.join(QLatin1Char(','));
}

QString secondsText(int ms)
{
    // The three fixed decimals guarantee a point for the pattern to stop at: 10000 prints as
    // 10.000 and becomes 10, where a bare 10 would lose its own zero.
    return QString::number(ms / 1000.0, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")))
           + QStringLiteral(" s");
}

QString maxOnRefusal(const QString &text)
{
    return QCoreApplication::translate("Device", "durata massima non valida: \"%1\" (secondi, da 0.001 a %2, con il punto per i "
                          "decimali, oppure off)")
        .arg(Error::excerpt(text))
        .arg(longestMaxOnMs / 1000);
}

Settings read(const SettingsStore &store)
{
    Settings s;
    for (int i = 0; i < outputs; ++i) {
        const QString kept = store.get(AppInfo::title, section, maxOnKey(i + 1), QString());
        if (kept.isEmpty())
            continue;
        // A failed parse stores none, so the output is left without a limit.
        s.maxOnMs[i] = parseSeconds(kept);
        if (!s.maxOnMs[i])
            s.ignored << QCoreApplication::translate("Device", "%1=\"%2\" ignorato: %3")
                             .arg(maxOnKey(i + 1), Error::excerpt(kept), maxOnRefusal(kept));
    }
    const QString groups = store.get(AppInfo::title, section, interlockKey, QString());
    if (!groups.isEmpty()) {
        QString why;
        // One bad group discards the whole text: 1+2,3 leaves 1 and 2 without their interlock as
        // well.
        if (const auto parsed = parseGroups(groups, &why))
            s.groups = *parsed;
        else
            s.ignored << QCoreApplication::translate("Device", "%1=\"%2\" ignorato: %3").arg(interlockKey, Error::excerpt(groups), why);
    }
    const QString wait = store.get(AppInfo::title, section, waitKey, QString());
    if (!wait.isEmpty()) {
        bool ok = false;
        const int ms = wait.trimmed().toInt(&ok);
        // Whole milliseconds, unlike the limits: 200.5 fails toInt, -5 fails the range. A kept
        // value equal to the default still clears waitDefault.
        if (ok && ms >= 0 && ms <= longestWaitMs) {
            s.waitMs = ms;
            s.waitDefault = false;
        } else {
            s.ignored << QCoreApplication::translate("Device", "%1=\"%2\" ignorato: millisecondi da 0 a %3, vale %4")
                             .arg(waitKey, Error::excerpt(wait))
                             .arg(longestWaitMs)
                             .arg(defaultWaitMs);
        }
    }
    return s;
}

Error saveMaxOn(SettingsStore &store, int output, std::optional<int> ms)
{
    if (!ms)
        return store.remove(AppInfo::title, section, maxOnKey(output));
    // Kept without the unit, which parseSeconds would refuse: 2500 is stored as 2.5. The range is
    // not checked here, so 0 would be saved and then ignored by the next read().
    return store.save(AppInfo::title, section, maxOnKey(output),
                      QString::number(*ms / 1000.0, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$"))));
}

// Groups are written unchecked; a lone output would be saved, then refused by parseGroups at the
// next read().
Error saveGroups(SettingsStore &store, const Groups &groups)
{
    if (groups.isEmpty())
        return store.remove(AppInfo::title, section, interlockKey);
    return store.save(AppInfo::title, section, interlockKey, groupsText(groups));
}

} // namespace Safety
