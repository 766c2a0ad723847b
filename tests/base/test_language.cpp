/*
 * Checks which choice Language::choose makes from four locale strings: Italian, English or the
 * program's own texts. QTest runs choose() once for each row that choose_data() adds, pairing the
 * two by the _data suffix. The strings are handed over as arguments and no environment variable is
 * set here, so a row states its whole input. The expected value travels in a table column of the
 * enum's own type, which needs the metatype declaration, and toString() puts its name into a
 * failed comparison.
 */
#include "base/language.h"

#include <QTest>

// Has to stand outside any namespace and ahead of the code that uses the enum as a column type.
Q_DECLARE_METATYPE(Language::Choice)

namespace QTest {
// QCOMPARE releases the returned text with delete[], so each branch hands over a qstrdup copy;
// returning the literal itself would make a failing comparison free static memory.
template <>
char *toString(const Language::Choice &c)
{
    switch (c) {
    case Language::Choice::Own:
        return qstrdup("Own");
    case Language::Choice::Italian:
        return qstrdup("Italian");
    case Language::Choice::English:
        return qstrdup("English");
    }
    // A value that no case names still gets a text, instead of control running off the end of a
    // function that must return one.
    return qstrdup("?");
}
} // namespace QTest

class TestLanguage : public QObject
{
    Q_OBJECT
private slots:
    void choose_data();
    void choose();
};

void TestLanguage::choose_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcMessages");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<Language::Choice>("expected");

    using C = Language::Choice;
    // A null string, used in the rows for a variable that is not set.
    const QString none;
    const auto s = [](const char *t) { return QString::fromLatin1(t); };

    // No locale at all, or C and POSIX in any of their spellings: the program's own texts.
    QTest::newRow("nothing set") << none << none << none << none << C::Own;
    QTest::newRow("LANG=C") << none << none << none << s("C") << C::Own;
    QTest::newRow("LANG=C.UTF-8") << none << none << none << s("C.UTF-8") << C::Own;
    QTest::newRow("LANG=POSIX") << none << none << none << s("POSIX") << C::Own;
    // gettext reads LANGUAGE only under a locale other than C.
    QTest::newRow("LANGUAGE under C") << s("en_US") << none << none << s("C") << C::Own;
    QTest::newRow("LANGUAGE without a locale") << s("en") << none << none << none << C::Own;
    QTest::newRow("LC_ALL=C over an English LANG") << none << s("C") << none << s("en_US.UTF-8") << C::Own;
    QTest::newRow("LC_ALL=C over LANGUAGE") << s("en") << s("C") << none << s("en_US.UTF-8") << C::Own;

    // The locale alone, in its order: LC_ALL, then LC_MESSAGES, then LANG.
    QTest::newRow("LANG=it_IT.UTF-8") << none << none << none << s("it_IT.UTF-8") << C::Italian;
    QTest::newRow("LANG=it_CH") << none << none << none << s("it_CH") << C::Italian;
    QTest::newRow("LANG=it@euro") << none << none << none << s("it_IT@euro") << C::Italian;
    QTest::newRow("LANG=en_US.UTF-8") << none << none << none << s("en_US.UTF-8") << C::English;
    QTest::newRow("LANG=en_GB") << none << none << none << s("en_GB") << C::English;
    QTest::newRow("LC_MESSAGES over LANG") << none << none << s("en_US.UTF-8") << s("it_IT.UTF-8") << C::English;
    QTest::newRow("LC_ALL over LC_MESSAGES") << none << s("it_IT.UTF-8") << s("en_US.UTF-8") << s("en_US.UTF-8") << C::Italian;
    QTest::newRow("LC_MESSAGES=C over an Italian LANG") << none << none << s("C") << s("it_IT.UTF-8") << C::Own;

    // LANGUAGE first, its first entry of a language we speak winning.
    QTest::newRow("LANGUAGE=en under an Italian locale") << s("en") << none << none << s("it_IT.UTF-8") << C::English;
    QTest::newRow("LANGUAGE=it under an English locale") << s("it") << none << none << s("en_US.UTF-8") << C::Italian;
    QTest::newRow("LANGUAGE=it_IT.UTF-8") << s("it_IT.UTF-8") << none << none << s("it_IT.UTF-8") << C::Italian;
    // "de" is passed over although it is the locale's own language, and "it" wins because it
    // stands before "en".
    QTest::newRow("LANGUAGE list, first known wins") << s("de:it:en") << none << none << s("de_DE.UTF-8") << C::Italian;
    QTest::newRow("LANGUAGE list, English first") << s("fr:en_GB:it") << none << none << s("it_IT.UTF-8") << C::English;
    QTest::newRow("LANGUAGE with empty entries") << s("::it::") << none << none << s("en_US.UTF-8") << C::Italian;
    QTest::newRow("LANGUAGE unknown, the locale decides") << s("de:fr") << none << none << s("it_IT.UTF-8") << C::Italian;
    // Inside the list C is just an entry to pass over; as the locale itself it would give Own.
    QTest::newRow("LANGUAGE=C entry is skipped") << s("C:it") << none << none << s("en_US.UTF-8") << C::Italian;

    // Any other language: English, which a user who reads no Italian more likely reads.
    QTest::newRow("LANG=de_DE.UTF-8") << none << none << none << s("de_DE.UTF-8") << C::English;
    QTest::newRow("LANGUAGE and LANG unknown") << s("fr") << none << none << s("fr_FR.UTF-8") << C::English;
    QTest::newRow("case of the language") << none << none << none << s("IT_it") << C::Italian;
}

void TestLanguage::choose()
{
    QFETCH(QString, language);
    QFETCH(QString, lcAll);
    QFETCH(QString, lcMessages);
    QFETCH(QString, lang);
    QFETCH(Language::Choice, expected);

    // The braces fill the fields by position and all four are QStrings, so two swapped names would
    // still compile.
    QCOMPARE(Language::choose({language, lcAll, lcMessages, lang}), expected);
}

QTEST_GUILESS_MAIN(TestLanguage)
#include "test_language.moc"
