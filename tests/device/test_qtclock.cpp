#include "device/qtclock.h"
#include "device/qteventpump.h"

#include <QElapsedTimer>
#include <QTest>

class TestQtClock : public QObject
{
    Q_OBJECT
private slots:
    void clockStartsAtTheTimeOfDay();
    void clockWrapsAtMidnight();
    void pumpSleepsUntilTheDeadline();
};

void TestQtClock::clockStartsAtTheTimeOfDay()
{
    const double wall = QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
    const QtClock clock;
    const double diff = clock.secondsSinceMidnight() - wall;
    QVERIFY2(qAbs(diff) < 5 || qAbs(diff) > 86390, qPrintable(QString::number(diff)));
}

void TestQtClock::clockWrapsAtMidnight()
{
    const QtClock clock(86400 * 1000 - 100);
    QVERIFY(clock.secondsSinceMidnight() >= 86399.8);
    QTest::qSleep(300);
    const double after = clock.secondsSinceMidnight();
    QVERIFY2(after >= 0.1 && after < 10, qPrintable(QString::number(after)));
}

// With nothing to do, a wait of 300 ms takes a handful of passes, each sleeping until the
// deadline, where a spinning pump would take hundreds of thousands.
void TestQtClock::pumpSleepsUntilTheDeadline()
{
    QtEventPump pump;
    QElapsedTimer t;
    t.start();
    int passes = 0;
    while (t.elapsed() < 300) {
        pump.serve((300 - t.elapsed()) / 1000.0 + 0.001);
        ++passes;
    }
    QVERIFY2(passes < 50, qPrintable(QString::number(passes)));
}

QTEST_GUILESS_MAIN(TestQtClock)
#include "test_qtclock.moc"
