/*
 * Gives the device code its time, its waiting and its warnings through Qt.
 */
#include "platform.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QTime>

#include <cmath>

QtClock::QtClock() : QtClock(QTime::currentTime().msecsSinceStartOfDay()) {}

QtClock::QtClock(int msecsSinceMidnight) : m_startMs(msecsSinceMidnight)
{
    m_elapsed.start();
}

double QtClock::secondsSinceMidnight() const
{
    constexpr qint64 msPerDay = 86400 * 1000;
    // The remainder wraps at midnight: a start at 86399500 ms plus 700 ms elapsed gives 200 ms, so
    // 0.2.
    return double((m_startMs + m_elapsed.elapsed()) % msPerDay) / 1000.0;
}

QtEventPump::QtEventPump()
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
}

void QtEventPump::serve(double maxWaitSeconds)
{
    // With no time to wait, pending events are handled and the call returns without sleeping.
    if (maxWaitSeconds <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // The timer's only job is to wake the wait below; processEvents(flags, maxtime) would
    // not sleep at all.
    m_deadline.start(int(std::ceil(maxWaitSeconds * 1000.0)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Another event may have ended the wait early; a deadline left running would then wake a later
    // one.
    m_deadline.stop();
}

void QtMessageBoxes::warning(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box.exec();
}
