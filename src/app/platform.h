#pragma once

#include "device/clock.h"
#include "device/eventpump.h"
#include "device/messageboxes.h"

#include <QElapsedTimer>
#include <QTimer>

// The real clock: the local time of day, with milliseconds, read once at start and carried
// on by a monotonic timer. A change of the system clock (daylight saving, a time sync) thus
// cannot stretch the exchange's wait by the size of the jump.
class QtClock final : public Clock
{
public:
    QtClock();
    // Starts at the given time of day, for tests.
    explicit QtClock(int msecsSinceMidnight);
    double secondsSinceMidnight() const override;

private:
    int m_startMs;
    QElapsedTimer m_elapsed;
};

// Serves window events while the exchange waits, sleeping in the event loop until an
// event arrives (a received byte, a click, a repaint) or the wait's deadline comes.
class QtEventPump final : public EventPump
{
public:
    QtEventPump();
    void serve(double maxWaitSeconds) override;

private:
    QTimer m_deadline;
};

class QtMessageBoxes final : public MessageBoxes
{
public:
    void warning(const QString &title, const QString &text) override;
};
