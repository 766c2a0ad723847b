#include "ctl/stopsignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace Ctl {

namespace {

volatile std::sig_atomic_t g_caught = 0;
int g_wake[2] = {-1, -1};

constexpr int caughtSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(caughtSignals)] {};

extern "C" void onStopSignal(int signal)
{
    if (g_caught == 0)
        g_caught = signal;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
}

} // namespace

StopSignals::StopSignals()
{
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wake[0] = g_wake[1] = -1;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < int(std::size(caughtSignals)); ++i)
        ::sigaction(caughtSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals()
{
    for (int i = 0; i < int(std::size(caughtSignals)); ++i)
        ::sigaction(caughtSignals[i], &g_previous[i], nullptr);
    for (int &fd : g_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int StopSignals::caught() const
{
    return g_caught;
}

QString StopSignals::named(int signal)
{
    return QStringLiteral("dal segnale %1").arg(signal);
}

bool StopSignals::sleep(int ms)
{
    std::unique_ptr<QSocketNotifier> woken;
    if (g_wake[0] >= 0)
        woken = std::make_unique<QSocketNotifier>(g_wake[0], QSocketNotifier::Read);
    return sleepUnless(ms, woken.get(), [this] { return caught() != 0; });
}

} // namespace Ctl
