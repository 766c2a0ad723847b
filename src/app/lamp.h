#pragma once

#include <QAccessible>
#include <QColor>
#include <QWidget>

// A round lamp: the largest circle that fits the widget, centred, filled with one colour.
// To a screen reader it is a picture named by its accessible name ("LED 1") whose value
// reads "acceso" or "spento", announced when it flips.
class Lamp : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor)
public:
    // The colours as the board's panel has always given them, 0xBBGGRR.
    static constexpr quint32 onBgr = 0x0000FF;
    static constexpr quint32 offBgr = 0x000080;
    static QColor fromBgr(quint32 bgr);

    explicit Lamp(QWidget *parent = nullptr);

    QColor fillColor() const { return m_fill; }
    void setFillColor(const QColor &colour);

    // Lit when it shows the on colour.
    bool isOn() const;
    // "acceso" or "spento".
    QString stateText() const;

    // The name the user gave the output, if any: the description reads "acceso, Pompa".
    QString name() const { return m_name; }
    void setName(const QString &name);
    // The state, then the name when there is one.
    QString descriptionText() const;

    // Where a flip's accessibility events go: on to the desktop's screen reader. Without a
    // reader's bridge (the offscreen platform has none) Qt drops them unseen, so a test
    // puts a recorder here.
    static inline void (*announce)(QAccessibleEvent *event) = &QAccessible::updateAccessibility;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_fill;
    QString m_name;
};
