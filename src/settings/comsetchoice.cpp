#include "settings/comsetchoice.h"

#include "device/devicelister.h"
#include "device/messageboxes.h"
#include "device/portmap.h"
#include "device/serialport.h"
#include "base/appinfo.h"
#include "base/settingsstore.h"

#include <algorithm>
#include <initializer_list>
#include <limits>

#include <QCoreApplication>

namespace ComSet {

namespace {

QList<ListItem> textItems(std::initializer_list<const char16_t *> texts)
{
    QList<ListItem> items;
    for (const char16_t *t : texts) {
        const QString text = QString::fromUtf16(t);
        items.append({text, text});
    }
    return items;
}

// Every failure of the click, kept until the click ends; a later one replaces an earlier.
class ErrorRecord
{
public:
    void note(const Error &e)
    {
        if (!e.ok())
            m_last = e;
    }
    bool any() const { return !m_last.ok(); }
    const Error &last() const { return m_last; }

private:
    Error m_last;
};

void warn(MessageBoxes &boxes, const ErrorRecord &record)
{
    boxes.warning(AppInfo::title, record.last().description);
}

} // namespace

QList<ListItem> portItems()
{
    QList<ListItem> items;
    for (int n = 1; n <= 16; ++n)
        items.append({QStringLiteral("Com") + QString::number(n), n});
    return items;
}

QList<ListItem> speedItems()
{
    return textItems({u"110", u"300", u"600", u"1200", u"2400", u"4800", u"9600", u"14400",
                      u"19200", u"28800", u"38400", u"56000", u"57600", u"115200", u"128000",
                      u"256000"});
}

QList<ListItem> dataBitsItems()
{
    return textItems({u"4", u"5", u"6", u"7", u"8"});
}

QList<ListItem> parityItems()
{
    QList<ListItem> items;
    // The value is the source text's first letter, whatever the shown text's language.
    static const char *const parities[] = {
        QT_TRANSLATE_NOOP("ComSet", "Even"), QT_TRANSLATE_NOOP("ComSet", "Odd"),
        QT_TRANSLATE_NOOP("ComSet", "Nessuna"), QT_TRANSLATE_NOOP("ComSet", "Mark"),
        QT_TRANSLATE_NOOP("ComSet", "Space")};
    for (const char *t : parities)
        items.append({QCoreApplication::translate("ComSet", t), QString(QLatin1Char(t[0]))});
    return items;
}

QList<ListItem> stopBitsItems()
{
    return {{QStringLiteral("1"), QStringLiteral("1")},
            {QStringLiteral("1,5"), QStringLiteral("1.5")},
            {QStringLiteral("2"), QStringLiteral("2")}};
}

QDebug operator<<(QDebug d, const Choice &c)
{
    QDebugStateSaver saver(d);
    d.nospace() << "Choice(port " << c.port << ", " << c.speed << ',' << c.parity << ','
                << c.dataBits << ',' << c.stopBits << ", flow " << c.flowIndex << ')';
    return d;
}

Choice choiceFromSettings(const QString &s)
{
    // Parity and data bits are one character each and the stop bits one or three ("1.5"),
    // so each field lies at a fixed distance from the end.
    const int length = int(s.size());
    const int tail = s.contains(QLatin1Char('.')) ? 2 : 0;
    // Positions count from 1; anything before the start of s is an empty field.
    auto charAt = [&](int position) {
        return position >= 1 && position <= length ? QString(s.at(position - 1)) : QString();
    };

    Choice c;
    const int speedLength = length - 6 - tail;
    if (speedLength > 0)
        c.speed = s.left(speedLength);

    const QString parity = charAt(length - 4 - tail);
    // Case-sensitive on purpose: the port reports lower case, so anything else is not a
    // parity this list offers.
    if (parity.size() == 1 && QStringLiteral("eonms").contains(parity.at(0)))
        c.parity = parity.toUpper();

    c.dataBits = charAt(length - 2 - tail);
    if (length >= 1 + tail)
        c.stopBits = s.right(1 + tail);
    return c;
}

Choice choiceFromPort(const SerialPort *port)
{
    if (!port)
        return {};
    Choice c = choiceFromSettings(port->settings());
    c.port = port->commPort();
    const int mode = port->handshaking();
    if (mode >= 0 && mode < flowModeCount)
        c.flowIndex = qint16(mode);
    return c;
}

QString composeSettings(const Choice &c)
{
    const QString comma = QStringLiteral(",");
    return c.speed.trimmed() + comma + c.parity.left(1) + comma + c.dataBits.trimmed() + comma
        + c.stopBits.trimmed();
}

QString portGoneText()
{
    return QCoreApplication::translate("ComSet", "La finestra principale è stata chiusa e con lei la porta seriale: "
                          "le impostazioni non sono state applicate.");
}

ApplyResult apply(const Choice &choice, const QPointer<SerialPort> &port, SettingsStore &store,
                  MessageBoxes &boxes)
{
    if (!port) {
        boxes.warning(AppInfo::title, portGoneText());
        return ApplyResult::PortGone;
    }

    ErrorRecord record;
    const qint16 oldPort = port->commPort();

    qint16 newPort = 0;
    if (choice.port < std::numeric_limits<qint16>::min()
        || choice.port > std::numeric_limits<qint16>::max()) {
        record.note(Error::make(Error::BadPortNumber,
                                QCoreApplication::translate("ComSet", "Numero di porta fuori dai limiti")));
    } else {
        newPort = qint16(choice.port);
    }

    if (newPort != oldPort) {
        bool reopen = false;
        if (port->portOpen()) {
            record.note(port->setPortOpen(false));
            reopen = true;
        }
        record.note(port->setCommPort(newPort));
        if (!record.any() && reopen)
            record.note(port->setPortOpen(true));
        if (record.any()) {
            warn(boxes, record);
            // The box ran the event loop: the main window, and the port with it, may be gone.
            // The port is deliberately left closed if it was closed above.
            if (port)
                record.note(port->setCommPort(oldPort));
            return ApplyResult::Refused;
        }
    }

    record.note(port->setSettings(composeSettings(choice)));
    if (record.any()) {
        warn(boxes, record);
        return ApplyResult::Refused;
    }

    record.note(port->setHandshaking(int(choice.flowIndex)));
    if (record.any()) {
        warn(boxes, record);
        return ApplyResult::Refused;
    }

    // What the port reads back, not what the lists showed. A failed save is noted and
    // otherwise ignored: the remaining saves still run and the window still closes.
    const auto save = [&](const QString &key, const QString &value) {
        record.note(store.save(AppInfo::title, AppInfo::propertiesSection, key, value));
    };
    save(AppInfo::settingsKey, port->settings());
    save(AppInfo::commPortKey, QString::number(port->commPort()));
    save(AppInfo::handshakingKey, QString::number(port->handshaking()));
    return ApplyResult::Applied;
}

Choice choiceAsOpened(const SerialPort *port)
{
    Choice shown;
    if (!port)
        return shown;
    const Choice read = choiceFromPort(port);
    // Only what a list has an item for is selected.
    const auto offered = [](const QList<ListItem> &items, const QVariant &value) {
        return std::any_of(items.cbegin(), items.cend(), [&](const ListItem &i) { return i.value == value; });
    };
    if (offered(portItems(), read.port))
        shown.port = read.port;
    if (offered(speedItems(), read.speed))
        shown.speed = read.speed;
    if (offered(parityItems(), read.parity))
        shown.parity = read.parity;
    if (offered(dataBitsItems(), read.dataBits))
        shown.dataBits = read.dataBits;
    if (offered(stopBitsItems(), read.stopBits))
        shown.stopBits = read.stopBits;
    shown.flowIndex = read.flowIndex >= 0 ? read.flowIndex : qint16(0);
    return shown;
}

ApplyResult applyPortNumber(qint16 number, const QPointer<SerialPort> &port, SettingsStore &store,
                            MessageBoxes &boxes)
{
    Choice choice = choiceAsOpened(port);
    choice.port = number;
    return apply(choice, port, store, boxes);
}

QStringList portToolTips(const SettingsStore &store, const DeviceLister &lister, QStringList *devices)
{
    QStringList tips;
    for (const ListItem &item : portItems()) {
        const PortTarget target = lister.target(store, qint16(item.value.toInt()));
        if (target.device.isEmpty()) {
            tips << target.reason;
            continue;
        }
        if (devices)
            *devices << target.device;
        tips << QCoreApplication::translate("ComSet", "Apre %1 (%2)")
                    .arg(Error::excerptPath(target.device), PortSurvey::stateText(lister.state(target.device)));
    }
    return tips;
}

} // namespace ComSet
