#pragma once

// The benchmark's eye on the screen: a connection of its own to the X server that hears,
// through the DAMAGE extension, each time a window's pixels change, and reads a pixel back
// to tell which change it was. What it times is what the user would see, not what a
// program says it did.

#include <QtGlobal>

#include <xcb/xcb.h>

#include <map>

class ScreenWatch
{
public:
    // Connects to $DISPLAY; ok() is false when there is no X server or no DAMAGE.
    ScreenWatch();
    ~ScreenWatch();
    ScreenWatch(const ScreenWatch &) = delete;
    ScreenWatch &operator=(const ScreenWatch &) = delete;

    bool ok() const { return m_ok; }

    // Hears every change to the window's pixels from now on.
    void watch(quint32 window);
    // The pixel's colour now, 0xRRGGBB.
    quint32 pixel(quint32 window, int x, int y);
    // Drops what was heard so far.
    void drain();
    // Monotonic nanoseconds at which the change that gave the pixel colour rgb was heard,
    // or 0 when none came within timeoutMs.
    qint64 waitForPixel(quint32 window, int x, int y, quint32 rgb, int timeoutMs);

    // Hears every new top-level window from now on.
    void watchNewWindows();
    // Monotonic nanoseconds at which a top-level window of process pid was first drawn
    // (Qt draws a window once it is mapped and exposed), or 0 when none was within
    // timeoutMs.
    qint64 waitForFirstDrawing(qint64 pid, int timeoutMs);
    // Forgets the new windows heard, once their process has gone.
    void forgetNewWindows();

private:
    // The next event heard before the deadline, with the time it was heard; null at the
    // deadline. Freed by the caller with free().
    xcb_generic_event_t *next(qint64 deadlineNs, qint64 &heardNs);
    qint64 pidOf(quint32 window);

    xcb_connection_t *m_c = nullptr;
    quint32 m_root = 0;
    quint32 m_pidAtom = 0;
    quint8 m_damageEvent = 0;
    bool m_ok = false;
    std::map<quint32, quint32> m_damages;  // window -> its damage object
    std::map<quint32, quint32> m_newWindows;
};

qint64 monotonicNs();
