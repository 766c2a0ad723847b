/*
 * Turns a start time plus elapsed milliseconds into seconds since midnight.
 */
#include "device/qtclock.h"

#include <QTime>

QtClock::QtClock() : QtClock(QTime::currentTime().msecsSinceStartOfDay()) {}

QtClock::QtClock(int msecsSinceMidnight) : m_startMs(msecsSinceMidnight)
{
    m_elapsed.start();
}

double QtClock::secondsSinceMidnight() const
{
    constexpr qint64 msPerDay = 86400 * 1000;
    // The remainder wraps past midnight: start 86399500 plus 700 elapsed gives 0.2.
    return double((m_startMs + m_elapsed.elapsed()) % msPerDay) / 1000.0;
}
