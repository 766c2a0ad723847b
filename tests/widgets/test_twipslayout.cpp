// The layout's growth for each kind of text it holds whole. At the default font the
// windows' own tests see only a heading grow the port window; here every rule is made to
// fail by one pixel, so that one step of 5% is needed, or made to hold.
#include "widgets/twipslayout.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

const QString caption = QStringLiteral("Impostazioni connessione");

// One control of a kind, how much of its text it cuts at its size now, and how it is set
// to a size in pixels by hand or handed to the layout in twips.
struct Case
{
    QWidget *control = nullptr;
    std::function<int()> lacking;            // pixels short of showing the text whole
    std::function<void(int)> resize;         // the measured side, in pixels
    std::function<void(TwipsLayout &, int)> place;  // the measured side, in twips
};

int advance(const QWidget *w, const QString &text)
{
    return w->fontMetrics().horizontalAdvance(QString(text).remove(u'&'));
}

Case make(const QString &kind, QWidget *window)
{
    Case c;
    // 600 twips high, as it is measured: 40 pixels. Held to its own text, or only placed.
    const bool held = !kind.endsWith(QLatin1String(", only placed"));
    const auto placeWidth = [held](QWidget *w) {
        return [w, held](TwipsLayout &layout, int width) {
            layout.place(w, "control", 15, 15, width, 600);
            if (held)
                layout.mustShow(w);
        };
    };
    const auto resizeWidth = [](QWidget *w) { return [w](int width) { w->resize(width, 40); }; };
    if (kind == QLatin1String("label") || kind == QLatin1String("label with an access key")) {
        auto *label = new QLabel(kind == QLatin1String("label") ? caption : QStringLiteral("&Dispositivi trovati"),
                                 window);
        c.control = label;
        c.lacking = [label] { return advance(label, label->text()) - label->contentsRect().width(); };
        c.resize = resizeWidth(label);
        c.place = placeWidth(label);
    } else if (kind == QLatin1String("label's height")) {
        auto *label = new QLabel(caption, window);
        c.control = label;
        c.lacking = [label] { return label->fontMetrics().height() - label->contentsRect().height(); };
        c.resize = [label](int height) { label->resize(600, height); };
        c.place = [label](TwipsLayout &layout, int height) {
            layout.place(label, "control", 15, 15, 9000, height);
            layout.mustShow(label);
        };
    } else if (kind.startsWith(QLatin1String("button"))) {
        auto *button = new QPushButton(QStringLiteral("&Assegna"), window);
        c.control = button;
        c.lacking = [button] {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            return advance(button, button->text())
                - button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
        };
        c.resize = resizeWidth(button);
        c.place = placeWidth(button);
    } else if (kind == QLatin1String("option")) {
        auto *option = new QRadioButton(caption, window);
        c.control = option;
        c.lacking = [option] { return option->sizeHint().width() - option->width(); };
        c.resize = resizeWidth(option);
        c.place = placeWidth(option);
    } else if (kind == QLatin1String("group box")) {
        auto *box = new QGroupBox(caption, window);
        c.control = box;
        c.lacking = [box] {
            QStyleOptionGroupBox option;
            option.initFrom(box);
            option.text = box->title();
            option.lineWidth = 1;
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            const QRect title =
                box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
            return title.right() + 1 - box->width();
        };
        c.resize = resizeWidth(box);
        c.place = placeWidth(box);
    } else if (kind == QLatin1String("list, not yet filled")) {
        auto *list = new QComboBox(window);
        c.control = list;
        c.lacking = [list] {
            QStyleOptionComboBox option;
            option.initFrom(list);
            return advance(list, caption)
                - list->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
                      .width();
        };
        // As high as the windows' lists: 315 twips.
        c.resize = [list](int width) { list->resize(width, 21); };
        c.place = [list](TwipsLayout &layout, int width) {
            layout.place(list, "control", 15, 15, width, 315);
            layout.mustShow(list, {QStringLiteral("9600"), caption});
        };
    } else if (kind == QLatin1String("column heading") || kind == QLatin1String("column's texts")) {
        const bool heading = kind == QLatin1String("column heading");
        auto *table = new QTableWidget(1, 2, window);
        table->setHorizontalHeaderLabels({heading ? caption : QStringLiteral("Porta"), QStringLiteral("Stato")});
        c.control = table;
        c.lacking = [table, heading] {
            const int width = table->columnWidth(0);
            if (!heading) {
                // A cell sets its text in from the focus frame's margins.
                const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
                return advance(table, caption) + 2 * margin - width;
            }
            const QHeaderView *header = table->horizontalHeader();
            QStyleOptionHeader option;
            option.initFrom(header);
            option.rect = QRect(0, 0, width, header->sizeHint().height());
            option.text = caption;
            return header->fontMetrics().horizontalAdvance(caption)
                - header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
        };
        c.resize = [table](int width) { table->setColumnWidth(0, width); };
        c.place = [table, heading](TwipsLayout &layout, int width) {
            layout.place(table, "control", 15, 15, 2400, 1200);
            layout.column(table, 0, width, heading ? QStringList() : QStringList{QStringLiteral("Com1"), caption});
        };
    }
    return c;
}

} // namespace

class TestTwipsLayout : public QObject
{
    Q_OBJECT
private slots:
    void growsUntilTheTextFits_data();
    void growsUntilTheTextFits();
};

void TestTwipsLayout::growsUntilTheTextFits_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("cut");  // pixels short of the text at the starting scale
    QTest::addColumn<QSize>("window");  // 3000 x 1500 twips, grown in steps of 5%
    QTest::addColumn<bool>("shown");  // the text shows whole afterwards
    const QSize unchanged(200, 100);
    const QSize oneStep(210, 105);
    QTest::newRow("label, wide enough") << "label" << 0 << unchanged << true;
    QTest::newRow("label, a pixel too narrow") << "label" << 1 << oneStep << true;
    QTest::newRow("label with an access key, wide enough") << "label with an access key" << 0 << unchanged << true;
    QTest::newRow("label, a pixel too low") << "label's height" << 1 << oneStep << true;
    QTest::newRow("button, wide enough") << "button" << 0 << unchanged << true;
    QTest::newRow("button, a pixel too narrow") << "button" << 1 << oneStep << true;
    QTest::newRow("button only placed, a pixel too narrow") << "button, only placed" << 1 << unchanged << false;
    QTest::newRow("option, a pixel too narrow") << "option" << 1 << oneStep << true;
    QTest::newRow("group box, a pixel too narrow for its title") << "group box" << 1 << oneStep << true;
    QTest::newRow("list not yet filled, wide enough") << "list, not yet filled" << 0 << unchanged << true;
    QTest::newRow("list not yet filled, a pixel too narrow") << "list, not yet filled" << 1 << oneStep << true;
    QTest::newRow("column, a pixel too narrow for its heading") << "column heading" << 1 << oneStep << true;
    QTest::newRow("column, wide enough for its texts") << "column's texts" << 0 << unchanged << true;
    QTest::newRow("column, a pixel too narrow for a text") << "column's texts" << 1 << oneStep << true;
    // 1.05 to the 23rd power is the first step past three times.
    QTest::newRow("label, far too narrow: three times at most") << "label" << 1000 << QSize(614, 307) << false;
}

void TestTwipsLayout::growsUntilTheTextFits()
{
    QFETCH(QString, kind);
    QFETCH(int, cut);
    QFETCH(QSize, window);
    QFETCH(bool, shown);

    QWidget form;
    Case c = make(kind, &form);
    QVERIFY2(c.control, qPrintable(kind));
    // The least size, in pixels, at which the text shows whole as the style draws it.
    int whole = 1;
    for (c.resize(whole); c.lacking() > 0 && whole < 2000; c.resize(whole))
        ++whole;
    // One step of 5% gains at least a pixel from 10 pixels on.
    QVERIFY2(whole > 10 && whole < 2000, qPrintable(QString::number(whole)));
    const int side = std::max(1, whole - cut);

    TwipsLayout layout(&form, 3000, 1500);
    c.place(layout, side * 15);
    layout.fit(TwipsScale(1.0));
    QCOMPARE(form.size(), window);
    QVERIFY2((c.lacking() <= 0) == shown, qPrintable(QString::number(c.lacking())));
}

QTEST_MAIN(TestTwipsLayout)
#include "test_twipslayout.moc"
