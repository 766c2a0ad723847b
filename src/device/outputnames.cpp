/*
 * Checks, stores and reads back the user's names for a port's outputs. refusal() is the one rule
 * for both directions: save() applies it before writing, and name() applies it again to what the
 * store returns. Both trim the text, so what is shown matches what was checked.
 */
#include "device/outputnames.h"

#include "base/appinfo.h"
#include "base/settingsstore.h"

#include <QCoreApplication>

namespace OutputNames {

namespace {

// What a reader of a tooltip or a terminal would not see as written: controls, the marks
// that reorder or hide text, and line breaks of their own.
bool hidden(char32_t c)
{
    // Other_Format covers zero-width joiners and direction marks, so an emoji built with U+200D is
    // refused too.
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
        return true;
    default:
        return false;
    }
}

} // namespace

QString key(qint16 com, int output)
{
    return QStringLiteral("COM%1_%2").arg(com).arg(output);
}

QString refusal(const QString &text)
{
    const QString name = text.trimmed();
    if (name.isEmpty())
        return QCoreApplication::translate("Device", "il nome è vuoto");
    // A lone half of a surrogate pair would read as U+FFFD below.
    bool broken = false;
    // Steps over each well-formed high and low pair; a surrogate met outside such a pair marks the
    // name as broken.
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate())
            ++i;
        else if (name.at(i).isSurrogate())
            broken = true;
    }
    // Converted to code points so that a character outside the basic plane is classified whole,
    // and counts as one towards maxLength although it takes two QChars. The list is not empty
    // here, so a broken name is refused in the loop's first round.
    const QList<uint> points = name.toUcs4();
    for (uint c : points) {
        if (broken || hidden(char32_t(c)))
            return QCoreApplication::translate("Device", "il nome contiene caratteri di controllo: \"%1\"").arg(Error::excerpt(name));
    }
    if (points.size() > maxLength)
        return QCoreApplication::translate("Device", "il nome è troppo lungo: %1 caratteri, al massimo %2")
            .arg(points.size())
            .arg(maxLength);
    return QString();
}

QString name(const SettingsStore &store, qint16 com, int output)
{
    const QString kept = store.get(AppInfo::title, section, key(com, output), QString());
    // A kept value that fails the check reads the same as no name at all.
    return refusal(kept).isEmpty() ? kept.trimmed() : QString();
}

std::array<QString, outputs> names(const SettingsStore &store, qint16 com)
{
    std::array<QString, outputs> all;
    // Outputs count from 1 and the array from 0: all[0] holds output 1.
    for (int i = 0; i < outputs; ++i)
        all[i] = name(store, com, i + 1);
    return all;
}

Error save(SettingsStore &store, qint16 com, int output, const QString &text)
{
    if (const QString why = refusal(text); !why.isEmpty())
        return Error::make(Error::BadName, why);
    return store.save(AppInfo::title, section, key(com, output), text.trimmed());
}

Error remove(SettingsStore &store, qint16 com, int output)
{
    return store.remove(AppInfo::title, section, key(com, output));
}

} // namespace OutputNames
