// The four windows under desktop fonts from 8 to 16 points and at 96 and 144 dpi: every
// caption fits its control, and the layouts grow with the font and the dpi rather than
// cutting the texts. CTest runs this suite once per dpi (see CMakeLists.txt); each run
// takes the rows of the table for the dpi it finds.

#include "about/infoapp.h"
#include "app/mainwindow.h"
#include "base/appinfo.h"
#include "base/language.h"
#include "settings/comsetform.h"
#include "settings/portsform.h"
#include "support/desktopfont.h"
#include "support/testapp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

struct Row
{
    const char *name;
    int dpi;
    double points;  // the desktop font
    QSize main;     // client area of the main window
    QSize comSet;   // the settings window
    QSize about;    // the About window
    double comSetPoints;  // the settings window's text
};

// Sizes in pixels: twips over 15 at 96 dpi and over 10 at 144, times the font's size
// over 9 points where it is larger. The port window sizes itself to its contents, within
// the screen (test_portsfit.cpp).
const Row rows[] = {
    {"8 pt, 96 dpi", 96, 8, {362, 229}, {401, 284}, {312, 183}, 7.5},
    {"9 pt (default), 96 dpi", 96, 9, {362, 229}, {401, 284}, {312, 183}, 7.5},
    {"10 pt, 96 dpi", 96, 10, {402, 254}, {446, 316}, {347, 203}, 8.333},
    {"11 pt, 96 dpi", 96, 11, {442, 280}, {490, 347}, {381, 224}, 9.167},
    {"12 pt, 96 dpi", 96, 12, {483, 305}, {535, 379}, {416, 244}, 10},
    {"14 pt, 96 dpi", 96, 14, {563, 356}, {624, 442}, {485, 285}, 11.667},
    {"16 pt, 96 dpi", 96, 16, {644, 407}, {713, 505}, {555, 325}, 13.333},
    {"9 pt (default), 144 dpi", 144, 9, {543, 344}, {602, 426}, {468, 275}, 7.5},
    {"12 pt, 144 dpi", 144, 12, {724, 458}, {802, 568}, {624, 366}, 10},
    {"16 pt, 144 dpi", 144, 16, {965, 611}, {1069, 757}, {832, 488}, 13.333},
};

int runningDpi()
{
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
}

// What of a control's text does not fit, one line each: empty when all of it shows.
QStringList clipped(const QWidget *w)
{
    const QFontMetrics fm = w->fontMetrics();
    const auto tooWide = [&](const QString &text, int room) {
        const int needed = fm.horizontalAdvance(QString(text).remove(u'&'));
        return needed > room ? QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                                   .arg(w->objectName(), text).arg(needed).arg(room)
                             : QString();
    };
    const auto tooLow = [&](int room) {
        return fm.height() > room ? QStringLiteral("%1: text %2 px high, has %3")
                                        .arg(w->objectName()).arg(fm.height()).arg(room)
                                  : QString();
    };
    QStringList out;
    if (auto *box = qobject_cast<const QGroupBox *>(w)) {
        if (box->title().isEmpty())
            return out;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        if (title.right() >= box->width())
            out << QStringLiteral("%1: title ends at %2 in a box %3 wide")
                      .arg(box->objectName()).arg(title.right()).arg(box->width());
    } else if (auto *button = qobject_cast<const QPushButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        out << tooWide(button->text(), room.width()) << tooLow(room.height());
    } else if (auto *radio = qobject_cast<const QRadioButton *>(w)) {
        QStyleOptionButton option;
        option.initFrom(radio);
        option.text = radio->text();
        const QRect room = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        out << tooWide(radio->text(), room.width()) << tooLow(radio->height());
    } else if (auto *list = qobject_cast<const QComboBox *>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        const QRect room = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                         QStyle::SC_ComboBoxEditField, list);
        for (int i = 0; i < list->count(); ++i)
            out << tooWide(list->itemText(i), room.width());
        out << tooLow(room.height());
    } else if (auto *label = qobject_cast<const QLabel *>(w)) {
        const QRect room = label->contentsRect();
        if (label->wordWrap())  // may wrap, never be cut at the bottom
            out << (label->heightForWidth(label->width()) > label->height()
                        ? QStringLiteral("%1: wrapped text taller than the line").arg(label->objectName())
                        : QString());
        else {
            // A framed label sets its text in from the frame by half an "x".
            const int indent = label->frameWidth() > 0 && label->indent() < 0
                ? fm.horizontalAdvance(u'x') / 2
                : std::max(0, label->indent());
            out << tooWide(label->text(), room.width() - indent) << tooLow(room.height());
        }
    } else if (auto *table = qobject_cast<const QTableWidget *>(w)) {
        // Each heading within its column, each cell's text within its column and row.
        const QHeaderView *header = table->horizontalHeader();
        for (int c = 0; c < table->columnCount(); ++c) {
            QStyleOptionHeader option;
            option.initFrom(header);
            option.rect = QRect(0, 0, header->sectionSize(c), header->height());
            option.text = table->horizontalHeaderItem(c)->text();
            const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
            const QFontMetrics hm = header->fontMetrics();
            if (hm.horizontalAdvance(option.text) > room.width() || hm.height() > room.height())
                out << QStringLiteral("%1: heading \"%2\" needs %3x%4 px, has %5x%6")
                           .arg(w->objectName(), option.text)
                           .arg(hm.horizontalAdvance(option.text)).arg(hm.height())
                           .arg(room.width()).arg(room.height());
        }
        for (int r = 0; r < table->rowCount(); ++r) {
            for (int c = 0; c < table->columnCount(); ++c) {
                const QTableWidgetItem *item = table->item(r, c);
                if (!item || item->text().isEmpty())
                    continue;
                const int needed = table->sizeHintForIndex(table->model()->index(r, c)).width();
                if (needed > header->sectionSize(c))
                    out << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                               .arg(w->objectName(), item->text()).arg(needed).arg(header->sectionSize(c));
            }
            out << tooLow(table->rowHeight(r));
        }
    } else if (auto *tabs = qobject_cast<const QTabWidget *>(w)) {
        const QRect tab = tabs->tabBar()->tabRect(0);
        out << tooWide(tabs->tabText(0), tab.width()) << tooLow(tab.height());
        if (tab.right() >= tabs->width())
            out << QStringLiteral("%1: the tab runs past the strip").arg(tabs->objectName());
    }
    out.removeAll(QString());
    return out;
}


void showLongTexts(FakeApp &rig);
QStringList cutTexts(FakeApp &rig);

// English for as long as it lives, then the locale the test was started with.
class English
{
public:
    English()
    {
        for (const char *name : names)
            saved.append(qgetenv(name));
        qunsetenv("LC_ALL");
        qunsetenv("LC_MESSAGES");
        qputenv("LANGUAGE", "en");
        qputenv("LANG", "en_US.UTF-8");
        Language::install(*qApp);
    }
    ~English()
    {
        for (int i = 0; i < 4; ++i) {
            if (saved.at(i).isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved.at(i));
        }
        Language::install(*qApp);
    }
    English(const English &) = delete;
    English &operator=(const English &) = delete;

private:
    static constexpr const char *names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    QList<QByteArray> saved;
};

} // namespace

class TestFontsDpi : public QObject
{
    Q_OBJECT
private slots:
    void captionsFit_data();
    void captionsFit();
    void englishFits_data();
    void englishFits();
};

void TestFontsDpi::captionsFit_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<QSize>("main");
    QTest::addColumn<QSize>("comSet");
    QTest::addColumn<QSize>("about");
    QTest::addColumn<double>("comSetPoints");
    int taken = 0;
    for (const Row &row : rows) {
        if (row.dpi != runningDpi())
            continue;
        QTest::newRow(row.name) << row.points << row.main << row.comSet << row.about
                                << row.comSetPoints;
        ++taken;
    }
    if (taken == 0)
        qFatal("no rows for %d dpi", runningDpi());
}

void TestFontsDpi::captionsFit()
{
    QFETCH(double, points);
    QFETCH(QSize, main);
    QFETCH(QSize, comSet);
    QFETCH(QSize, about);
    QFETCH(double, comSetPoints);

    const DesktopFont font(points);
    FakeApp rig;
    showLongTexts(rig);
    QCOMPARE(rig.panel(1), QStringLiteral("Vandelo 1.0"));
    QCOMPARE(rig.panel(2), QStringLiteral("STATO COM  16: Disconnesso"));
    rig.choose(QStringLiteral("com_set"));
    rig.choose(QStringLiteral("About"));
    rig.choose(QStringLiteral("porte_seriali"));

    QCOMPARE(rig.window()->centralWidget()->size(), main);
    QCOMPARE(rig.app()->settingsWindow()->size(), comSet);
    QCOMPARE(rig.app()->aboutWindow()->size(), about);
    // The port window takes the size its contents ask, within the screen (test_portsfit
    // checks it on a laptop's screen); that its texts fit is checked below.
    // The settings window's text grows with the desktop's, no longer cut back to fit.
    QVERIFY2(qAbs(rig.app()->settingsWindow()->font().pointSizeF() - comSetPoints) < 0.01,
             qPrintable(QString::number(rig.app()->settingsWindow()->font().pointSizeF())));
    QCOMPARE(rig.window()->font().pointSizeF(), points);

    const QStringList problems = cutTexts(rig);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
}

void TestFontsDpi::englishFits_data()
{
    QTest::addColumn<double>("points");
    for (const Row &row : rows) {
        if (row.dpi == runningDpi())
            QTest::newRow(row.name) << row.points;
    }
}

// The English captions, most of them longer or shorter than the Italian, fit as whole at
// every font size too; the windows' sizes are the Italian's business.
void TestFontsDpi::englishFits()
{
    QFETCH(double, points);

    const English english;
    const DesktopFont font(points);
    FakeApp rig;
    showLongTexts(rig);
    QCOMPARE(rig.panel(2), QStringLiteral("COM STATUS  16: Disconnected"));
    rig.choose(QStringLiteral("com_set"));
    rig.choose(QStringLiteral("About"));
    rig.choose(QStringLiteral("porte_seriali"));
    const QStringList problems = cutTexts(rig);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QStringLiteral("\n"))));
}

namespace {

void showLongTexts(FakeApp &rig)
{
    // The port window's longer texts: a bound port the user may not open, one held by
    // another program, and a USB adapter found with all its details.
    rig.lister.put(QStringLiteral("/dev/rfcomm0"), PortSurvey::State::NotAccessible, QStringLiteral("dialout"));
    rig.lister.put(QStringLiteral("/dev/ttyACM0"), PortSurvey::State::Busy, QString(), 4242, QStringLiteral("minicom"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM2"), QStringLiteral("/dev/rfcomm0"));
    rig.store.put(AppInfo::portsSection, QStringLiteral("COM3"), QStringLiteral("/dev/ttyACM0"));
    rig.lister.add(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                   QStringLiteral("A50285BI"));
    rig.start();
    // The longer of the port texts: a two-digit port.
    rig.port()->number = 16;
    rig.answerWith("1\r\n");
    QTest::mouseClick(rig.button(QStringLiteral("Command1_0")), Qt::LeftButton);
}

QStringList cutTexts(FakeApp &rig)
{
    QStringList problems;
    for (QWidget *top : {static_cast<QWidget *>(rig.window()),
                         static_cast<QWidget *>(rig.app()->settingsWindow()),
                         static_cast<QWidget *>(rig.app()->aboutWindow()),
                         static_cast<QWidget *>(rig.app()->portsWindow())}) {
        if (!QTest::qWaitForWindowExposed(top)) {
            problems << top->objectName() + QStringLiteral(" was never shown");
            continue;
        }
        for (const QWidget *w : top->findChildren<QWidget *>()) {
            if (w->isVisible()) {
                for (const QString &p : clipped(w))
                    problems << top->objectName() + QStringLiteral(" / ") + p;
            }
        }
    }
    // The About lines lie one under the other, none over the next.
    QList<const QWidget *> lines;
    for (int i = 0; i < 4; ++i)
        lines << rig.find(QStringLiteral("Label1_%1").arg(i));
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i]->geometry().bottom() >= lines[i + 1]->y())
            problems << QStringLiteral("About / %1 runs into %2")
                            .arg(lines[i]->objectName(), lines[i + 1]->objectName());
    }
    return problems;
}

} // namespace

QTEST_MAIN(TestFontsDpi)
#include "test_fontsdpi.moc"
