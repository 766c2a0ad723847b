#pragma once

#include "widgets/twips.h"

#include <QAnyStringView>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <vector>

class QComboBox;
class QTableWidget;
class QWidget;

// A window of fixed size whose controls stand where a table in twips puts them, turned into
// pixels through TwipsScale. The tables were drawn for the default font; should a face be
// wider than that for some text the window must show whole, the whole layout grows in
// steps until it fits, and the text keeps the size the user's font gives it.
//
// What must show whole is what the window names: a control's own text (a label's or a
// button's, an option's caption, a group box's title), the texts given for a list's field,
// and the heading and the texts given for a table's column. What the system reports (a
// device's description, say) is not held to it.
class TwipsLayout
{
public:
    // window: the window laid out, its client area width x height twips.
    TwipsLayout(QWidget *window, int width, int height);

    // Names control and puts it at its place in its parent, in twips.
    template<typename Widget>
    Widget *place(Widget *control, QAnyStringView name, int left, int top, int width, int height)
    {
        add(control, name, QRect(left, top, width, height));
        return control;
    }
    // The control's own text must show whole: a label's or a button's text (its access
    // key's mark taking no room) within its contents, as wide and as high; an option's
    // caption and a group box's title within the control's width.
    void mustShow(const QWidget *control);
    // Texts list must show whole in its field, whether or not they are its items yet.
    void mustShow(const QComboBox *list, const QStringList &texts);
    // A column of table, width twips wide; its heading and the texts given must show whole.
    void column(QTableWidget *table, int column, int width, const QStringList &texts = {});
    // The least width, in twips, that any column of table is given or can be made.
    void leastColumnWidth(QTableWidget *table, int width);

    // Lays the window out at scale, then grows it by 5% at a time, up to three times the
    // size, until every text fits.
    void fit(TwipsScale scale);

private:
    struct Control
    {
        QWidget *widget;
        QRect twips;
    };
    struct List
    {
        const QComboBox *list;
        QStringList texts;
    };
    struct Column
    {
        QTableWidget *table;
        int column;
        int width;
        QStringList texts;
    };
    struct LeastWidth
    {
        QTableWidget *table;
        int width;
    };

    void add(QWidget *control, QAnyStringView name, const QRect &twips);
    void layOut(const TwipsScale &scale) const;
    bool fits() const;

    QWidget *m_window;
    QSize m_size;
    std::vector<Control> m_controls;
    std::vector<const QWidget *> m_captions;
    std::vector<List> m_lists;
    std::vector<Column> m_columns;
    std::vector<LeastWidth> m_leastWidths;
};
