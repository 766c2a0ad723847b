#include "widgets/framecentring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// How often the frame is looked for after the window was centred.
constexpr int lookEveryMs = 50;

} // namespace

FrameCentring::FrameCentring(QWidget *window, int lookMs) : QObject(window), m_window(window)
{
    m_look.setInterval(lookEveryMs);
    connect(&m_look, &QTimer::timeout, this, [this, lookMs] {
        if (++m_looks * lookEveryMs >= lookMs)
            m_look.stop();
        centreOnceFramed();
    });
    centre();
    m_look.start();
}

void FrameCentring::centre()
{
    QScreen *screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // The frame is only known once there is a native window; asking for its id makes one.
    m_window->winId();
    m_centredOuter = m_window->frameGeometry().size();
    m_placed = QPoint(area.left() + (area.width() - m_centredOuter.width()) / 2,
                      area.top() + (area.height() - m_centredOuter.height()) / 2);
    m_window->move(m_placed);
    if (QWindow *native = m_window->windowHandle())
        native->installEventFilter(this);
    m_window->installEventFilter(this);
}

void FrameCentring::centreOnceFramed()
{
    const QSize outer = m_window->frameGeometry().size();
    const QSize inner = m_window->size();
    // A frame is never smaller than what it holds: a passing size (1x1 while the window
    // is being mapped again) is not the frame. A loaded window manager may tell another
    // passing size first, so the window is centred again for each new one while the frame
    // is looked for.
    if (outer == m_centredOuter || outer.width() < inner.width() || outer.height() < inner.height())
        return;
    centre();
}

bool FrameCentring::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A window that grows or shrinks to its contents, where it still lies as it was put,
    // is centred again for its new size, while the frame is looked for and after; one the
    // user moved stays.
    if (watched == m_window && type == QEvent::Resize && m_window->frameGeometry().topLeft() == m_placed) {
        QMetaObject::invokeMethod(this, &FrameCentring::centre, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }
    // The frame shows in the native window's moves and exposures, not in the widget's.
    if (m_look.isActive() && watched == m_window->windowHandle()
        && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose))
        QMetaObject::invokeMethod(this, &FrameCentring::centreOnceFramed, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
