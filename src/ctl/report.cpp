/*
 * Turns the board's status value and the outputs' names into text, as JSON or as plain lines. The
 * functions return strings and print nothing themselves.
 */
#include "ctl/report.h"

#include "ctl/console.h"
#include "device/channel.h"

namespace Ctl {

// Returned without braces, so that the fields can be placed inside a larger object; statesText
// adds them.
QString stateFields(qint16 value)
{
    const auto lamps = Channel::lampStates(value);
    QString text = QStringLiteral("\"status\":%1").arg(value);
    for (int i = 0; i < Channel::count; ++i)
        text += QStringLiteral(",\"LED%1\":%2").arg(i + 1).arg(lamps[i] ? 1 : 0);
    return text;
}

QString statesText(qint16 value, bool json)
{
    if (json)
        return QLatin1Char('{') + stateFields(value) + QStringLiteral("}\n");
    const auto lamps = Channel::lampStates(value);
    QString text;
    for (int i = 0; i < Channel::count; ++i)
        text += QStringLiteral("%1LED%2=%3").arg(i ? QStringLiteral(" ") : QString()).arg(i + 1).arg(lamps[i] ? 1 : 0);
    return text + QStringLiteral("\n");
}

QString nameComments(const std::array<QString, 4> &names)
{
    QString text;
    // An unnamed output is skipped but the others keep their number: with only the third named,
    // the one line starts with # LED3.
    for (size_t i = 0; i < names.size(); ++i) {
        if (!names[i].isEmpty())
            text += QStringLiteral("# LED%1 = %2\n").arg(i + 1).arg(names[i]);
    }
    return text;
}

QString nameField(const std::array<QString, 4> &names)
{
    QString fields;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!names[i].isEmpty())
            fields += (fields.isEmpty() ? QString() : QStringLiteral(","))
                    + QStringLiteral("\"LED%1\":%2").arg(i + 1).arg(Console::jsonString(names[i]));
    }
    // The leading comma lets the result follow other fields of an object directly; with no names
    // it is empty and adds nothing.
    return fields.isEmpty() ? QString() : QStringLiteral(",\"names\":{") + fields + QLatin1Char('}');
}

} // namespace Ctl
