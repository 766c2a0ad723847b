#include "device/qteventpump.h"

#include <QCoreApplication>

#include <cmath>

QtEventPump::QtEventPump()
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);
}

void QtEventPump::serve(double maxWaitSeconds)
{
    if (maxWaitSeconds <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    // The timer's only job is to wake the wait below; processEvents(flags, maxtime) would
    // not sleep at all.
    m_deadline.start(int(std::ceil(maxWaitSeconds * 1000.0)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    m_deadline.stop();
}
