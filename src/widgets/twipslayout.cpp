/*
 * Sets out a fixed-size window from positions in twips, then enlarges the whole layout until the
 * texts named for it fit. Controls, captions, list texts and columns are first recorded, which
 * moves nothing, so they must all be in before fit() is called. fit() then alternates layOut(),
 * which turns the records into pixels at one scale, with fits(), which measures the texts against
 * the geometry just set. The records hold plain pointers, so the widgets must still exist at that
 * point.
 */
#include "widgets/twipslayout.h"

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

#include <algorithm>

namespace {

// A caption set whole in room: its access key's mark takes no width.
bool setsIn(const QFontMetrics &fm, const QString &caption, const QRect &room)
{
    // remove() edits the string in place, hence the copy.
    return fm.horizontalAdvance(QString(caption).remove(u'&')) <= room.width()
        && fm.height() <= room.height();
}

// Where the style draws a group box's title; it runs past the box when the box is too
// narrow for it.
QRect titleRect(const QGroupBox *box)
{
    // QGroupBox keeps its own initStyleOption() protected, so what the style needs to place the
    // title is filled in by hand.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
}

// Each kind of control is measured in its own way. A label's text is measured as a single line, so
// a wrapping label passes only if all of it fits on one.
bool captionFits(const QWidget *control)
{
    if (const auto *label = qobject_cast<const QLabel *>(control))
        return setsIn(label->fontMetrics(), label->text(), label->contentsRect());
    if (const auto *button = qobject_cast<const QPushButton *>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        return setsIn(button->fontMetrics(), button->text(),
                      button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button));
    }
    // The size hint counts the indicator and its spacing as well as the caption.
    if (const auto *option = qobject_cast<const QRadioButton *>(control))
        return option->sizeHint().width() <= option->width();
    // right() is the last pixel inside the rectangle: in a box 100 wide, a title ending at 99 fits
    // and one ending at 100 does not.
    if (const auto *box = qobject_cast<const QGroupBox *>(control))
        return titleRect(box).right() < box->width();
    // Any other kind of control passes, so naming one in mustShow() has no effect.
    return true;
}

// The headings' row at least as tall as a line of their text. The header's own height hint
// can leave its labels a pixel short of that under Windows' text layout; the height does not
// follow the window's scale, so growing the window would not help.
void fitHeadingsHeight(QTableWidget *t)
{
    QHeaderView *header = t->horizontalHeader();
    const int hinted = header->sizeHint().height();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.rect = QRect(0, 0, header->defaultSectionSize(), hinted);
    const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    // For example, a hint of 22 that leaves the label 15 pixels for a 16-pixel line lacks 1, so
    // the minimum becomes 23.
    const int lacking = header->fontMetrics().height() - room.height();
    if (lacking > 0)
        header->setMinimumHeight(hinted + lacking);
}

} // namespace

TwipsLayout::TwipsLayout(QWidget *window, int width, int height) : m_window(window), m_size(width, height)
{
}

void TwipsLayout::add(QWidget *control, QAnyStringView name, const QRect &twips)
{
    control->setObjectName(name.toString());
    m_controls.push_back({control, twips});
}

void TwipsLayout::mustShow(const QWidget *control)
{
    m_captions.push_back(control);
}

void TwipsLayout::mustShow(const QComboBox *list, const QStringList &texts)
{
    m_lists.push_back({list, texts});
}

void TwipsLayout::column(QTableWidget *table, int column, int width, const QStringList &texts)
{
    m_columns.push_back({table, column, width, texts});
}

void TwipsLayout::leastColumnWidth(QTableWidget *table, int width)
{
    m_leastWidths.push_back({table, width});
}

void TwipsLayout::layOut(const TwipsScale &scale) const
{
    m_window->setFixedSize(scale.size(m_size.width(), m_size.height()));
    // Pixels are worked out afresh from the twips at each scale, so rounding does not build up as
    // the layout grows.
    for (const Control &c : m_controls)
        c.widget->setGeometry(scale.rect(c.twips.left(), c.twips.top(), c.twips.width(), c.twips.height()));
    for (const Column &c : m_columns)
        c.table->setColumnWidth(c.column, scale.px(c.width));
    for (const LeastWidth &l : m_leastWidths)
        l.table->horizontalHeader()->setMinimumSectionSize(scale.px(l.width));
}

bool TwipsLayout::fits() const
{
    for (const QWidget *control : m_captions) {
        if (!captionFits(control))
            return false;
    }
    for (const List &l : m_lists) {
        // The field is narrower than the list, as the style takes room for the arrow and frame.
        QStyleOptionComboBox option;
        option.initFrom(l.list);
        const int room = l.list->style()
                             ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, l.list)
                             .width();
        for (const QString &text : l.texts) {
            if (l.list->fontMetrics().horizontalAdvance(text) > room)
                return false;
        }
    }
    for (const Column &c : m_columns) {
        const QHeaderView *header = c.table->horizontalHeader();
        QStyleOptionHeader heading;
        heading.initFrom(header);
        heading.rect = QRect(0, 0, c.table->columnWidth(c.column), header->sizeHint().height());
        // The column must have a header item by now, since the heading is read straight from it.
        heading.text = c.table->horizontalHeaderItem(c.column)->text();
        const QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &heading, header);
        // Only the width is tested; fit() has already seen to the height.
        if (header->fontMetrics().horizontalAdvance(heading.text) > room.width())
            return false;
        // A cell sets its text in from the focus frame's margins.
        const int cellRoom = c.table->columnWidth(c.column)
            - 2 * (c.table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, c.table) + 1);
        // With a margin of 2, a column 80 pixels wide leaves 80 - 2 * 3 = 74 for the text.
        for (const QString &text : c.texts) {
            if (c.table->fontMetrics().horizontalAdvance(text) > cellRoom)
                return false;
        }
    }
    return true;
}

void TwipsLayout::fit(TwipsScale scale)
{
    std::vector<QTableWidget *> tables;
    for (const Column &c : m_columns) {
        // A table has one record per column, but its headings need fitting only once.
        if (std::find(tables.begin(), tables.end(), c.table) == tables.end())
            tables.push_back(c.table);
    }
    for (QTableWidget *t : tables)
        fitHeadingsHeight(t);
    layOut(scale);
    // Taken from the starting scale, before the loop changes it. At 5% a step that allows at most
    // 23 steps (1.05^22 is about 2.93, 1.05^23 about 3.07); if a text still does not fit, the last
    // layout stays.
    const double most = scale.factor() * 3;
    while (!fits() && scale.factor() < most) {
        scale = scale.grownBy(1.05);
        layOut(scale);
    }
}
