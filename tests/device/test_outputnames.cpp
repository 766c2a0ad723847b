// The outputs' names over the store: what may name an output, where it is kept, and what a
// hand-edited file's value reads as.

#include "device/outputnames.h"
#include "support/fakes.h"

#include <QTest>

class TestOutputNames : public QObject
{
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void keptUnderItsComAndOutput();
    void handEditedValue_data();
    void handEditedValue();
    void failedSaveSaysWhy();
};

void TestOutputNames::names_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");     // empty: refused
    QTest::addColumn<QString>("refusal");  // the start of the reason
    QTest::newRow("plain") << QStringLiteral("Pompa") << QStringLiteral("Pompa") << QString();
    // The blanks are dropped before the name is stored, so names() finds the trimmed text in the
    // store as well as through OutputNames::name.
    QTest::newRow("blanks around are trimmed") << QStringLiteral("  Luce cortile ") << QStringLiteral("Luce cortile")
                                               << QString();
    QTest::newRow("accents and symbols") << QStringLiteral("Caldaia è #2 (50%)") << QStringLiteral("Caldaia è #2 (50%)")
                                         << QString();
    QTest::newRow("40 characters") << QString(40, u'a') << QString(40, u'a') << QString();
    // The limit counts characters and not UTF-16 units: each of these takes a surrogate pair, so
    // the 40 of them have a QString size of 80 and must still be accepted.
    QTest::newRow("40 characters beyond the BMP")
        << QString::fromUcs4(std::u32string(40, U'\U0001F4A1').c_str()) << QString::fromUcs4(std::u32string(40, U'\U0001F4A1').c_str())
        << QString();
    // One past the limit. The reason carries both the actual count and the maximum, so a change of
    // the limit changes this text too.
    QTest::newRow("41 characters") << QString(41, u'a') << QString()
                                   << QStringLiteral("il nome è troppo lungo: 41 caratteri, al massimo 40");
    QTest::newRow("empty") << QString() << QString() << QStringLiteral("il nome è vuoto");
    QTest::newRow("blanks only") << QStringLiteral("   ") << QString() << QStringLiteral("il nome è vuoto");
    QTest::newRow("line feed") << QStringLiteral("Pom\npa") << QString()
                               << QStringLiteral("il nome contiene caratteri di controllo");
    QTest::newRow("escape") << QStringLiteral("Pompa\x1b[2J") << QString()
                            << QStringLiteral("il nome contiene caratteri di controllo");
    QTest::newRow("tab inside") << QStringLiteral("Pom\tpa") << QString()
                                << QStringLiteral("il nome contiene caratteri di controllo");
    // U+202E is a format character and U+2028 in the next row a line separator. Neither is in
    // Unicode's control category, so a test for that category alone would let both through.
    QTest::newRow("right-to-left override") << QStringLiteral("Pompa\u202E") << QString()
                                            << QStringLiteral("il nome contiene caratteri di controllo");
    QTest::newRow("line separator") << QStringLiteral("Pom\u2028pa") << QString()
                                    << QStringLiteral("il nome contiene caratteri di controllo");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x") << QString()
                                    << QStringLiteral("il nome contiene caratteri di controllo");
}

void TestOutputNames::names()
{
    QFETCH(QString, text);
    QFETCH(QString, kept);
    QFETCH(QString, refusal);
    FakeStore store;
    const Error e = OutputNames::save(store, 3, 2, text);
    // Only the start of the reason is compared, cut to the length the row gives. An accepted row
    // has length 0 here and is judged by e.ok() below.
    QCOMPARE(OutputNames::refusal(text).left(refusal.size()), refusal);
    if (kept.isEmpty()) {
        QCOMPARE(e.code, int(Error::BadName));
        QVERIFY2(e.description.startsWith(refusal), qPrintable(e.description));
        // A refused name must not reach the store at all, so both the list of saves and a read of
        // the same output stay empty.
        QVERIFY(store.saves.isEmpty());
        QVERIFY(OutputNames::name(store, 3, 2).isEmpty());
    } else {
        QVERIFY2(e.ok(), qPrintable(e.description));
        // The key joins the Com number and the output number, so Com3 output 2 is kept under
        // COM3_2.
        QCOMPARE(store.value(QStringLiteral("Names"), QStringLiteral("COM3_2")), kept);
        QCOMPARE(OutputNames::name(store, 3, 2), kept);
    }
}

void TestOutputNames::keptUnderItsComAndOutput()
{
    FakeStore store;
    QVERIFY(OutputNames::save(store, 3, 2, QStringLiteral("Pompa")).ok());
    QVERIFY(OutputNames::save(store, 12, 4, QStringLiteral("Cancello")).ok());
    QCOMPARE(store.value(QStringLiteral("Names"), QStringLiteral("COM3_2")), QStringLiteral("Pompa"));
    QCOMPARE(store.value(QStringLiteral("Names"), QStringLiteral("COM12_4")), QStringLiteral("Cancello"));
    const auto three = OutputNames::names(store, 3);
    // Output numbers start at 1 and the array at 0, so output 2 is found at index 1. The
    // parentheses keep the commas of the braces inside one macro argument.
    QCOMPARE(three, (std::array<QString, 4>{QString(), QStringLiteral("Pompa"), QString(), QString()}));
    // The same two numbers swapped, Com2 output 3, must not find what was saved for Com3 output 2.
    QVERIFY(OutputNames::name(store, 2, 3).isEmpty());
    QVERIFY(OutputNames::remove(store, 3, 2).ok());
    QVERIFY(OutputNames::name(store, 3, 2).isEmpty());
    // Removing one output's name must leave the other port's entry alone.
    QCOMPARE(OutputNames::name(store, 12, 4), QStringLiteral("Cancello"));
}

// A file edited by hand may hold anything: a value no save would have kept is no name.
void TestOutputNames::handEditedValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("sound") << QStringLiteral("Pompa") << QStringLiteral("Pompa");
    QTest::newRow("blanks around") << QStringLiteral(" Pompa ") << QStringLiteral("Pompa");
    QTest::newRow("too long") << QString(200, u'x') << QString();
    QTest::newRow("escape") << QStringLiteral("\x1b]0;x\x07") << QString();
    QTest::newRow("blank") << QStringLiteral("  ") << QString();
}

void TestOutputNames::handEditedValue()
{
    QFETCH(QString, value);
    QFETCH(QString, name);
    FakeStore store;
    // The value is put straight into the store, past the checks of save, which is how a
    // hand-edited one gets there. The checks must therefore be made again on reading.
    store.put(QStringLiteral("Names"), QStringLiteral("COM1_1"), value);
    QCOMPARE(OutputNames::name(store, 1, 1), name);
}

void TestOutputNames::failedSaveSaysWhy()
{
    FakeStore store;
    // The key is the one that Com1 output 1 is saved under. The name itself is sound, as the
    // names() rows show, so the error must tell of the failed write and must not be BadName.
    store.failingKeys << QStringLiteral("COM1_1");
    const Error e = OutputNames::save(store, 1, 1, QStringLiteral("Pompa"));
    QVERIFY(!e.ok());
    QVERIFY(e.code != int(Error::BadName));
    QVERIFY(OutputNames::name(store, 1, 1).isEmpty());
}

QTEST_GUILESS_MAIN(TestOutputNames)
#include "test_outputnames.moc"
