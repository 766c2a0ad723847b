#include "about/infoapp.h"

#include "about/aboutlines.h"
#include "about/urlopener.h"
#include "widgets/showinfront.h"
#include "widgets/twips.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

#include <algorithm>

namespace {

// Colours are given as 0xBBGGRR: the link highlight 0xFF0000 is blue.
const QColor linkHighlight(0, 0, 255);
const QColor plainText(0, 0, 0);

// Blue and black are unreadable on a dark theme's background. A palette is dark when its
// text is lighter than its background; such a palette's own link and text colours are
// used instead. A light palette keeps the window's own blue and black.
bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::WindowText).lightnessF()
        > palette.color(QPalette::Window).lightnessF();
}

// To a screen reader the About window is a window, not an anonymous part of one.
class InfoAppAccessible : public QAccessibleWidget
{
public:
    explicit InfoAppAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Window) {}
};

QAccessibleInterface *infoAppAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("InfoApp") && object && object->isWidgetType())
        return new InfoAppAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// A line of the About window: reports the mouse moving over it and a click on it (left
// button pressed and released over the line, as a click on a label goes).
class InfoLine : public QLabel
{
    Q_OBJECT
public:
    explicit InfoLine(QWidget *parent) : QLabel(parent)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
        setWordWrap(true);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    }

    // The link line alone is reached by Tab (never by a click, which leaves the focus on
    // OK), and Enter or Space on it opens it as a click does.
    void takeKeyboard()
    {
        setFocusPolicy(Qt::TabFocus);
        m_keyboard = true;
    }

signals:
    void hovered();
    void clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (m_keyboard && !event->isAutoRepeat()
            && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
            event->accept();
            emit clicked();
            return;
        }
        QLabel::keyPressEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QLabel::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLabel::focusOutEvent(event);
        update();
    }
    // A label draws no focus of its own: the style's focus frame around the text shows
    // where Enter goes.
    void paintEvent(QPaintEvent *event) override
    {
        QLabel::paintEvent(event);
        if (!hasFocus())
            return;
        QStylePainter painter(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        const QRect text = fontMetrics().boundingRect(contentsRect(), int(alignment()) | Qt::TextWordWrap, this->text());
        option.rect = text.adjusted(-2, 0, 2, 0).intersected(rect());
        option.backgroundColor = palette().color(QPalette::Window);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        emit hovered();
        event->accept();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton)
            m_pressed = true;
        event->accept();
    }
    // The second press of a double-click is no click of its own: it would open the
    // address a second time.
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        m_pressed = false;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool click = event->button() == Qt::LeftButton && m_pressed
            && rect().contains(event->position().toPoint());
        if (event->button() == Qt::LeftButton)
            m_pressed = false;
        event->accept();
        if (click)
            emit clicked();
    }

private:
    bool m_pressed = false;
    bool m_keyboard = false;
};

// Keeps the width and the top-left corner; grows downwards when the text wraps onto
// further lines. Never shrinks below the laid-out height, so the line stays as easy
// to point at as it was drawn.
void fitHeight(QLabel *label)
{
    const int needed = label->heightForWidth(label->width());
    label->resize(label->width(), std::max(label->height(), needed));
}

// A white "i" on a blue disc, drawn rather than shipped so that the window needs no
// image file; shapes only, so it looks the same whatever fonts are installed.
QIcon drawIcon()
{
    QIcon icon;
    for (const int side : {16, 24, 32, 48}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(side / 32.0, side / 32.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 160));
        painter.drawEllipse(QRectF(1, 1, 30, 30));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(13.5, 6, 5, 5));
        painter.drawRoundedRect(QRectF(13.5, 13, 5, 13), 1.5, 1.5);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

InfoApp::InfoApp(UrlOpener &opener, QWidget *parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                  | Qt::WindowCloseButtonHint),
      m_opener(opener)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(infoAppAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setObjectName(QStringLiteral("Info_app"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Info"));
    setWindowIcon(drawIcon());
    // Moves over the margins turn the link line black.
    setMouseTracking(true);

    // The top-left corner of the client area sits at a fixed place on the screen: a
    // distance on the screen, which only the dpi changes. The window's own layout also
    // grows with a larger desktop font.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    const TwipsScale scale = TwipsScale::forWindow(this, font());
    const TwipsScale onScreen(logicalDpiY() / 96.0);
    setGeometry(QRect(origin + onScreen.point(3765, 3420), scale.size(4680, 2745)));

    m_frame = new QGroupBox(this);
    m_frame->setObjectName(QStringLiteral("Frame1"));
    m_frame->setGeometry(scale.rect(120, 0, 4455, 2655));
    // Moves over the frame's inside, the title and the button change nothing; without
    // this, those the children ignore would reach the margin handler above.
    m_frame->setAttribute(Qt::WA_NoMousePropagation);

    m_title = new QLabel(m_frame);
    m_title->setObjectName(QStringLiteral("Label3"));
    m_title->setGeometry(scale.rect(600, 120, 3255, 255));
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_title->setFocusPolicy(Qt::NoFocus);
    QFont titleFont = m_title->font();
    // Where MS Sans Serif is missing, as on Linux, the nearest sans-serif font stands in.
    titleFont.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif")});
    titleFont.setStyleHint(QFont::SansSerif);
    titleFont.setPointSizeF(9.75 * TwipsScale::fontGrowth(font(), logicalDpiY()));
    titleFont.setBold(true);
    titleFont.setUnderline(true);
    m_title->setFont(titleFont);

    const QRect lineRects[] = {
        scale.rect(105, 480, 4200, 195),
        scale.rect(120, 720, 4200, 195),
        scale.rect(120, 960, 4200, 195),
        scale.rect(120, 1560, 4200, 195),
    };
    for (int i = 0; i < int(m_lines.size()); ++i) {
        auto *line = new InfoLine(m_frame);
        line->setObjectName(QStringLiteral("Label1_%1").arg(i));
        line->setGeometry(lineRects[i]);
        connect(line, &InfoLine::hovered, this, [this, i] { setLinkHighlighted(i == linkLine); });
        if (i == linkLine) {
            connect(line, &InfoLine::clicked, this, &InfoApp::open_link);
            line->takeKeyboard();
            line->setAccessibleDescription(tr("Apre l'indirizzo nel browser"));
        }
        m_lines[i] = line;
    }

    m_ok = new QPushButton(tr("OK"), m_frame);
    m_ok->setObjectName(QStringLiteral("Command1"));
    m_ok->setGeometry(scale.rect(1560, 2040, 1335, 495));
    // Enter on the focused button presses it, as Return does on a dialog's button.
    m_ok->setAutoDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QWidget::close);
    // OK first, as the window opens; Tab then reaches the link.
    QWidget::setTabOrder(m_ok, m_lines[linkLine]);
    m_ok->setFocus();

    load();
}

InfoApp *InfoApp::showOnce(QPointer<InfoApp> &window, UrlOpener &opener)
{
    if (!window)
        window = new InfoApp(opener);
    showInFront(window);
    return window;
}

void InfoApp::load()
{
    m_title->setText(AboutLines::titleLine());
    m_lines[0]->setText(AboutLines::creditLine());
    m_lines[1]->setText(AboutLines::mailLine());
    m_lines[linkLine]->setText(AboutLines::webLine());
    m_lines[3]->setText(AboutLines::versionLine());
    for (QLabel *line : m_lines)
        fitHeight(line);
}

void InfoApp::open_link()
{
    const QString text = m_lines[linkLine]->text();
    m_opener.open(AboutLines::linkTarget(text), AboutLines::linkWorkingDirectory());
}

void InfoApp::mouseMoveEvent(QMouseEvent *event)
{
    setLinkHighlighted(false);
    event->accept();
}

void InfoApp::setLinkHighlighted(bool highlighted)
{
    QLabel *link = m_lines[linkLine];
    const QPalette &window = this->palette();
    QColor colour = highlighted ? linkHighlight : plainText;
    if (isDark(window))
        colour = window.color(highlighted ? QPalette::Link : QPalette::WindowText);
    QPalette palette = link->palette();
    palette.setColor(QPalette::WindowText, colour);
    link->setPalette(palette);
}

#include "infoapp.moc"
