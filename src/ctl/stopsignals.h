#pragma once

#include <QEventLoop>
#include <QString>
#include <QTimer>

namespace Ctl {

// A pulse's stops, caught for its whole length: they end the wait early, and the output
// is still switched off before the program exits. The signals on POSIX
// (stopsignals_posix.cpp), the console's control events on Windows (stopsignals_win.cpp).
// One at a time.
class StopSignals
{
public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // The stop's number, 0 while none came: the exit status is 128 + it.
    int caught() const;
    // What stopped the pulse, for its message.
    static QString named(int caught);
    // Sleeps ms milliseconds in the event loop, or less when a stop comes; false then.
    bool sleep(int ms);
};

// Runs the event loop for ms milliseconds, or less once stopped() holds, which the wake
// notifier (null when none could be made) announces; false when it was cut short. Shared
// by both platforms' StopSignals::sleep, which differ only in the notifier.
template <typename Notifier, typename Stopped>
bool sleepUnless(int ms, Notifier *wake, Stopped stopped)
{
    if (stopped())
        return false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (wake)
        QObject::connect(wake, &Notifier::activated, &loop, &QEventLoop::quit);
    timer.start(ms);
    if (!stopped())
        loop.exec();
    return !stopped();
}

} // namespace Ctl
