/*
 * Checks how Channel talks to a board with four outputs: the three-byte command that switches one,
 * that command read back, the low four bits of a status number as lamps, and reply text turned
 * into numbers. Each test is a pair: the function ending in _data fills a table, and its partner
 * runs once per row, fetching the columns by the names and types they were added with. The tests
 * share no state, so their order does not matter.
 */
#include "device/channel.h"

#include <QTest>

#include <cmath>

using Lamps = std::array<bool, 4>;
// Lets a Lamps value travel through a test table as a column. The macro needs the alias, since the
// comma in std::array<bool, 4> would split its argument in two.
Q_DECLARE_METATYPE(Lamps)

namespace QTest {
// Makes a failed QCOMPARE print the lamps as digits, lamp 1 first: those for status 5 read "1010".
template<>
char *toString(const Lamps &lamps)
{
    QByteArray s;
    for (bool on : lamps)
        s += on ? '1' : '0';
    // The byte array dies on return, so the caller gets a heap copy, which Qt Test frees with
    // delete[].
    return qstrdup(s.constData());
}
} // namespace QTest

// Qt Test finds the slots by name, so a test and its _data function must be renamed together or
// the test loses its rows.
class TestChannel : public QObject
{
    Q_OBJECT
private slots:
    void command_data();
    void command();
    void switchingOf_data();
    void switchingOf();
    void agrees_data();
    void agrees();
    void lamps_data();
    void lamps();
    void leadingNumber_data();
    void leadingNumber();
    void statusValue_data();
    void statusValue();
    void answers_data();
    void answers();
};

void TestChannel::command_data()
{
    // The index counts from 0 but the digit sent counts from 1: index 2 switched on gives "L31".
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("LED 1 off") << 0 << false << QByteArray("L10");
    QTest::newRow("LED 1 on") << 0 << true << QByteArray("L11");
    QTest::newRow("LED 3 on") << 2 << true << QByteArray("L31");
    QTest::newRow("LED 4 on") << 3 << true << QByteArray("L41");
    QTest::newRow("LED 4 off") << 3 << false << QByteArray("L40");
}

void TestChannel::command()
{
    QFETCH(int, index);
    QFETCH(bool, on);
    QFETCH(QByteArray, expected);
    const QByteArray cmd = Channel::command(index, on);
    QCOMPARE(cmd, expected);
    QCOMPARE(cmd.size(), 3);  // no blank, no line end
}

// The command read back, for holding the board's answer against it.
void TestChannel::switchingOf_data()
{
    QTest::addColumn<QByteArray>("cmd");
    QTest::addColumn<int>("index");  // -1: not a command
    QTest::addColumn<bool>("on");
    QTest::newRow("L11") << QByteArray("L11") << 0 << true;
    QTest::newRow("L10") << QByteArray("L10") << 0 << false;
    QTest::newRow("L31") << QByteArray("L31") << 2 << true;
    QTest::newRow("L40") << QByteArray("L40") << 3 << false;
    QTest::newRow("channel 5") << QByteArray("L51") << -1 << false;
    QTest::newRow("channel 0") << QByteArray("L01") << -1 << false;
    QTest::newRow("state 2") << QByteArray("L12") << -1 << false;
    QTest::newRow("lower-case l") << QByteArray("l11") << -1 << false;
    QTest::newRow("too short") << QByteArray("L1") << -1 << false;
    // Only the bare three bytes count as a command, so even a valid one followed by its line end
    // is refused.
    QTest::newRow("a line end after it") << QByteArray("L11\r") << -1 << false;
    QTest::newRow("empty") << QByteArray() << -1 << false;
}

void TestChannel::switchingOf()
{
    QFETCH(QByteArray, cmd);
    QFETCH(int, index);
    QFETCH(bool, on);
    const auto switching = Channel::switchingOf(cmd);
    QCOMPARE(switching.has_value(), index >= 0);
    // Passes over the rows that are not commands, where there is nothing to read and the "on"
    // column is only a filler.
    if (switching) {
        QCOMPARE(switching->index, index);
        QCOMPARE(switching->on, on);
    }
}

void TestChannel::agrees_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("expected");
    // Output n is the bit worth 2^(n-1). 5 is 0101 in binary, so outputs 1 and 3 are on, 2 and 4
    // off; a switching agrees when its own bit has the wanted state, whatever the others show.
    QTest::newRow("5 shows 1 on") << 5 << 0 << true << true;
    QTest::newRow("5 does not show 1 off") << 5 << 0 << false << false;
    QTest::newRow("5 does not show 2 on") << 5 << 1 << true << false;
    QTest::newRow("5 shows 2 off") << 5 << 1 << false << true;
    QTest::newRow("12 shows 4 on") << 12 << 3 << true << true;
    QTest::newRow("8 does not show 4 off") << 8 << 3 << false << false;
    QTest::newRow("16: the high bit is no output") << 16 << 0 << false << true;
    // As a 16-bit number -2 is 0xFFFE; its low four bits are 1110, so output 1 is off and output 4
    // on.
    QTest::newRow("-2 shows 1 off") << -2 << 0 << false << true;
    QTest::newRow("-2 shows 4 on") << -2 << 3 << true << true;
    QTest::newRow("0 does not show 3 on") << 0 << 2 << true << false;
}

void TestChannel::agrees()
{
    QFETCH(int, value);
    QFETCH(int, index);
    QFETCH(bool, on);
    QFETCH(bool, expected);
    QCOMPARE(Channel::agrees(qint16(value), Channel::Switching{index, on}), expected);
}

void TestChannel::lamps_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<Lamps>("expected");
    QTest::newRow("0 all off") << 0 << Lamps{false, false, false, false};
    QTest::newRow("15 all on") << 15 << Lamps{true, true, true, true};
    QTest::newRow("5 lamps 1 and 3") << 5 << Lamps{true, false, true, false};
    QTest::newRow("10 lamps 2 and 4") << 10 << Lamps{false, true, false, true};
    QTest::newRow("12 lamps 3 and 4") << 12 << Lamps{false, false, true, true};
    QTest::newRow("16 high bit ignored") << 16 << Lamps{false, false, false, false};
    // 21 is 10101 in binary; without the bit worth 16 it leaves 0101, the same lamps as 5.
    QTest::newRow("21 like 5") << 21 << Lamps{true, false, true, false};
    QTest::newRow("-1 all on") << -1 << Lamps{true, true, true, true};
    QTest::newRow("-2 lamp 1 off") << -2 << Lamps{false, true, true, true};
    QTest::newRow("-16 all off") << -16 << Lamps{false, false, false, false};
    QTest::newRow("-32768 all off") << -32768 << Lamps{false, false, false, false};
    // -11 is 0xFFF5 in 16 bits, and its low four bits are again 5.
    QTest::newRow("-11 two's complement") << -11 << Lamps{true, false, true, false};
}

void TestChannel::lamps()
{
    QFETCH(int, value);
    QFETCH(Lamps, expected);
    QCOMPARE(Channel::lampStates(qint16(value)), expected);
}

void TestChannel::leadingNumber_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<double>("expected");
    QTest::newRow("digit with CR LF") << QStringLiteral("5\r\n") << 5.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("letter first") << QStringLiteral("x12") << 0.0;
    // Blanks, tabs and line feeds are skipped even between digits, so 1, 2 and 3 join to 123
    // before the x ends the number.
    QTest::newRow("blanks tabs line feeds inside") << QStringLiteral(" \t1\n2 3x") << 123.0;
    QTest::newRow("carriage return stops") << QStringLiteral("1\r2") << 1.0;
    QTest::newRow("leading carriage return") << QStringLiteral("\r5") << 0.0;
    QTest::newRow("sign and blanks") << QStringLiteral(" - 7") << -7.0;
    QTest::newRow("plus") << QStringLiteral("+9") << 9.0;
    QTest::newRow("fraction") << QStringLiteral("2.5") << 2.5;
    QTest::newRow("only a point") << QStringLiteral(".") << 0.0;
    QTest::newRow("leading point") << QStringLiteral(".5") << 0.5;
    QTest::newRow("second point stops") << QStringLiteral("1.2.3") << 1.2;
    QTest::newRow("exponent E") << QStringLiteral("1.5E2") << 150.0;
    // D marks an exponent just as E does: 3 times 10 to the 1st is 30.
    QTest::newRow("exponent d lower case") << QStringLiteral("3d1") << 30.0;
    QTest::newRow("negative exponent") << QStringLiteral("25e-1") << 2.5;
    // An exponent mark with no digits after it is dropped and the number before it stands.
    QTest::newRow("exponent without digits") << QStringLiteral("7E+") << 7.0;
    QTest::newRow("hex") << QStringLiteral("&H1f") << 31.0;
    QTest::newRow("hex with blank") << QStringLiteral("&h 0A") << 10.0;
    QTest::newRow("octal") << QStringLiteral("&O17") << 15.0;
    // 8 is no octal digit, so only the 7 is taken.
    QTest::newRow("octal stops at 8") << QStringLiteral("&o78") << 7.0;
    QTest::newRow("ampersand alone") << QStringLiteral("&5") << 0.0;
    QTest::newRow("minus zero") << QStringLiteral("-0") << 0.0;
    QTest::newRow("underflow") << QStringLiteral("1e-400") << 0.0;
    // The literal is in two pieces because "\01" would be read as a single escape, and the length
    // is given because the text would otherwise end at the NUL.
    QTest::newRow("NUL stops") << QString::fromLatin1("4\0" "1", 3) << 4.0;
}

void TestChannel::leadingNumber()
{
    QFETCH(QString, reply);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a tiny relative difference, so 1.2 need not match to the last bit,
    // while an expected 0 is met only by zero.
    QCOMPARE(Channel::leadingNumber(reply), expected);
}

void TestChannel::statusValue_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");
    QTest::newRow("2.5 to even 2") << QStringLiteral("2.5") << true << 2;
    QTest::newRow("3.5 to even 4") << QStringLiteral("3.5") << true << 4;
    QTest::newRow("-2.5 to even -2") << QStringLiteral("-2.5") << true << -2;
    QTest::newRow("2.51 up") << QStringLiteral("2.51") << true << 3;
    QTest::newRow("largest") << QStringLiteral("32767") << true << 32767;
    // Rounding comes before the range check, and a half goes to the even neighbour: here 32768,
    // one too many for 16 bits. The smallest value's row goes the other way, as -32768.5 rounds to
    // -32768 and fits.
    QTest::newRow("32767.5 rounds out") << QStringLiteral("32767.5") << false << 0;
    QTest::newRow("smallest") << QStringLiteral("-32768.5") << true << -32768;
    QTest::newRow("too large") << QStringLiteral("40000") << false << 0;
    QTest::newRow("too small") << QStringLiteral("-32769") << false << 0;
    QTest::newRow("overflowing exponent") << QStringLiteral("1e400") << false << 0;
    QTest::newRow("huge hex") << QStringLiteral("&HFFFFFFFFFFFFFFFFFFFFFFFF") << false << 0;
    QTest::newRow("hex in range") << QStringLiteral("&H7FFF") << true << 32767;
    // 5000 nines are far beyond the largest double, so the overflow must end as no value.
    QTest::newRow("long run of digits") << QString(5000, QLatin1Char('9')) << false << 0;
}

void TestChannel::statusValue()
{
    QFETCH(QString, reply);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    const auto value = Channel::statusValue(reply);
    QCOMPARE(value.has_value(), valid);
    // The expected number of an invalid row is a filler and is not compared.
    if (valid)
        QCOMPARE(int(*value), expected);
}

// Each answer as "value N: text", "out of range: text" or "no number: text", and ", no CR"
// after one that the reply ends in.
void TestChannel::answers_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("expected");
    const auto list = [](std::initializer_list<const char *> items) {
        QStringList l;
        for (const char *item : items)
            l << QString::fromLatin1(item);
        return l;
    };
    QTest::newRow("one answer") << QStringLiteral("5\r\n") << list({"value 5: 5"});
    QTest::newRow("two answers") << QStringLiteral("7\r\n5\r\n") << list({"value 7: 7", "value 5: 5"});
    QTest::newRow("the end of the reply ends one") << QStringLiteral("7\r\n13") << list({"value 7: 7", "value 13: 13, no CR"});
    QTest::newRow("nothing") << QString() << QStringList();
    QTest::newRow("only line ends and blanks") << QStringLiteral("\r\n \t\r\n") << QStringList();
    // Only a carriage return ends an answer; the line feed stays in its text but not in its
    // number.
    QTest::newRow("a line feed within one, passed over")
        << QStringLiteral("1\n2\r\n") << list({"value 12: 1\n2"});
    QTest::newRow("blanks around one") << QStringLiteral("\n 5 \r") << list({"value 5: 5"});
    QTest::newRow("a letter first") << QStringLiteral("A7\r\n") << list({"no number: A7"});
    QTest::newRow("out of range") << QStringLiteral("40000\r\n3") << list({"out of range: 40000", "value 3: 3, no CR"});
    QTest::newRow("&H without digits") << QStringLiteral("&H\r3") << list({"no number: &H", "value 3: 3, no CR"});
    // leadingNumber gives 0 for both texts, but here a point without digits is no number while
    // "-0" is a real zero.
    QTest::newRow("a point alone, then minus zero") << QStringLiteral(".\r-0") << list({"no number: .", "value 0: -0, no CR"});
    QTest::newRow("binary junk after a digit")
        << QString::fromLatin1("9\x01\xff", 3) << list({"value 9: 9\x01\xff, no CR"});
}

void TestChannel::answers()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, expected);
    QStringList found;
    for (const Channel::Answer &a : Channel::answers(reply)) {
        const QString text = a.text.toString() + (a.ended ? QString() : QStringLiteral(", no CR"));
        switch (a.kind) {
        case Channel::Answer::Value:
            // The text goes in last, so a percent sign in it cannot be taken for a place marker.
            found << QStringLiteral("value %1: %2").arg(a.value).arg(text);
            break;
        case Channel::Answer::OutOfRange:
            found << QStringLiteral("out of range: ") + text;
            break;
        case Channel::Answer::NoNumber:
            found << QStringLiteral("no number: ") + text;
            break;
        }
    }
    // Comparing whole lists also checks the number of answers and their order.
    QCOMPARE(found, expected);
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestChannel)
#include "test_channel.moc"
