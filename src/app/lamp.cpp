#include "app/lamp.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>

namespace {

class LampAccessible : public QAccessibleWidget
{
public:
    explicit LampAccessible(Lamp *lamp) : QAccessibleWidget(lamp, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override
    {
        const auto *lamp = static_cast<const Lamp *>(widget());
        switch (t) {
        case QAccessible::Value:
            return lamp->stateText();
        // The state goes in the description too: it is what a desktop without a text
        // value for a picture (AT-SPI) reads out and announces when it changes.
        case QAccessible::Description:
            return lamp->descriptionText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
};

QAccessibleInterface *lampAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("Lamp") && object && object->isWidgetType())
        return new LampAccessible(static_cast<Lamp *>(object));
    return nullptr;
}

} // namespace

QColor Lamp::fromBgr(quint32 bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

Lamp::Lamp(QWidget *parent) : QWidget(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(lampAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
}

bool Lamp::isOn() const
{
    return m_fill == fromBgr(onBgr);
}

QString Lamp::stateText() const
{
    return isOn() ? tr("acceso") : tr("spento");
}

QString Lamp::descriptionText() const
{
    return m_name.isEmpty() ? stateText() : stateText() + QStringLiteral(", ") + m_name;
}

void Lamp::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    QAccessibleEvent descriptionChanged(this, QAccessible::DescriptionChanged);
    announce(&descriptionChanged);
}

void Lamp::setFillColor(const QColor &colour)
{
    if (colour == m_fill)
        return;
    const bool wasOn = isOn();
    m_fill = colour;
    update();
    if (isOn() != wasOn) {
        QAccessibleValueChangeEvent valueChanged(this, stateText());
        announce(&valueChanged);
        QAccessibleEvent descriptionChanged(this, QAccessible::DescriptionChanged);
        announce(&descriptionChanged);
    }
}

void Lamp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    takeBackground();
}

void Lamp::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if ((event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange) && isVisible())
        takeBackground();
}

// Laid out again (a change of screen or scale): the corner now stands elsewhere.
void Lamp::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        takeBackground();
}

void Lamp::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    if (isVisible())
        takeBackground();
}

// A lamp painted over its frame makes the frame paint itself beneath it first, which under
// a style that draws frames as paths costs several times the lamp's own painting. The
// frame's inside is one flat colour where the lamp stands: taken once at a corner, it lets
// the lamp paint its whole rectangle alone, so that its repaint after an answer is quick.
void Lamp::takeBackground()
{
    QWidget *frame = parentWidget();
    m_background = QColor();
    if (frame) {
        QImage corner(1, 1, QImage::Format_ARGB32_Premultiplied);
        corner.fill(Qt::transparent);
        frame->render(&corner, QPoint(), QRegion(QRect(geometry().topLeft(), QSize(1, 1))),
                      QWidget::DrawWindowBackground);
        m_background = corner.pixelColor(0, 0);
    }
    setAttribute(Qt::WA_OpaquePaintEvent, m_background.isValid() && m_background.alpha() == 255);
}

void Lamp::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent))
        painter.fillRect(rect(), m_background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(m_fill);
    const int side = qMin(width(), height()) - 1;
    QRectF circle(0, 0, side, side);
    circle.moveCenter(QRectF(rect()).center());
    painter.drawEllipse(circle);
}
