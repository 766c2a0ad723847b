#pragma once

#include "device/clock.h"

#include <QElapsedTimer>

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
