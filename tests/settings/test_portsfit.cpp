// The port window sizes itself to what it shows, at every desktop font: no column of its
// tables cut, within the screen's free area (CTest runs it on a 1366 x 768 screen, a small
// laptop's), and it grows when a refresh brings a longer text.

#include "base/appinfo.h"
#include "settings/portsform.h"
#include "support/desktopfont.h"
#include "support/testapp.h"

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

namespace {

// Each column narrower than its heading or one of its cells, one line each.
QStringList cutColumns(const QTableWidget *table)
{
    // What the view itself would make the column for its cells: the widest cell's hint.
    const auto cellsNeed = [table](int c) {
        int widest = 0;
        for (int r = 0; r < table->rowCount(); ++r)
            widest = std::max(widest, table->sizeHintForIndex(table->model()->index(r, c)).width());
        return widest;
    };
    QStringList out;
    const QHeaderView *header = table->horizontalHeader();
    for (int c = 0; c < table->columnCount(); ++c) {
        const int needed = std::max(cellsNeed(c), header->sectionSizeHint(c));
        if (header->sectionSize(c) < needed)
            out << QStringLiteral("%1 column %2 (%3): %4 px, needs %5")
                       .arg(table->objectName())
                       .arg(c)
                       .arg(table->horizontalHeaderItem(c)->text())
                       .arg(header->sectionSize(c))
                       .arg(needed);
    }
    return out;
}

bool scrollsSideways(const QTableWidget *table)
{
    return table->horizontalScrollBar()->isVisible() || table->horizontalScrollBar()->maximum() > 0;
}

bool showsEveryRow(const QTableWidget *table)
{
    return !table->verticalScrollBar()->isVisible();
}

} // namespace

class TestPortsFit : public QObject
{
    Q_OBJECT
private slots:
    void fitsItsContents_data();
    void fitsItsContents();
};

void TestPortsFit::fitsItsContents_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("everyPort");  // all sixteen ports without scrolling
    QTest::newRow("8 pt") << 8.0 << true;
    QTest::newRow("9 pt (default)") << 9.0 << true;
    QTest::newRow("12 pt") << 12.0 << false;
    QTest::newRow("16 pt") << 16.0 << false;
}

void TestPortsFit::fitsItsContents()
{
    QFETCH(double, points);
    QFETCH(bool, everyPort);

    const DesktopFont font(points);
    FakeApp rig;
    // The longer texts of each column: a port bound to a device this user may not open,
    // one held by another program, an adapter by its stable name with all its details.
    rig.lister.put(QStringLiteral("/dev/rfcomm0"), PortSurvey::State::NotAccessible, QStringLiteral("dialout"));
    rig.lister.put(QStringLiteral("/dev/ttyACM0"), PortSurvey::State::Busy, QString(), 4242,
                   QStringLiteral("minicom"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM2"), QStringLiteral("/dev/rfcomm0"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM3"), QStringLiteral("/dev/ttyACM0"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM16"),
                  QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
    rig.lister.add(QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"),
                   QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"), QStringLiteral("A50285BI"));
    rig.lister.add(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                   QStringLiteral("A50285BI"));
    rig.start();
    rig.choose(QStringLiteral("porte_seriali"));
    PortsForm *form = rig.app()->portsWindow();
    QVERIFY(form);
    QVERIFY(QTest::qWaitForWindowExposed(form));
    auto *ports = rig.find<QTableWidget>(QStringLiteral("tblPorts"));
    auto *devices = rig.find<QTableWidget>(QStringLiteral("tblDevices"));

    QStringList cut = cutColumns(ports) + cutColumns(devices);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    // The whole window, its frame too, on the screen's free area.
    const QRect room = form->screen()->availableGeometry();
    QVERIFY2(room.contains(form->frameGeometry()),
             qPrintable(QStringLiteral("%1x%2 on %3x%4").arg(form->frameGeometry().width())
                            .arg(form->frameGeometry().height()).arg(room.width()).arg(room.height())));
    // Wide enough for every column, unless the screen is too narrow for a stable name's
    // length at a large font: then the window takes the screen's width and the table
    // scrolls, its columns still whole.
    const bool screenWide = form->frameGeometry().width() >= room.width() - 8;
    QVERIFY(!scrollsSideways(ports) || screenWide);
    QVERIFY(!scrollsSideways(devices) || screenWide);
    // On the laptop's screen only 16 points needs that (elsewhere the default offscreen
    // screen, 800 x 800, stands in).
    if (room.size() == QSize(1366, 768)) {
        QCOMPARE(screenWide, points >= 16);
        QVERIFY(!scrollsSideways(ports));
    }
    // A window held to a narrower screen may scroll sideways, and that bar takes a row.
    if (everyPort && !screenWide) {
        QVERIFY(showsEveryRow(ports));
        QVERIFY(showsEveryRow(devices));
        // Nothing held it back: it is the size its contents ask.
        QCOMPARE(form->size(), form->sizeHint());
    }

    // A refresh with a longer state and a new device with a long description: the
    // columns follow, and the window grows for them.
    const QSize before = form->size();
    rig.lister.put(QStringLiteral("/dev/ttyACM0"), PortSurvey::State::Busy, QString(), 4242,
                   QStringLiteral("a-program-with-a-rather-long-name"));
    rig.lister.add(QStringLiteral("/dev/ttyUSB1"), QStringLiteral("USB-Serial Controller with a long description"),
                   QStringLiteral("Prolific Technology Inc."), QStringLiteral("0123456789ABCDEF"));
    form->refresh();
    // The tables' scroll bars follow on the event loop's next pass.
    QApplication::processEvents();
    cut = cutColumns(ports) + cutColumns(devices);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    QVERIFY(room.contains(form->frameGeometry()));
    const bool nowScreenWide = form->frameGeometry().width() >= room.width() - 8;
    QVERIFY2(form->width() > before.width() || nowScreenWide,
             qPrintable(QStringLiteral("%1 px wide, as before").arg(form->width())));
    QVERIFY(!scrollsSideways(ports) || nowScreenWide);
    QVERIFY(!scrollsSideways(devices) || nowScreenWide);
}

QTEST_MAIN(TestPortsFit)
#include "test_portsfit.moc"
