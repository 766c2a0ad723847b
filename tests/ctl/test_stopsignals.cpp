// What stops a pulse on POSIX: each signal that would end the program is taken for the
// pulse's length and wakes its wait; the program's own faults, the signals a failed write
// raises and those ignored at the start are left as they were; and what was there before
// is put back.

#include "ctl/runsetup.h"
#include "ctl/stopsignals.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <unistd.h>

namespace {

void (*dispositionOf(int signal))(int)
{
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    return current.sa_handler;
}

volatile std::sig_atomic_t g_ownHandlerRan = 0;
extern "C" void ownHandler(int)
{
    g_ownHandlerRan = 1;
}

} // namespace

class TestStopSignals : public QObject
{
    Q_OBJECT
private slots:
    void takesTheSignal_data();
    void takesTheSignal();
    void leavesTheSignalAlone_data();
    void leavesTheSignalAlone();
    void signalIgnoredAtTheStartStaysIgnored();
    void putsBackWhatWasThere();
    void aSignalWakesTheWait();
    void theRunIgnoresWhatAFailedWriteRaises();
};

void TestStopSignals::takesTheSignal_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGUSR1") << int(SIGUSR1);
    QTest::newRow("SIGUSR2") << int(SIGUSR2);
    QTest::newRow("SIGALRM") << int(SIGALRM);
    QTest::newRow("SIGVTALRM") << int(SIGVTALRM);
    QTest::newRow("SIGPROF") << int(SIGPROF);
    QTest::newRow("SIGXCPU") << int(SIGXCPU);
    QTest::newRow("SIGIO") << int(SIGIO);
#ifdef SIGPWR
    QTest::newRow("SIGPWR") << int(SIGPWR);
#endif
#ifdef SIGSTKFLT
    QTest::newRow("SIGSTKFLT") << int(SIGSTKFLT);
#endif
    QTest::newRow("SIGRTMIN") << int(SIGRTMIN);
    QTest::newRow("SIGRTMIN+1") << int(SIGRTMIN + 1);
    QTest::newRow("SIGRTMAX-1") << int(SIGRTMAX - 1);
    QTest::newRow("SIGRTMAX") << int(SIGRTMAX);
}

// Raised while the stops are taken: caught (a signal not taken ends the test process),
// and the wait is over before it begins.
void TestStopSignals::takesTheSignal()
{
    QFETCH(int, signal);
    ::signal(signal, SIG_DFL);
    Ctl::StopSignals stops;
    QCOMPARE(stops.caught(), 0);
    QCOMPARE(::raise(signal), 0);
    QCOMPARE(stops.caught(), signal);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!stops.sleep(60000));
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
}

void TestStopSignals::leavesTheSignalAlone_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGSEGV") << int(SIGSEGV);
    QTest::newRow("SIGBUS") << int(SIGBUS);
    QTest::newRow("SIGFPE") << int(SIGFPE);
    QTest::newRow("SIGILL") << int(SIGILL);
    QTest::newRow("SIGABRT") << int(SIGABRT);
    QTest::newRow("SIGTRAP") << int(SIGTRAP);
    QTest::newRow("SIGSYS") << int(SIGSYS);
    QTest::newRow("SIGPIPE") << int(SIGPIPE);
    QTest::newRow("SIGXFSZ") << int(SIGXFSZ);
    QTest::newRow("SIGCHLD") << int(SIGCHLD);
    QTest::newRow("SIGTSTP") << int(SIGTSTP);
}

void TestStopSignals::leavesTheSignalAlone()
{
    QFETCH(int, signal);
    const auto before = dispositionOf(signal);
    Ctl::StopSignals stops;
    QVERIFY(dispositionOf(signal) == before);
}

// As nohup leaves SIGHUP: the pulse goes on through a hang-up.
void TestStopSignals::signalIgnoredAtTheStartStaysIgnored()
{
    ::signal(SIGHUP, SIG_IGN);
    {
        Ctl::StopSignals stops;
        QVERIFY(dispositionOf(SIGHUP) == SIG_IGN);
        QCOMPARE(::raise(SIGHUP), 0);
        QCOMPARE(stops.caught(), 0);
        QVERIFY(stops.sleep(1));
    }
    QVERIFY(dispositionOf(SIGHUP) == SIG_IGN);
    ::signal(SIGHUP, SIG_DFL);
}

void TestStopSignals::putsBackWhatWasThere()
{
    ::signal(SIGUSR1, ownHandler);
    ::signal(SIGTERM, SIG_DFL);
    {
        Ctl::StopSignals stops;
        QVERIFY(dispositionOf(SIGUSR1) != ownHandler);
        QCOMPARE(::raise(SIGUSR1), 0);
        QCOMPARE(stops.caught(), int(SIGUSR1));
        QCOMPARE(int(g_ownHandlerRan), 0);
    }
    QVERIFY(dispositionOf(SIGUSR1) == ownHandler);
    QVERIFY(dispositionOf(SIGTERM) == SIG_DFL);
    QCOMPARE(::raise(SIGUSR1), 0);
    QCOMPARE(int(g_ownHandlerRan), 1);
    ::signal(SIGUSR1, SIG_DFL);

    // A new pulse starts with nothing caught.
    Ctl::StopSignals again;
    QCOMPARE(again.caught(), 0);
}

// A signal in the middle of a long wait ends it at once, as the wait's own event loop
// sees it; errno is left as the interrupted code had it.
void TestStopSignals::aSignalWakesTheWait()
{
    Ctl::StopSignals stops;
    QVERIFY(stops.sleep(10));
    int errnoAfter = 0;
    QTimer::singleShot(100, [&errnoAfter] {
        errno = EACCES;
        ::raise(SIGALRM);
        errnoAfter = errno;
    });
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!stops.sleep(60000));
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(stops.caught(), int(SIGALRM));
    QCOMPARE(errnoAfter, EACCES);
}

void TestStopSignals::theRunIgnoresWhatAFailedWriteRaises()
{
    Ctl::setUpRun();
    QVERIFY(dispositionOf(SIGPIPE) == SIG_IGN);
    QVERIFY(dispositionOf(SIGXFSZ) == SIG_IGN);
    int ends[2];
    QCOMPARE(::pipe(ends), 0);
    ::close(ends[0]);
    // Survives the write to a pipe nobody reads, which fails instead.
    QCOMPARE(::write(ends[1], "x", 1), ssize_t(-1));
    QCOMPARE(errno, EPIPE);
    ::close(ends[1]);
}

QTEST_GUILESS_MAIN(TestStopSignals)
#include "test_stopsignals.moc"
