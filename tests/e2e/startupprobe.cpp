// morvane-startup-probe: the program in a process of its own, over the real store and
// port, with message boxes that record instead of waiting for the user.
//
// Without arguments it starts the program as the next run would and prints one line:
// "settings=9600,n,8,1 port=1 boxes=0 panel=Vandelo 1.0". Only another process shows
// what the next run finds: it has nothing but the file.
//
// With arguments it plays the steps they name after start-up and prints what each step
// found, one "name=value" line each, for the fault rows whose program must run alone (a
// start-up that could hang, a store that could abort the process):
//   --click          click ON of LED 1: click-boxes, lamps, tooltip, tooltip-length, idle
//   --setup          open "Setup COM" and close it: the longest port list tooltip, the first
//   --ok SPEED       open "Setup COM", pick SPEED, press OK: ok-boxes, ok-closed, port-after
//   --ports          open "Porte seriali": ports-com1 (the first port's device cell),
//                    ports-com1-state and ports-com1-tip (its state cell and that cell's
//                    tooltip) and ports-longest (the longest cell or tooltip)
//   --await-change MS
//                    with "Porte seriali" open, serve the event loop until Com1's state cell
//                    changes (the window reads again on its watch's changes) or MS pass: refresh-ms
//                    (-1 when it did not change) and refresh-com1-state
//   --assign N DEV   in "Porte seriali", bind ComN to DEV with Assegna: assign-boxes
//   --remove N       in "Porte seriali", Rimuovi for ComN: remove-boxes
//   --hangup-under-box
//                    serve Com1 with a silent board of its own that hangs up while the
//                    no-answer box is open, and click; then click again on a new board:
//                    device, lamps-before, click-*, lamps, idle, responsive, next-*
// Start-up itself prints startup-ms, window, boxes, panel1 and port; the last line is peak-kb,
// the most memory the process held.

#include "e2e/faultrig.h"
#include "e2e/simprocess.h"

#include "device/systemserialport.h"
#include "settings/comsetform.h"
#include "settings/portsform.h"
#include "support/testapp.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdio>

namespace {

void print(const char *name, const QString &value)
{
    QString line = value;
    line.replace(u'\n', u' ');
    std::printf("%s=%s\n", name, line.toUtf8().constData());
    std::fflush(stdout);
}

QString peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).trimmed().split(' ').value(0));
    }
    return QStringLiteral("?");
}

void click(FaultPanel &panel)
{
    const ClickResult result = panel.click(QStringLiteral("Command1_0"));
    print("click-boxes", describeBoxes(result.boxes));
    print("lamps", panel.lamps());
    const QString tip = panel.panel2ToolTip();
    print("tooltip", tip);
    print("tooltip-length", QString::number(tip.size()));
    print("idle", panel.idle() ? QStringLiteral("yes") : QStringLiteral("no"));
}

void setup(FaultPanel &panel)
{
    QPointer<ComSetForm> form = panel.setupCom();
    auto *ports = form->findChild<QComboBox *>(QStringLiteral("cboPort"));
    qsizetype longest = 0;
    for (int i = 0; i < ports->count(); ++i)
        longest = qMax(longest, ports->itemData(i, Qt::ToolTipRole).toString().size());
    print("port-tip-1", ports->itemData(0, Qt::ToolTipRole).toString());
    print("longest-port-tip", QString::number(longest));
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void ok(FaultPanel &panel, const QString &speed)
{
    const FaultPanel::OkResult result = panel.okWithSpeed(speed);
    print("ok-boxes", describeBoxes(result.boxes));
    print("ok-closed", result.closed ? QStringLiteral("yes") : QStringLiteral("no"));
    print("port-after", panel.port->settings());
}

// "Porte seriali" from the menu, the window kept open for the steps after it.
PortsForm *portsWindow(FaultPanel &panel)
{
    if (!panel.app.app()->portsWindow())
        panel.app.choose(QStringLiteral("porte_seriali"));
    return panel.app.app()->portsWindow();
}

// What the port window shows: the first port's device cell, and the longest text of any
// cell or tooltip, which the port map may fill with anything.
void portsTable(FaultPanel &panel)
{
    auto *table = portsWindow(panel)->findChild<QTableWidget *>(QStringLiteral("tblPorts"));
    qsizetype longest = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        for (int c = 0; c < table->columnCount(); ++c) {
            if (const QTableWidgetItem *item = table->item(r, c))
                longest = qMax(longest, qMax(item->text().size(), item->toolTip().size()));
        }
    }
    const QTableWidgetItem *first = table->item(0, 1);
    const QTableWidgetItem *state = table->item(0, 2);
    print("ports-com1", first ? first->text() : QString());
    print("ports-com1-state", state ? state->text() : QString());
    print("ports-com1-tip", state ? state->toolTip() : QString());
    print("ports-longest", QString::number(longest));
}

// The port window left to refresh itself on its watch, as it does while the user looks at
// it, until what it shows for Com1 changes.
void awaitChange(FaultPanel &panel, int ms)
{
    auto *table = portsWindow(panel)->findChild<QTableWidget *>(QStringLiteral("tblPorts"));
    const auto com1 = [table] {
        const QTableWidgetItem *state = table->item(0, 2);
        return state ? state->text() : QString();
    };
    const QString before = com1();
    QElapsedTimer elapsed;
    elapsed.start();
    bool changed = false;
    {
        const Watchdog dog(QStringLiteral("the port window's refresh"), ms / 1000 + 10);
        changed = QTest::qWaitFor([&] { return com1() != before; }, ms);
    }
    print("refresh-ms", changed ? QString::number(elapsed.elapsed()) : QStringLiteral("-1"));
    print("refresh-com1-state", com1());
}

// Assegna or Rimuovi for Com<number>, as the user does it.
void bindInWindow(FaultPanel &panel, int number, const QString &device, bool remove)
{
    PortsForm *form = portsWindow(panel);
    form->findChild<QComboBox *>(QStringLiteral("cboPort"))->setCurrentIndex(number - 1);
    const qsizetype before = panel.boxes.shown.size();
    if (!remove) {
        auto *devices = form->findChild<QComboBox *>(QStringLiteral("cboDevice"));
        devices->setEditText(device);
    }
    {
        const Watchdog dog(remove ? QStringLiteral("Rimuovi") : QStringLiteral("Assegna"), 10);
        QTest::mouseClick(form->findChild<QPushButton *>(remove ? QStringLiteral("cmdRemove")
                                                                : QStringLiteral("cmdAssign")),
                          Qt::LeftButton);
    }
    print(remove ? "remove-boxes" : "assign-boxes", describeBoxes(panel.boxes.shown.mid(before)));
}

// A silent board that goes away while the user reads the no-answer box; then a board on
// a new line, as the user plugs the adapter in again.
int hangUpUnderTheBox(FaultPanel &panel)
{
    SimProcess sim;
    if (!sim.start({QStringLiteral("--silent")})) {
        print("error", sim.errorOutput());
        return 1;
    }
    panel.mapDevice(sim.devicePath());
    panel.reopen();
    print("device", sim.devicePath());
    panel.window->led_status(6);
    print("lamps-before", panel.lamps());
    panel.boxes.onShow = [&](const FakeBoxes::Box &box) {
        if (box.title != QStringLiteral("Attenzione") || !panel.port)
            return;
        sim.process().terminate();
        // The box is modal: the windows, and the port's notifiers, are served while it is open.
        if (!QTest::qWaitFor([&] { return !panel.port || !panel.port->portOpen(); }, 5000))
            print("error", QStringLiteral("the line stayed up while the box was open"));
    };
    const ClickResult fault = panel.click(QStringLiteral("Command1_0"));
    panel.boxes.onShow = nullptr;
    print("click-boxes", describeBoxes(fault.boxes));
    print("click-ms", QString::number(fault.ms));
    print("ticks", QString::number(fault.ticks));
    print("most-waiting", QString::number(fault.mostWaiting));
    print("lamps", panel.lamps());
    print("idle", panel.idle() ? QStringLiteral("yes") : QStringLiteral("no"));
    print("responsive", eventLoopResponds() ? QStringLiteral("yes") : QStringLiteral("no"));

    SimProcess board;
    if (!board.start({QStringLiteral("--initial"), QStringLiteral("1")})) {
        print("error", board.errorOutput());
        return 1;
    }
    panel.mapDevice(board.devicePath());
    const ClickResult next = panel.click(QStringLiteral("Command1_1"));
    print("next-boxes", describeBoxes(next.boxes));
    print("next-lamps", panel.lamps());
    print("next-idle", panel.idle() ? QStringLiteral("yes") : QStringLiteral("no"));
    print("settings-after", panel.port->settings());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qtApp(argc, argv);
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        LineApp app;
        app.start();
        std::printf("settings=%s port=%d boxes=%d panel=%s\n", qPrintable(app.port()->settings()),
                    int(app.port()->commPort()), int(app.boxes.shown.size()), qPrintable(app.panel(1)));
        return 0;
    }

    FaultPanel panel;
    if (args.contains(QStringLiteral("--hangup-under-box")))
        return hangUpUnderTheBox(panel);

    QElapsedTimer startup;
    startup.start();
    {
        const Watchdog dog(QStringLiteral("start-up"), 30);
        panel.reopen();
    }
    print("startup-ms", QString::number(startup.elapsed()));
    print("window", panel.window && panel.window->isVisible() ? QStringLiteral("shown") : QStringLiteral("hidden"));
    print("boxes", describeBoxes(panel.boxes.shown));
    print("panel1", panel.panel1());
    print("port", QStringLiteral("Com%1 %2").arg(panel.port->commPort()).arg(panel.port->settings()));
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--click")) {
            click(panel);
        } else if (args[i] == QStringLiteral("--setup")) {
            setup(panel);
        } else if (args[i] == QStringLiteral("--ok") && i + 1 < args.size()) {
            ok(panel, args[++i]);
        } else if (args[i] == QStringLiteral("--ports")) {
            portsTable(panel);
        } else if (args[i] == QStringLiteral("--await-change") && i + 1 < args.size()) {
            awaitChange(panel, args[++i].toInt());
        } else if (args[i] == QStringLiteral("--assign") && i + 2 < args.size()) {
            bindInWindow(panel, args[i + 1].toInt(), args[i + 2], false);
            i += 2;
        } else if (args[i] == QStringLiteral("--remove") && i + 1 < args.size()) {
            bindInWindow(panel, args[++i].toInt(), QString(), true);
        } else {
            print("error", QStringLiteral("unknown step ") + args[i]);
            return 2;
        }
    }
    print("peak-kb", peakKb());
    return 0;
}
