#pragma once

#include <QObject>
#include <QSize>
#include <QTimer>

class QWidget;

// Centres a window on its screen by its outer size. A window manager that frames a window
// only when it maps it (X11) reports no frame before then, so the window is centred again
// when its frame shows, and again if the frame's size changes while it is looked for (a
// few seconds); from then on it stays where the user puts it. The frame's size may reach
// Qt after the last event of the mapping, so it is also looked for on a short timer.
class FrameCentring final : public QObject
{
public:
    // Belongs to window and centres it at once.
    explicit FrameCentring(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre();
    void centreOnceFramed();

    QWidget *m_window;
    QSize m_centredOuter;
    QTimer m_look;
    int m_looks = 0;
};
