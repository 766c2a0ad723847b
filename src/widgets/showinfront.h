#pragma once

#include <QWidget>

// Shows a window that exists at most once and brings it to the front; a minimised one is
// no use brought to the front, so it is restored as well.
inline void showInFront(QWidget *window)
{
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
