// morvane-ctl's standard streams: a text that did not arrive whole is noticed, and stays
// noticed, wherever it was written; a stream closed at the start takes nothing.

#include "ctl/console.h"

#include <QTest>

#include <csignal>
#include <cstdio>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// What a row writes to: "a file", "a file closed at the start", "/dev/full", "a pipe
// nobody reads". Null when the platform has no such thing.
std::FILE *opened(const QString &target)
{
    if (target.startsWith(QLatin1String("a file")))
        return std::tmpfile();
#ifndef Q_OS_WIN
    if (target == QLatin1String("/dev/full"))
        return std::fopen("/dev/full", "w");
    if (target == QLatin1String("a pipe nobody reads")) {
        int ends[2];
        if (::pipe(ends) != 0)
            return nullptr;
        ::close(ends[0]);
        return ::fdopen(ends[1], "w");
    }
#endif
    return nullptr;
}

QByteArray contents(std::FILE *file)
{
    std::rewind(file);
    QByteArray bytes;
    char buffer[256];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, qsizetype(n));
    return bytes;
}

} // namespace

class TestConsole : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void write_data();
    void write();
};

void TestConsole::initTestCase()
{
#ifndef Q_OS_WIN
    // As morvane-ctl runs: a write to a pipe nobody reads fails instead of ending it.
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void TestConsole::write_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("texts");  // written one after the other
    // The expectation:
    QTest::addColumn<QList<bool>>("results");  // what each write returned
    QTest::addColumn<bool>("intact");
    QTest::addColumn<QByteArray>("arrived");  // read back from a file

    const QString states = QStringLiteral("LED1=1 LED2=0 LED3=1 LED4=0\n");
    QTest::newRow("a file") << QStringLiteral("a file") << QStringList{states, QStringLiteral("è\n")}
                            << QList<bool>{true, true} << true
                            << QByteArray("LED1=1 LED2=0 LED3=1 LED4=0\n\xc3\xa8\n");
    QTest::newRow("a file closed at the start")
        << QStringLiteral("a file closed at the start") << QStringList{states} << QList<bool>{false} << false
        << QByteArray();
    QTest::newRow("nothing to a file closed at the start")
        << QStringLiteral("a file closed at the start") << QStringList{QString()} << QList<bool>{true} << true
        << QByteArray();
#ifndef Q_OS_WIN
    QTest::newRow("/dev/full") << QStringLiteral("/dev/full") << QStringList{states} << QList<bool>{false}
                               << false << QByteArray();
    // A failure is kept: the script got a part at best.
    QTest::newRow("/dev/full, then nothing") << QStringLiteral("/dev/full") << QStringList{states, QString()}
                                             << QList<bool>{false, false} << false << QByteArray();
    QTest::newRow("nothing to /dev/full") << QStringLiteral("/dev/full") << QStringList{QString()}
                                          << QList<bool>{true} << true << QByteArray();
    QTest::newRow("a pipe nobody reads") << QStringLiteral("a pipe nobody reads") << QStringList{states}
                                         << QList<bool>{false} << false << QByteArray();
    // More than the stream's buffer: the write itself fails, not only the flush.
    QTest::newRow("a long text to /dev/full") << QStringLiteral("/dev/full") << QStringList{QString(100000, u'x')}
                                              << QList<bool>{false} << false << QByteArray();
#endif
}

void TestConsole::write()
{
    QFETCH(QString, target);
    QFETCH(QStringList, texts);
    QFETCH(QList<bool>, results);
    QFETCH(bool, intact);
    QFETCH(QByteArray, arrived);

    std::FILE *file = opened(target);
    QVERIFY(file);
    Console::Stream stream(file);
    if (target.endsWith(QLatin1String("closed at the start")))
        stream.markClosed();
    QList<bool> returned;
    for (const QString &text : texts)
        returned << stream.write(text);
    const bool wasIntact = stream.intact();
    const QByteArray readBack = target.startsWith(QLatin1String("a file")) ? contents(file) : QByteArray();
    std::fclose(file);

    QCOMPARE(returned, results);
    QCOMPARE(wasIntact, intact);
    QCOMPARE(readBack, arrived);
}

QTEST_GUILESS_MAIN(TestConsole)
#include "test_console.moc"
