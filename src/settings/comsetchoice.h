#pragma once

#include <QDebug>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

class DeviceLister;
class MessageBoxes;
class SerialPort;
class SettingsStore;

// What the port settings window shows and applies, without the widgets: the items of its
// five lists, the selection read from the port when it opens, and the OK click.
namespace ComSet {

// One list item: the text the user sees and the value the window reads back.
struct ListItem
{
    QString text;
    QVariant value;
};

// Values are what goes into the settings string: the port number as an int; speed, data
// bits and stop bits as their field text ("1,5" stands for "1.5"); parity as the
// upper-case letter the item's text begins with.
QList<ListItem> portItems();
QList<ListItem> speedItems();
QList<ListItem> dataBitsItems();
QList<ListItem> parityItems();
QList<ListItem> stopBitsItems();

constexpr int flowModeCount = 4;

// The window's selections in the form of the list values above. An empty text (or port
// 0) is a list without a selection; flowIndex -1 is no option switched on.
struct Choice
{
    int port = 0;
    QString speed;
    QString parity;
    QString dataBits;
    QString stopBits;
    qint16 flowIndex = -1;

    friend bool operator==(const Choice &a, const Choice &b)
    {
        return a.port == b.port && a.speed == b.speed && a.parity == b.parity
            && a.dataBits == b.dataBits && a.stopBits == b.stopBits
            && a.flowIndex == b.flowIndex;
    }
    friend bool operator!=(const Choice &a, const Choice &b) { return !(a == b); }
};

QDebug operator<<(QDebug d, const Choice &c);

// Splits the port's settings string by distance from its end, as the port lays it out;
// the commas are not looked for. Only a lower-case parity letter selects an item.
Choice choiceFromSettings(const QString &settings);

// What the window shows when it opens. A port that is gone gives no selection at all.
Choice choiceFromPort(const SerialPort *port);

// The settings string for the port, field by field; a list without a selection leaves
// its field empty (e.g. "9600,,8,1").
QString composeSettings(const Choice &choice);

enum class ApplyResult {
    Applied,   // port set and values saved: close the window
    Refused,   // the port refused a step, the user was told: stay open
    PortGone,  // the main window and its port are gone, the user was told: close
};

// The OK click. Every step runs even after a failure; the failure is only looked at
// after the port number, the settings and the flow mode, and shown there in one box.
// Saves that fail are not reported.
ApplyResult apply(const Choice &choice, const QPointer<SerialPort> &port,
                  SettingsStore &store, MessageBoxes &boxes);

// What the settings window selects when it opens over this port, as a Choice: a field the
// lists do not offer gives no selection, and a flow mode no option shows leaves the
// window's flowIndex at its start, 0. Its OK applies this unless the user changes it.
Choice choiceAsOpened(const SerialPort *port);

// The port window's "make this Com the panel's port": the settings window opened, number
// picked in its port list and OK clicked, with the same steps, boxes and saves.
ApplyResult applyPortNumber(qint16 number, const QPointer<SerialPort> &port, SettingsStore &store,
                            MessageBoxes &boxes);

// The warning shown instead of applying when the main window was closed in the meantime.
QString portGoneText();

// The tooltips of portItems(), in their order: the device each port opens and its state
// now ("presente", "non trovato", "presente, non accessibile: gruppo dialout", ...), or
// why the port opens nothing. devices, when given, gets each device told of, for a watch
// to follow.
QStringList portToolTips(const SettingsStore &store, const DeviceLister &lister, QStringList *devices = nullptr);

} // namespace ComSet
