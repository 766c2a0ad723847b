/*
 * Checks how Safety turns the text kept in a store into settings and how it writes them back. The
 * rows of read_data() feed read(), which Qt Test runs once per row: it fills a fresh FakeStore,
 * reads it and compares the one-line summary from described() with the expected text.
 * saveReadsBack() goes the other way, saving first and then looking at both the raw text and the
 * settings read from it.
 */
#include "device/safety.h"
#include "support/fakes.h"

#include <QTest>

namespace {

// What read() made of the store, in one line: "max=-,1500,-,- groups=1+2 wait=150".
QString described(const Safety::Settings &s)
{
    QStringList max;
    for (const auto &ms : s.maxOnMs)
        max << (ms ? QString::number(*ms) : QStringLiteral("-"));
    // Only the number of ignored entries is shown, so a row can't tell which key was refused.
    return QStringLiteral("max=%1 groups=%2 wait=%3%4 ignored=%5")
        .arg(max.join(QLatin1Char(',')), Safety::groupsText(s.groups))
        .arg(s.waitMs)
        .arg(s.waitDefault ? QStringLiteral("(default)") : QString())
        .arg(s.ignored.size());
}

} // namespace

class TestSafety : public QObject
{
    Q_OBJECT
private slots:
    void read_data();
    void read();
    void saveReadsBack();
};

void TestSafety::read_data()
{
    QTest::addColumn<QStringList>("kept");  // "key=value" in the section "Safety"
    QTest::addColumn<QString>("expected");

    QTest::newRow("nothing kept")
        << QStringList() << "max=-,-,-,- groups= wait=200(default) ignored=0";
    QTest::newRow("every key")
        << QStringList{"MaxOn1=0.5", "MaxOn4=3600", "Interlock=1+2,3+4", "InterlockWaitMs=50"}
        << "max=500,-,-,3600000 groups=1+2,3+4 wait=50 ignored=0";
    QTest::newRow("blanks around")
        << QStringList{"MaxOn2= 2.25 ", "Interlock= 3 + 1 "} << "max=-,2250,-,- groups=3+1 wait=200(default) ignored=0";
    // Zero is a valid wait, distinct from a missing key: no "(default)" follows it.
    QTest::newRow("a wait of nothing")
        << QStringList{"InterlockWaitMs=0"} << "max=-,-,-,- groups= wait=0 ignored=0";
    // Each of the five entries is refused on its own, hence ignored=5, and the wait falls back to
    // 200.
    QTest::newRow("hand-edited nonsense is ignored and told")
        << QStringList{"MaxOn1=-1", "MaxOn2=1e3", "MaxOn3=inf", "Interlock=1+1", "InterlockWaitMs=fast"}
        << "max=-,-,-,- groups= wait=200(default) ignored=5";
    // The limit is inclusive: 86400 s gives 86400000 ms, while one millisecond more is refused.
    QTest::newRow("more than a day")
        << QStringList{"MaxOn1=86400.001", "MaxOn2=86400"} << "max=-,86400000,-,- groups= wait=200(default) ignored=1";
    QTest::newRow("wait beyond ten seconds")
        << QStringList{"InterlockWaitMs=10001"} << "max=-,-,-,- groups= wait=200(default) ignored=1";
    QTest::newRow("comma for the point")
        << QStringList{"MaxOn1=1,5"} << "max=-,-,-,- groups= wait=200(default) ignored=1";
}

void TestSafety::read()
{
    QFETCH(QStringList, kept);
    QFETCH(QString, expected);
    FakeStore store;
    // Splits at the first "=" only and keeps blanks, so "MaxOn2= 2.25 " reaches the store as "
    // 2.25 ".
    for (const QString &entry : kept)
        store.put(Safety::section, entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    QCOMPARE(described(Safety::read(store)), expected);
}

void TestSafety::saveReadsBack()
{
    FakeStore store;
    // The save functions return an error that tests false on success. Milliseconds go in, seconds
    // are kept: 1500 becomes "1.5".
    QVERIFY(!Safety::saveMaxOn(store, 3, 1500));
    QVERIFY(!Safety::saveGroups(store, {{1, 2}, {3, 4}}));
    QCOMPARE(store.value(Safety::section, QStringLiteral("MaxOn3")), QStringLiteral("1.5"));
    QCOMPARE(store.value(Safety::section, QStringLiteral("Interlock")), QStringLiteral("1+2,3+4"));
    QCOMPARE(described(Safety::read(store)), QStringLiteral("max=-,-,1500,- groups=1+2,3+4 wait=200(default) ignored=0"));
    // Off takes the key away.
    QVERIFY(!Safety::saveMaxOn(store, 3, std::nullopt));
    QVERIFY(!Safety::saveGroups(store, {}));
    // Holds only if both keys are gone; an entry left with a blank value would fail here.
    QCOMPARE(store.values.isEmpty(), true);
    store.failingKeys << QStringLiteral("MaxOn1");
    QCOMPARE(Safety::saveMaxOn(store, 1, 2000).code, int(Error::StoreFailed));
}

QTEST_GUILESS_MAIN(TestSafety)
#include "test_safety.moc"
