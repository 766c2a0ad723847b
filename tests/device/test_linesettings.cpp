/*
 * Checks how the text of a serial line's settings, such as "9600,n,8,1", is read and written back.
 * Each row of parse_data gives a text, whether it is valid and, for a valid one, the text that the
 * parsed settings must turn into again. parse() then takes one of two paths: a valid row is judged
 * by its round trip through toString, a refused one by its error code and by a description that
 * quotes the input and still stays short.
 */
#include "device/linesettings.h"

#include <QTest>

class TestLineSettings : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestLineSettings::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("default") << QStringLiteral("9600,n,8,1") << true << QStringLiteral("9600,n,8,1");
    // Parity is accepted in either case but written back in lower case, so here and in the "mark"
    // row readBack differs from the text.
    QTest::newRow("upper-case parity") << QStringLiteral("9600,N,8,1") << true << QStringLiteral("9600,n,8,1");
    QTest::newRow("1.5 stop bits") << QStringLiteral("9600,n,8,1.5") << true << QStringLiteral("9600,n,8,1.5");
    QTest::newRow("odd 7 2") << QStringLiteral("115200,o,7,2") << true << QStringLiteral("115200,o,7,2");
    QTest::newRow("mark") << QStringLiteral("2400,M,5,1") << true << QStringLiteral("2400,m,5,1");
    QTest::newRow("4 data bits is a valid form") << QStringLiteral("300,s,4,2") << true << QStringLiteral("300,s,4,2");
    QTest::newRow("nonsense") << QStringLiteral("fast,q,9,3") << false << QString();
    QTest::newRow("empty parity") << QStringLiteral("9600,,8,1") << false << QString();
    QTest::newRow("blank after comma") << QStringLiteral("9600, n,8,1") << false << QString();
    QTest::newRow("trailing blank") << QStringLiteral("9600,n,8,1 ") << false << QString();
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("three fields") << QStringLiteral("9600,n,8") << false << QString();
    QTest::newRow("five fields") << QStringLiteral("9600,n,8,1,1") << false << QString();
    QTest::newRow("zero speed") << QStringLiteral("0,n,8,1") << false << QString();
    QTest::newRow("negative speed") << QStringLiteral("-9600,n,8,1") << false << QString();
    // 99999999999 is beyond 2147483647, the largest 32-bit int, so the number must be refused and
    // not wrapped into some other speed.
    QTest::newRow("speed past int") << QStringLiteral("99999999999,n,8,1") << false << QString();
    QTest::newRow("3 data bits") << QStringLiteral("9600,n,3,1") << false << QString();
    QTest::newRow("9 data bits") << QStringLiteral("9600,n,9,1") << false << QString();
    // The decimal comma splits the stop bits in two, so this text has five fields, as the "five
    // fields" row does.
    QTest::newRow("decimal comma stop") << QStringLiteral("9600,n,8,1,5") << false << QString();
    QTest::newRow("stop 3") << QStringLiteral("9600,n,8,3") << false << QString();
    QTest::newRow("parity word") << QStringLiteral("9600,none,8,1") << false << QString();
    // Found by fuzzing: the whole text went into the description, and so into a warning box.
    QTest::newRow("long text quoted short") << QStringLiteral("20") + QString(250, QLatin1Char('N')) << false
                                            << QString();
}

void TestLineSettings::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, readBack);
    const auto parsed = LineSettings::parse(text);
    QCOMPARE(parsed.error.ok(), valid);
    if (valid) {
        QCOMPARE(parsed.settings.toString(), readBack);
    } else {
        QCOMPARE(parsed.error.code, int(Error::BadSettings));
        // The expected quote comes from Error::excerpt itself, so the check holds for a short text
        // quoted whole and for a long one that is cut.
        QVERIFY2(parsed.error.description.contains(Error::excerpt(text)), qPrintable(parsed.error.description));
        // The long row has 252 characters, so a description that held all of it could not pass
        // this limit.
        QVERIFY2(parsed.error.description.size() < 200, qPrintable(parsed.error.description));
    }
}

QTEST_GUILESS_MAIN(TestLineSettings)
#include "test_linesettings.moc"
