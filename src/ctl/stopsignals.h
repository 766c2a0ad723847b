#pragma once

#include <QEventLoop>
#include <QString>
#include <QTimer>

namespace Ctl {

// What the pulse waits on: a stop ends the wait early, and the output is still switched
// off before the program exits. Made when the pulse begins and dropped once the output is
// off, so that a stop is caught for the pulse's whole length and no longer.
class PulseStops
{
public:
    virtual ~PulseStops() = default;
    // The stop's number, 0 while none came: the exit status is 128 + it.
    virtual int caught() const = 0;
    // Sleeps ms milliseconds, or less when a stop comes; false then.
    virtual bool sleep(int ms) = 0;
};

// The real stops: the signals on POSIX (stopsignals_posix.cpp), the console's control
// events on Windows (stopsignals_win.cpp). One at a time.
class StopSignals final : public PulseStops
{
public:
    StopSignals();
    ~StopSignals() override;
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    int caught() const override;
    // What stopped the pulse, for its message.
    static QString named(int caught);
    // In the event loop.
    bool sleep(int ms) override;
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
