#include "ctl/stopsignals.h"

#include <QCoreApplication>
#include <QWinEventNotifier>

#include <atomic>
#include <csignal>
#include <memory>

#include <qt_windows.h>

namespace Ctl {

namespace {

// Ctrl+C, Ctrl+Break, and the console going away (its window closed, the user logging
// off, the machine shutting down). Each is told by the number POSIX or the C runtime gives
// its like, so that the exit status is 128 + that number: Ctrl+C 130 (SIGINT), Ctrl+Break
// 149 (SIGBREAK), the console closed 129 (SIGHUP, a terminal's hang-up).
constexpr int consoleClosed = 1;
// Windows ends the process itself about 5 s after a close; the handler waits no longer
// than this for the output to be switched off.
constexpr DWORD closeWaitMs = 10000;

std::atomic<int> g_caught{0};
// Created once and never closed: the system's handler thread may still be waiting on them
// while the program ends.
HANDLE g_wake = nullptr;  // set by a stop: wakes the wait
HANDLE g_done = nullptr;  // set once the output is off: lets a closing console go

BOOL WINAPI onConsoleEvent(DWORD event)
{
    int caught = 0;
    switch (event) {
    case CTRL_C_EVENT:
        caught = SIGINT;
        break;
    case CTRL_BREAK_EVENT:
        caught = SIGBREAK;
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        caught = consoleClosed;
        break;
    default:
        return FALSE;
    }
    int none = 0;
    g_caught.compare_exchange_strong(none, caught);
    ::SetEvent(g_wake);
    // The process ends as soon as this returns from a close: not before the output is off.
    if (caught == consoleClosed)
        ::WaitForSingleObject(g_done, closeWaitMs);
    return TRUE;
}

} // namespace

StopSignals::StopSignals()
{
    if (!g_wake)
        g_wake = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_done)
        g_done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    if (g_done)
        ::SetEvent(g_done);
}

int StopSignals::caught() const
{
    return g_caught.load();
}

QString StopSignals::named(int caught)
{
    switch (caught) {
    case SIGINT:
        return QCoreApplication::translate("Ctl", "da Ctrl+C");
    case SIGBREAK:
        return QCoreApplication::translate("Ctl", "da Ctrl+Interr");
    default:
        return QCoreApplication::translate("Ctl", "dalla chiusura della console");
    }
}

bool StopSignals::sleep(int ms)
{
    std::unique_ptr<QWinEventNotifier> woken;
    if (g_wake)
        woken = std::make_unique<QWinEventNotifier>(g_wake);
    return sleepUnless(ms, woken.get(), [this] { return caught() != 0; });
}

} // namespace Ctl
