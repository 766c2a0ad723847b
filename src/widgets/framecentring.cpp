#include "widgets/framecentring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// How often, and how long, the frame is looked for after the window was centred: a
// window manager frames a new window within a fraction of a second, a loaded one in a
// few.
constexpr int lookEveryMs = 50;
constexpr int looks = 100;

} // namespace

FrameCentring::FrameCentring(QWidget *window) : QObject(window), m_window(window)
{
    m_look.setInterval(lookEveryMs);
    connect(&m_look, &QTimer::timeout, this, [this] {
        if (++m_looks >= looks)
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
    m_window->move(area.left() + (area.width() - m_centredOuter.width()) / 2,
                   area.top() + (area.height() - m_centredOuter.height()) / 2);
    if (QWindow *native = m_window->windowHandle())
        native->installEventFilter(this);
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
    // The frame shows in the native window's moves and exposures, not in the widget's.
    const QEvent::Type type = event->type();
    if (m_look.isActive() && watched == m_window->windowHandle()
        && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose))
        QMetaObject::invokeMethod(this, &FrameCentring::centreOnceFramed, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
