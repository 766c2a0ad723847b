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
    void failureObject_data();
    void failureObject();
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

void TestConsole::failureObject_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("port");    // "-" for none
    QTest::addColumn<QString>("device");  // "-" for none
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a port that does not open")
        << 3 << QStringLiteral("La porta Com1 (/dev/rfcomm0) non esiste") << QStringLiteral("Com1")
        << QStringLiteral("/dev/rfcomm0") << QString()
        << QStringLiteral("{\"exit\":3,\"error\":\"La porta Com1 (/dev/rfcomm0) non esiste\","
                          "\"port\":\"Com1\",\"device\":\"/dev/rfcomm0\"}\n");
    QTest::newRow("refused arguments: no port, quotes escaped")
        << 2 << QStringLiteral("uscita non valida: \"5\" (ammesse da 1 a 4)") << QStringLiteral("-")
        << QStringLiteral("-") << QString()
        << QStringLiteral("{\"exit\":2,\"error\":\"uscita non valida: \\\"5\\\" (ammesse da 1 a 4)\","
                          "\"port\":null,\"device\":null}\n");
    QTest::newRow("a pulse cut short, with the states")
        << 143 << QStringLiteral("pulse interrotto dal segnale 15: uscita 3 spenta") << QStringLiteral("Com2")
        << QStringLiteral("/dev/ttyUSB0")
        << QStringLiteral("\"status\":0,\"LED1\":0,\"LED2\":0,\"LED3\":0,\"LED4\":0")
        << QStringLiteral("{\"exit\":143,\"error\":\"pulse interrotto dal segnale 15: uscita 3 spenta\","
                          "\"port\":\"Com2\",\"device\":\"/dev/ttyUSB0\","
                          "\"status\":0,\"LED1\":0,\"LED2\":0,\"LED3\":0,\"LED4\":0}\n");
    // A device path may hold what a JSON string may not; accents stay as they are.
    QTest::newRow("backslashes, control characters and accents")
        << 3 << QStringLiteral("è \\x1b\t\x01") << QStringLiteral("Com16") << QStringLiteral("/dev/a\"b\nc\\")
        << QString()
        << QStringLiteral("{\"exit\":3,\"error\":\"è \\\\x1b\\t\\u0001\",\"port\":\"Com16\","
                          "\"device\":\"/dev/a\\\"b\\nc\\\\\"}\n");
    QTest::newRow("an empty message and an empty device")
        << 4 << QString() << QStringLiteral("Com1") << QString() << QString()
        << QStringLiteral("{\"exit\":4,\"error\":\"\",\"port\":\"Com1\",\"device\":\"\"}\n");
}

void TestConsole::failureObject()
{
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, port);
    QFETCH(QString, device);
    QFETCH(QString, fields);
    QFETCH(QString, expected);
    const auto given = [](const QString &text) {
        return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
    };
    QCOMPARE(Console::failureObject(status, message, given(port), given(device), fields), expected);
}

QTEST_GUILESS_MAIN(TestConsole)
#include "test_console.moc"
