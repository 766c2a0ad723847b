/*
 * Runs Exchange against fakes to check what reaches the board when a command switches an output
 * that may share an interlock group with others. Each data row gives the groups, the board's real
 * outputs and what the shared record holds; switchOn() turns the groups into settings through
 * Safety::read() and hands them to both Exchange and the simulated Board. Board::serve() hangs on
 * the pump's passes: it takes commands from port.sent, puts answers in port.rxBuffer and stamps
 * both from the shared fake clock. When run() returns, the command order, final outputs, painted
 * answers, overlaps and timing are compared with the row.
 */
#include "base/appinfo.h"
#include "device/exchange.h"
#include "device/safety.h"
#include "support/fakes.h"

#include <QTest>

namespace {

class NoView : public ExchangeView
{
public:
    QStringList leds;
    bool exchangeAbandoned() const override { return false; }
    void buttonLock(bool) override {}
    void ledStatus(qint16 value) override { leds << QString::number(value); }
    void setPortStateText(const QString &) override {}
};

// A board behind the fake port: each whole command switches its output and is answered
// with the four outputs' state, unless it is a switch-off and the board is told to keep
// quiet about those (then nothing changes either).
struct Board
{
    // Bit n - 1 stands for output n, so 5 means that outputs 1 and 3 are on.
    int bits = 0;
    bool answersOffs = true;
    // How far into port.sent the board has got. The sent bytes are never cut here, so this offset
    // is what keeps a command from being served twice.
    qsizetype consumed = 0;
    QStringList sentAt;      // "L10@0.000": each command and when it reached the board
    QList<double> answeredAt;
    QStringList overlaps;    // every moment two outputs of one group were on

    void serve(FakePort &port, const FakeClock &clock, const Safety::Groups &groups)
    {
        // One or two leftover bytes are an unfinished command and wait for a later pass.
        while (port.sent.size() - consumed >= 3) {
            const QByteArray cmd = port.sent.mid(consumed, 3);
            consumed += 3;
            // For "L21" the middle digit gives '2' - '1' = 1 and the mask 1 << 1 = 2; the last
            // digit says on.
            const int bit = 1 << (cmd.at(1) - '1');
            const bool on = cmd.at(2) == '1';
            sentAt << QStringLiteral("%1@%2").arg(QString::fromLatin1(cmd)).arg(clock.now, 0, 'f', 3);
            if (!on && !answersOffs)
                continue;
            bits = on ? bits | bit : bits & ~bit;
            // Overlaps are looked for after each obeyed command, not at the start, so a row may
            // begin with two outputs of a group on: 5 with "1+2+3" passes because L10 leaves 4, a
            // single output.
            for (const QList<int> &group : groups) {
                int lit = 0;
                for (int output : group)
                    lit += (bits >> (output - 1)) & 1;
                if (lit > 1)
                    overlaps << QString::fromLatin1(cmd);
            }
            port.rxBuffer += QByteArray::number(bits) + "\r\n";
            answeredAt << clock.now;
        }
    }
};

QString commands(const QStringList &sentAt)
{
    QString all;
    for (const QString &one : sentAt)
        all += one.section(QLatin1Char('@'), 0, 0);
    return all;
}

} // namespace

class TestInterlock : public QObject
{
    Q_OBJECT
private slots:
    void switchOn_data();
    void switchOn();
};

// Qt Test pairs this slot with switchOn() by its name and runs that once per row. The values must
// follow the column order and types; plain literals go in as QString, which is why cmd is wrapped
// in QByteArray.
void TestInterlock::switchOn_data()
{
    QTest::addColumn<QString>("groups");   // as kept in "Interlock"; empty: none
    QTest::addColumn<int>("board");        // the outputs on at the start
    QTest::addColumn<int>("known");        // what the shared record holds; -1: nothing
    QTest::addColumn<bool>("answersOffs");
    QTest::addColumn<QByteArray>("cmd");
    QTest::addColumn<QString>("sent");     // every command the board got, in order
    QTest::addColumn<int>("after");        // the outputs on at the end
    QTest::addColumn<QString>("leds");     // every answer painted
    QTest::addColumn<bool>("refused");

    QTest::newRow("no groups: the command alone")
        << QString() << 1 << 1 << true << QByteArray("L21") << "L21" << 3 << "3" << false;
    QTest::newRow("partner known on goes off first")
        << "1+2" << 1 << 1 << true << QByteArray("L21") << "L10L21" << 2 << "0,2" << false;
    QTest::newRow("either order of the group")
        << "2+1" << 2 << 2 << true << QByteArray("L11") << "L20L11" << 1 << "0,1" << false;
    QTest::newRow("partner known off is left alone")
        << "1+2" << 0 << 0 << true << QByteArray("L21") << "L21" << 2 << "2" << false;
    // Differs from the row above only in known: -1 is no reading at all, so output 1 has to be
    // switched off, while 0 is a reading that says it is off already.
    QTest::newRow("partner never read goes off all the same")
        << "1+2" << 0 << -1 << true << QByteArray("L21") << "L10L21" << 2 << "0,2" << false;
    QTest::newRow("switching off touches nothing else")
        << "1+2" << 3 << 3 << true << QByteArray("L20") << "L20" << 1 << "1" << false;
    QTest::newRow("output already on: the partner is off")
        << "1+2" << 2 << 2 << true << QByteArray("L21") << "L21" << 2 << "2" << false;
    QTest::newRow("three in a group, two on")
        << "1+2+3" << 5 << 5 << true << QByteArray("L21") << "L10L30L21" << 2 << "4,0,2" << false;
    // The record (1) knows only of output 1, but the board has 5. The answer to L10 is 4, which
    // reveals output 3, so L30 must follow before L21.
    QTest::newRow("the off's answer shows another of the group on")
        << "1+2+3" << 5 << 1 << true << QByteArray("L21") << "L10L30L21" << 2 << "4,0,2" << false;
    QTest::newRow("the other group is not touched")
        << "1+2,3+4" << 4 << 4 << true << QByteArray("L11") << "L11" << 5 << "5" << false;
    QTest::newRow("second group")
        << "1+2,3+4" << 5 << 5 << true << QByteArray("L41") << "L30L41" << 9 << "1,9" << false;
    QTest::newRow("board does not answer the off: no on")
        << "1+2" << 1 << 1 << false << QByteArray("L21") << "L10" << 1 << "" << true;
    QTest::newRow("silent board, partner never read: no on")
        << "1+2" << 1 << -1 << false << QByteArray("L21") << "L10" << 1 << "" << true;
    QTest::newRow("unreadable groups change nothing")
        << "1+9" << 1 << 1 << true << QByteArray("L21") << "L21" << 3 << "3" << false;
}

void TestInterlock::switchOn()
{
    QFETCH(QString, groups);
    QFETCH(int, board);
    QFETCH(int, known);
    QFETCH(bool, answersOffs);
    QFETCH(QByteArray, cmd);
    QFETCH(QString, sent);
    QFETCH(int, after);
    QFETCH(QString, leds);
    QFETCH(bool, refused);

    FakeStore store;
    // Without groups the key stays absent from the store, instead of being there with an empty
    // value.
    if (!groups.isEmpty())
        store.put(Safety::section, Safety::interlockKey, groups);
    store.put(Safety::section, Safety::waitKey, QStringLiteral("150"));
    const Safety::Settings safety = Safety::read(store);

    FakePort port;
    NoView view;
    FakeClock clock;
    clock.now = 100.0;
    FakePump pump(clock);
    pump.step = 0.01;
    FakeBoxes boxes;
    FakeBoardStates states;
    // 0 is a real reading with every output off; only -1 leaves the record without an entry.
    if (known >= 0)
        states.states.insert(1, BoardState{1, qint16(known), states.time, QStringLiteral("morvane-ctl")});
    Board b;
    b.bits = board;
    b.answersOffs = answersOffs;
    // The board only acts while Exchange lets the pump pass, so this must be in place before
    // run().
    pump.onPass = [&](int) { b.serve(port, clock, safety.groups); };

    Exchange exchange(port, view, clock, pump, boxes);
    exchange.setBoardStates(&states);
    exchange.setSafety(safety);
    const ExchangeResult result = exchange.run(cmd);

    QCOMPARE(commands(b.sentAt), sent);
    QCOMPARE(b.bits, after);
    QCOMPARE(view.leds.join(QLatin1Char(',')), leds);
    QCOMPARE(b.overlaps, QStringList());
    // One hold of the line for the whole of it.
    QCOMPARE(port.writes.count(QStringLiteral("PortOpen=1")), 1);
    QCOMPARE(port.open, false);
    if (refused) {
        // The text is fixed because both refused rows ask for output 2 with output 1 as partner; a
        // refused row with other outputs would need its own text.
        QCOMPARE(result.interlockRefusal,
                 QStringLiteral("uscita 2 non accesa: l'uscita 1 dello stesso gruppo non ha confermato lo "
                                "spegnimento"));
        // A failed QCOMPARE leaves the function, so last() is not reached on an empty list.
        QCOMPARE(boxes.shown.isEmpty(), false);
        QCOMPARE(boxes.shown.last().text, result.interlockRefusal);
        QVERIFY(result.outcome != ExchangeResult::Answered);
    } else {
        QCOMPARE(result.interlockRefusal, QString());
        QCOMPARE(result.outcome, ExchangeResult::Answered);
        QCOMPARE(result.value, qint16(after));
        QCOMPARE(states.records.last(), QStringLiteral("COM1=%1").arg(after));
    }
    // The on waits the break-before-make pause after the last off was answered.
    if (!refused && b.sentAt.size() > 1) {
        // The last answer belongs to the on, so the one before it is the last off's: with L10,
        // L30, L21 that is index 3 - 2 = 1. The 150 ms stored above are 0.150 s here, and the tiny
        // margin absorbs floating-point error.
        const double onAt = b.sentAt.last().section(QLatin1Char('@'), 1).toDouble();
        const double offAnswered = b.answeredAt.at(b.answeredAt.size() - 2);
        QVERIFY2(onAt - offAnswered >= 0.150 - 1e-6, qPrintable(b.sentAt.join(QLatin1Char(' '))));
    }
}

// Needs no display, as the message boxes are fakes. The moc output is included below because the
// Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestInterlock)
#include "test_interlock.moc"
