#include "widgets/framecentring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

FrameCentring::FrameCentring(QWidget *window) : QObject(window), m_window(window)
{
    centre();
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
    if (m_framed || m_window->frameGeometry().size() == m_centredOuter)
        return;
    m_framed = true;
    centre();
}

bool FrameCentring::eventFilter(QObject *watched, QEvent *event)
{
    // The frame shows in the native window's moves and exposures, not in the widget's.
    const QEvent::Type type = event->type();
    if (!m_framed && watched == m_window->windowHandle()
        && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose))
        QMetaObject::invokeMethod(this, &FrameCentring::centreOnceFramed, Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}
