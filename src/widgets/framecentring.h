#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>
#include <QTimer>

class QWidget;

// Centres a window on its screen by its outer size. A window manager that frames a window
// only when it maps it (X11) reports no frame before then, so the window is centred again
// when its frame shows, and again if the frame's size changes while it is looked for (a
// few seconds), or later if the window's own size changes while it is still where it was
// put; from then on it stays where the user puts it. The frame's size may reach
// Qt after the last event of the mapping, so it is also looked for on a short timer.
class FrameCentring final : public QObject
{
public:
    // How long the frame is looked for: a window manager frames a new window within a
    // fraction of a second, a loaded one in a few.
    static constexpr int defaultLookMs = 15000;
    // Belongs to window and centres it at once.
    explicit FrameCentring(QWidget *window, int lookMs = defaultLookMs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre();
    void centreOnceFramed();

    QWidget *m_window;
    QSize m_centredOuter;
    QPoint m_placed;  // the frame's top left as centred
    QTimer m_look;
    int m_looks = 0;
};
