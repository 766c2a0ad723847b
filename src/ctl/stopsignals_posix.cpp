#include "ctl/stopsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace Ctl {

namespace {

volatile std::sig_atomic_t g_caught = 0;
int g_wake[2] = {-1, -1};

// The previous action of each signal taken over, to be put back once the output is off.
struct sigaction g_previous[NSIG] {};
bool g_taken[NSIG] {};

// Every signal whose default action ends the process and that can be caught, but for the
// program's own faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS), after
// which it cannot be trusted to switch anything. SIGPIPE and SIGXFSZ, which a failed
// write raises, are ignored for the whole run instead (runsetup_posix.cpp).
std::vector<int> stopSignals()
{
    std::vector<int> list{SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                          SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};
#ifdef SIGPWR
    list.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
    list.push_back(SIGSTKFLT);
#endif
#ifdef SIGRTMIN
    // The C library keeps the lowest few for itself; SIGRTMIN is the first left to us.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        list.push_back(signal);
#endif
    return list;
}

extern "C" void onStopSignal(int signal)
{
    // The code it interrupted may be about to read errno (an open's refusal, for its
    // reason).
    const int savedErrno = errno;
    if (g_caught == 0)
        g_caught = signal;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals()
{
    g_caught = 0;
    if (::pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        g_wake[0] = g_wake[1] = -1;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    ::sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : stopSignals()) {
        struct sigaction previous {};
        // A signal ignored when the program started stays so: whoever started it (nohup,
        // a shell's background job) asked for that signal not to end it.
        if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        g_taken[signal] = ::sigaction(signal, &action, &g_previous[signal]) == 0;
    }
}

StopSignals::~StopSignals()
{
    for (int signal = 1; signal < NSIG; ++signal) {
        if (g_taken[signal])
            ::sigaction(signal, &g_previous[signal], nullptr);
        g_taken[signal] = false;
    }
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
    return QCoreApplication::translate("Ctl", "dal segnale %1").arg(signal);
}

bool StopSignals::sleep(int ms)
{
    std::unique_ptr<QSocketNotifier> woken;
    if (g_wake[0] >= 0)
        woken = std::make_unique<QSocketNotifier>(g_wake[0], QSocketNotifier::Read);
    return sleepUnless(ms, woken.get(), [this] { return caught() != 0; });
}

} // namespace Ctl
