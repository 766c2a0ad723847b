/*
 * Runs whole command exchanges through Exchange::run() against fakes for the port, window, clock,
 * event pump and message boxes, so no board and no real time are involved. Apart from the status
 * text test, each test builds a Rig, hooks the pump's passes or the boxes to make bytes arrive,
 * the line drop or the window close at a chosen moment, and calls run() once. run() serves the
 * pump while it waits, which is when those hooks act. Afterwards the test compares the ordered
 * window events, the port's writes, the boxes shown and the returned ExchangeResult. Tables come
 * from the _data function of the same name, and their columns must match each QFETCH in name and
 * type.
 */
#include "device/exchange.h"
#include "support/fakes.h"

#include <QTest>

#include <cmath>

namespace {

// Records what the exchange does to the window, in order.
class FakeView : public ExchangeView
{
public:
    // Lock changes, lamp values and status texts share this one list, so a single comparison
    // checks their order as well as their content.
    QStringList events;
    bool abandoned = false;
    bool buttonsEnabled = true;
    QString panel;

    bool exchangeAbandoned() const override { return abandoned; }
    // The argument is the enabled state, not the locked one: false locks the buttons and is logged
    // as "lock=0", true frees them and is logged as "lock=1".
    void buttonLock(bool enable) override
    {
        buttonsEnabled = enable;
        events << QStringLiteral("lock=%1").arg(enable);
    }
    void ledStatus(qint16 value) override { events << QStringLiteral("led=%1").arg(value); }
    void setPortStateText(const QString &text) override
    {
        panel = text;
        events << text;
    }
    // Kept out of the events list, so the tests that compare the whole sequence do not depend on
    // when the tooltip text is set.
    void setPortStateDetail(const QString &text) override { detail = text; }
    // The starting text tells "never set" from "set to empty": a test that expects an empty detail
    // passes only if the exchange really cleared it.
    QString detail = QStringLiteral("(untouched)");
};

// A fresh set of fakes for one run. Members are initialised in the order they are declared, and
// both the pump and the exchange take earlier members, so the clock must stay above the pump and
// the exchange must stay last.
struct Rig
{
    FakePort port;
    FakeView view;
    FakeClock clock;
    FakePump pump{clock};
    FakeBoxes boxes;
    Exchange exchange{port, view, clock, pump, boxes};
};

// The fake port starts as number 1, so these are the texts for a Rig whose port number is left
// alone. The second space before the 1 stands where a minus sign would go.
const QString connected = QStringLiteral("STATO COM  1: Connesso");
const QString disconnected = QStringLiteral("STATO COM  1: Disconnesso");

} // namespace

class TestExchange : public QObject
{
    Q_OBJECT
private slots:
    void answer_data();
    void answer();
    void waitLength_data();
    void waitLength();
    void exactlyOneSecondIsNotPastTheLimit();
    void singleByteIsUsedAtTheTimeLimit();
    void lateAnswers_data();
    void lateAnswers();
    void duringTheWait();
    void portAlreadyOpen();
    void openFails();
    void busyLine_data();
    void busyLine();
    void portChangedDuringTheBusyWait();
    void portErrors_data();
    void portErrors();
    void windowClosed_data();
    void windowClosed();
    void statusTexts();
    void outcome_data();
    void outcome();
    void recordsWhatWasRead_data();
    void recordsWhatWasRead();
    void commandWaitsForItsTurn_data();
    void commandWaitsForItsTurn();
    void windowClosedWhileWaitingForTurn();
};

// Each answer agrees with its command (the commanded output reads as commanded), as a
// board's answer to it does.
void TestExchange::answer_data()
{
    // A command is L, the output's number, then 1 for on or 0 for off. Output n is bit n-1 of the
    // answer, so L31 needs the bit worth 4 set: 5 is 4+1 and 12 is 8+4, and both agree.
    QTest::addColumn<QByteArray>("cmd");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("painted");  // empty: nothing painted
    QTest::newRow("5 CR LF") << QByteArray("L31") << QByteArray("5\r\n") << QStringLiteral("led=5");
    QTest::newRow("12") << QByteArray("L31") << QByteArray("12") << QStringLiteral("led=12");
    QTest::newRow("letter gives 0") << QByteArray("L31") << QByteArray("A7") << QStringLiteral("led=0");
    // This row uses L21 because 2.5 rounds to 2, which has output 2's bit set but not output 3's;
    // with L31 it would count as a late answer.
    QTest::newRow("2.5 ties to even") << QByteArray("L21") << QByteArray("2.5") << QStringLiteral("led=2");
    QTest::newRow("3.5 ties to even") << QByteArray("L31") << QByteArray("3.5") << QStringLiteral("led=4");
    // As a 16-bit value, -2 has every bit set but the lowest, so output 3 reads as on and the
    // answer agrees.
    QTest::newRow("negative") << QByteArray("L31") << QByteArray("-2\r\n") << QStringLiteral("led=-2");
    // The length is given because the bytes include a zero, at which a plain C string would end.
    QTest::newRow("binary junk") << QByteArray("L31") << QByteArray("\xff\x00\x80", 3) << QStringLiteral("led=0");
    // 40000 is above 32767, the largest qint16. The lamps then stay as they are, but the buttons
    // must still be freed and the port closed.
    QTest::newRow("out of range paints nothing") << QByteArray("L31") << QByteArray("40000") << QString();
}

void TestExchange::answer()
{
    QFETCH(QByteArray, cmd);
    QFETCH(QByteArray, reply);
    QFETCH(QString, painted);
    Rig rig;
    rig.pump.onPass = [&](int pass) {
        // Passes count from 0, so this is the third one. Two bytes are needed to end the wait
        // early, hence the space added to any shorter reply; without it the run would go on to the
        // time limit and the pass count below would not hold.
        if (pass == 2)
            rig.port.rxBuffer = reply.size() >= 2 ? reply : reply + QByteArray(" ");
    };
    rig.exchange.run(cmd);

    QCOMPARE(rig.port.sent, cmd);
    // The panel shows the connection before the buttons lock, and the buttons are freed before it
    // shows the disconnection.
    QStringList expected{connected, QStringLiteral("lock=0")};
    if (!painted.isEmpty())
        expected << painted;
    expected << QStringLiteral("lock=1") << disconnected;
    QCOMPARE(rig.view.events, expected);
    // A single "Input" means the reply was taken in one read, and the closing "PortOpen=0" comes
    // after it.
    QCOMPARE(rig.port.writes,
             (QStringList{QStringLiteral("PortOpen=1"), QStringLiteral("Output=") + QString::fromLatin1(cmd),
                          QStringLiteral("Input"), QStringLiteral("PortOpen=0")}));
    QVERIFY(rig.boxes.shown.isEmpty());
    QCOMPARE(rig.pump.passes, 3);  // the answer ends the wait at once
}

// A wait without an answer ends when the clock is more than a second past the start mark,
// which is rounded with ties to even.
void TestExchange::waitLength_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<double>("expectedWait");
    // The mark is round(start) and the limit is mark + 1, so the wait is mark + 1 - start. From
    // 100.2 the mark is 100 and the wait 0.8 s; from 100.7 the mark is 101 and the wait 1.3 s.
    QTest::newRow("fraction 0.2") << 100.2 << 0.8;
    QTest::newRow("fraction 0.7") << 100.7 << 1.3;
    // Ties to even make 100.5 round down to 100, which leaves 0.5 s, while 101.5 rounds up to 102,
    // which leaves 1.5 s. These are the shortest and the longest waits possible.
    QTest::newRow("half, even whole part") << 100.5 << 0.5;
    QTest::newRow("half, odd whole part") << 101.5 << 1.5;
    QTest::newRow("before midnight, rounded down") << 86399.2 << 0.8;
    // The limit here is 86401, a reading that a clock starting again at midnight never shows, so
    // the exchange has to carry the wait over the day's end.
    QTest::newRow("before midnight, rounded up to 86400") << 86399.7 << 1.3;
    QTest::newRow("half a second before midnight") << 86399.5 << 1.5;
    QTest::newRow("just after midnight") << 0.3 << 0.7;
}

void TestExchange::waitLength()
{
    QFETCH(double, start);
    QFETCH(double, expectedWait);
    Rig rig;
    rig.clock.now = start;
    // Small passes keep the overshoot small: the end is noticed only on a pass, so the measured
    // wait may exceed the expected one by about one step.
    rig.pump.step = 0.01;
    double waited = -1;
    // The no-answer box opens as soon as the wait gives up, so the clock at that moment gives the
    // length of the wait.
    rig.boxes.onShow = [&](const FakeBoxes::Box &) {
        // Adding a day before taking the remainder keeps the difference positive across midnight:
        // from 86399.7 to 1.01 it is -86398.69, plus 86400 gives 1.31 s.
        waited = std::fmod(rig.clock.now - start + 86400.0, 86400.0);
    };
    rig.exchange.run("L10");

    QCOMPARE(rig.boxes.shown.size(), 1);
    QCOMPARE(rig.boxes.shown[0].title, QStringLiteral("Attenzione"));
    QCOMPARE(rig.boxes.shown[0].text, QStringLiteral("Nessuna risposta dal BX24 o dal modulo Bluetooth"));
    // The lower bound forgives only floating-point error, since ending early is wrong. The upper
    // one allows one step of 0.01 s and a little more.
    QVERIFY2(waited > expectedWait - 1e-9 && waited <= expectedWait + 0.011,
             qPrintable(QString::number(waited)));
    QVERIFY(waited <= 1.5 + 0.011);
    // The events are joined because QStringList::contains() matches whole entries, while a lamp
    // event of any value has to be found here.
    QVERIFY(!rig.view.events.join(u' ').contains(QStringLiteral("led=")));  // lamps untouched
    QCOMPARE(rig.view.events.last(), disconnected);
    QVERIFY(!rig.port.open);
    QVERIFY(rig.view.buttonsEnabled);
}

// The wait ends once the clock is more than a second past the mark: exactly a second past
// it is not yet the end.
void TestExchange::exactlyOneSecondIsNotPastTheLimit()
{
    Rig rig;
    rig.clock.now = 100.0;  // the mark is 100
    rig.pump.afterPass = [&](int pass) {
        // Both readings are exact in binary, 1/1024 being a power of two, so rounding cannot blur
        // the comparison. After the first pass the clock is at the limit and the wait must go on;
        // after the second it is just past it and must stop.
        rig.clock.now = pass == 0 ? 101.0 : 101.0 + 1.0 / 1024;
    };
    rig.exchange.run("L10");

    QCOMPARE(rig.pump.passes, 2);
    QCOMPARE(rig.boxes.shown.size(), 1);
    QCOMPARE(rig.boxes.shown[0].text, QStringLiteral("Nessuna risposta dal BX24 o dal modulo Bluetooth"));
}

void TestExchange::singleByteIsUsedAtTheTimeLimit()
{
    Rig rig;
    rig.clock.now = 10.0;
    // One byte may be the start of a longer number, so it does not end the wait; it is read only
    // when the time is up. 7 includes output 3's bit, worth 4, and so agrees with L31.
    rig.pump.onPass = [&](int pass) {
        if (pass == 1)
            rig.port.rxBuffer = "7";
    };
    rig.exchange.run("L31");
    QVERIFY(rig.boxes.shown.isEmpty());
    QVERIFY(rig.view.events.contains(QStringLiteral("led=7")));
    QVERIFY(rig.clock.now > 11.0);  // it waited for the time limit, not for the byte
}

// An answer whose bit for the commanded output says otherwise came late, for an earlier
// command: it is left out, and the wait goes on to its usual end for this command's.
void TestExchange::lateAnswers_data()
{
    QTest::addColumn<QByteArray>("cmd");
    // The first entry is empty in each row, so nothing is there on pass 0 and the bytes come once
    // the wait is under way.
    QTest::addColumn<QByteArrayList>("arrivals");  // what comes on each pass of the wait
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("late");
    QTest::addColumn<QByteArray>("lastLate");
    // Counts the reads of the port's input. A wait that reaches its limit does one last read, so a
    // lone late answer takes two: one when it arrives and one at the end.
    QTest::addColumn<int>("reads");
    QTest::addColumn<bool>("toTheEnd");  // the wait ran to its time limit
    const int answered = ExchangeResult::Answered;
    const int none = ExchangeResult::NoAnswer;
    // L20 switches output 2 off, so its bit, worth 2, must be clear. The 2 has it set and is
    // dropped as late; the 0 behind it in the same read is the answer.
    QTest::newRow("a late answer and this one in one read")
        << QByteArray("L20") << QByteArrayList{"", "2\r\n0\r\n"} << answered << 0 << 1 << QByteArray("2") << 1 << false;
    QTest::newRow("only a late answer")
        << QByteArray("L20") << QByteArrayList{"", "2\r\n"} << none << 0 << 1 << QByteArray("2") << 2 << true;
    QTest::newRow("a late answer, then this one on a later pass")
        << QByteArray("L20") << QByteArrayList{"", "6\r\n", "", "", "4\r\n"} << answered << 4 << 1 << QByteArray("6")
        << 2 << false;
    // Output 4 is the bit worth 8. Both 9 (8+1) and 8 have it set, so both are late, and the last
    // one seen is the one reported.
    QTest::newRow("two late answers, then this one")
        << QByteArray("L40") << QByteArrayList{"", "9\r\n8\r\n", "", "0\r\n"} << answered << 0 << 2 << QByteArray("8")
        << 2 << false;
    // The lone "1" waits for more, and the first read gives "15\r\n1". 15 has output 2's bit and
    // is late, but the "1" behind it must be kept: joined with the later "3" it makes 13, which is
    // 8+4+1 and agrees.
    QTest::newRow("this one cut short by the read behind a late one")
        << QByteArray("L20") << QByteArrayList{"", "1", "5\r\n1", "", "3\r\n"} << answered << 13 << 1
        << QByteArray("15") << 2 << false;
    QTest::newRow("behind a late answer, one without CR counts at the time limit")
        << QByteArray("L20") << QByteArrayList{"", "2\r\n", "", "4"} << answered << 4 << 1 << QByteArray("2") << 2
        << true;
    // The check sees only the commanded bit: 3 has output 2 on, just as L21 asks, so it ends the
    // wait before the 2 on a later pass is read.
    QTest::newRow("a stale answer that agrees is taken")
        << QByteArray("L21") << QByteArrayList{"", "3\r\n", "", "2\r\n"} << answered << 3 << 0 << QByteArray() << 1
        << false;
    // The 0 stands for "no number", so it is not compared with the command. Were it compared,
    // output 2 would read as off and the answer would be dropped.
    QTest::newRow("no number reads as 0, not held against the command")
        << QByteArray("L21") << QByteArrayList{"", "A7"} << answered << 0 << 0 << QByteArray() << 1 << false;
    // Once a late answer has been seen, text without a number is no longer taken as 0. The three
    // reads are the late answer, the text, and the last one at the limit.
    QTest::newRow("a late answer, then text without a number")
        << QByteArray("L20") << QByteArrayList{"", "2\r\n", "", "\xff\xfe"} << none << 0 << 1 << QByteArray("2") << 3
        << true;
    QTest::newRow("only line ends, the tail of an earlier answer")
        << QByteArray("L11") << QByteArrayList{"", "\r\n"} << none << 0 << 0 << QByteArray() << 2 << true;
    QTest::newRow("a late answer, then a number no status value holds")
        << QByteArray("L20") << QByteArrayList{"", "2\r\n40000\r\n"} << int(ExchangeResult::NoStatusValue) << 0 << 1
        << QByteArray("2") << 1 << false;
    // There is no output 9 to compare with, so nothing can be late and the leading 2 of the whole
    // reply is the value.
    QTest::newRow("bytes not of a command's form: the reply reads as a whole")
        << QByteArray("L91") << QByteArrayList{"", "2\r\n0\r\n"} << answered << 2 << 0 << QByteArray() << 1
        << false;
    // 1024 bytes are 341 whole late answers and the first byte of one more.
    QTest::newRow("this one beyond the 1024 bytes kept")
        << QByteArray("L20") << QByteArrayList{"", QByteArray("2\r\n").repeated(342) + "0\r\n"} << none << 0 << 342
        << QByteArray("2") << 2 << true;
}

void TestExchange::lateAnswers()
{
    QFETCH(QByteArray, cmd);
    QFETCH(QByteArrayList, arrivals);
    QFETCH(int, outcome);
    QFETCH(int, value);
    QFETCH(int, late);
    QFETCH(QByteArray, lastLate);
    QFETCH(int, reads);
    QFETCH(bool, toTheEnd);
    Rig rig;
    rig.clock.now = 100.2;  // the wait ends once the clock is past 101.0
    // Bytes are appended, not assigned, as on a real line: what the exchange has not read yet
    // stays in front of what comes next. Passes beyond the table bring nothing.
    rig.pump.onPass = [&](int pass) {
        if (pass < arrivals.size())
            rig.port.rxBuffer += arrivals[pass];
    };
    const ExchangeResult result = rig.exchange.run(cmd);

    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(int(result.value), value);
    QCOMPARE(result.lateAnswers, late);
    QCOMPARE(result.lateAnswer, lastLate);
    QVERIFY(result.reply.size() <= 1024);
    QCOMPARE(int(rig.port.writes.count(QStringLiteral("Input"))), reads);
    QCOMPARE(rig.clock.now > 101.0, toTheEnd);
    const QStringList painted = rig.view.events.filter(QStringLiteral("led="));
    // A late answer must not reach the lamps even for a moment, so the answer's value is the only
    // lamp event allowed, and without an answer there is none.
    QCOMPARE(painted, outcome == ExchangeResult::Answered ? QStringList{QStringLiteral("led=%1").arg(value)} : QStringList());
    QCOMPARE(rig.boxes.shown.size(), outcome == ExchangeResult::NoAnswer ? 1 : 0);
    QCOMPARE(rig.view.events.last(), disconnected);
    QVERIFY(!rig.port.open);
}

void TestExchange::duringTheWait()
{
    Rig rig;
    int checked = 0;
    // A failed check inside a callback returns from the callback only, though Qt Test still
    // records the failure. The counter shows that at least one pass got through all the checks.
    rig.pump.onPass = [&](int) {
        QVERIFY(!rig.view.buttonsEnabled);
        QCOMPARE(rig.view.panel, connected);
        QVERIFY(rig.port.open);
        ++checked;
    };
    // The warning comes while the port is still open and the buttons still locked.
    rig.boxes.onShow = [&](const FakeBoxes::Box &) {
        QVERIFY(rig.port.open);
        QVERIFY(!rig.view.buttonsEnabled);
        QCOMPARE(rig.view.panel, connected);
    };
    rig.exchange.run("L20");
    QVERIFY(checked > 0);
    QCOMPARE(rig.boxes.shown.size(), 1);
}

void TestExchange::portAlreadyOpen()
{
    Rig rig;
    // This run did not open the port, so it must neither send on it nor close it. The disconnected
    // text is the only event.
    rig.port.open = true;
    rig.exchange.run("L11");
    QVERIFY(rig.port.sent.isEmpty());
    QVERIFY(rig.port.open);
    QCOMPARE(rig.view.events, QStringList{disconnected});
    QVERIFY(rig.boxes.shown.isEmpty());
}

void TestExchange::openFails()
{
    Rig rig;
    rig.port.failWith(QStringLiteral("PortOpen"), QStringLiteral("no such device"));
    rig.exchange.run("L11");
    QVERIFY(rig.port.sent.isEmpty());
    QCOMPARE(rig.view.events, QStringList{disconnected});  // buttons never locked
    QVERIFY(rig.boxes.shown.isEmpty());
    // Only a port reported as busy is worth waiting for; any other refusal ends the run without a
    // single pass.
    QCOMPARE(rig.pump.passes, 0);
}

// A port that another program holds is tried again every 25 ms for 2 s, the window served
// and the buttons locked meanwhile; then the click goes on as usual, or ends as a port that
// did not open: silent, the reason in the tooltip.
// "Setup COM" stays usable while a click waits for the line, and may pick another port:
// the command was for the first one, so it goes nowhere.
void TestExchange::portChangedDuringTheBusyWait()
{
    Rig rig;
    rig.clock.now = 100.2;
    // Far more refusals than the tries that fit in the 2 s, so the port stays held for the whole
    // wait.
    rig.port.busyOpens = 1000;
    qsizetype triedBefore = -1;
    rig.pump.onPass = [&](int pass) {
        if (pass == 3) {
            // The tries so far are noted just before the switch. An equal count after the run
            // shows that the new port was never tried.
            triedBefore = rig.port.writes.count(QStringLiteral("PortOpen=1"));
            QVERIFY(rig.port.setCommPort(2).ok());
        }
    };
    const ExchangeResult result = rig.exchange.run("L11");

    QCOMPARE(int(result.outcome), int(ExchangeResult::NotOpened));
    QVERIFY(triedBefore > 0);
    QCOMPARE(rig.port.writes.count(QStringLiteral("PortOpen=1")), triedBefore);  // no try on Com2
    QCOMPARE(rig.port.sent, QByteArray());
    QVERIFY(rig.boxes.shown.isEmpty());
    QCOMPARE(rig.view.detail, QStringLiteral("La porta è cambiata da Com1 a Com2 mentre il comando aspettava "
                                             "la linea: il comando non è stato inviato"));
    // The closing text names port 2, the one now selected, and no connected text comes before it
    // because nothing was opened.
    QCOMPARE(rig.view.events, (QStringList{QStringLiteral("lock=0"), QStringLiteral("lock=1"),
                                           QStringLiteral("STATO COM  2: Disconnesso")}));
}

void TestExchange::busyLine_data()
{
    QTest::addColumn<double>("start");
    QTest::addColumn<int>("busyOpens");    // refusals as held before the port opens
    QTest::addColumn<QString>("thenFails"); // the refusal after those, if any
    // The tries fall at 0, 25, 50 and so on up to 2000 ms, which makes 81 of them with 80 passes
    // between, so a port freed after 80 refusals is still caught by the last one.
    QTest::addColumn<int>("tries");
    QTest::addColumn<int>("busyPasses");   // passes served while the port was not open
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("outcome");
    const QString lock = QStringLiteral("lock=0");
    const QString unlock = QStringLiteral("lock=1");
    // After a busy wait the lock comes before the connected text, the other way round from a port
    // that opens at once, because the buttons are locked while the line is still being waited for.
    const QStringList sent{lock, connected, QStringLiteral("led=1"), unlock, disconnected};
    const QStringList given{lock, unlock, disconnected};
    const int answered = ExchangeResult::Answered;
    const int notOpened = ExchangeResult::NotOpened;
    QTest::newRow("free on the second try") << 100.2 << 1 << QString() << 2 << 1 << sent << QString() << answered;
    QTest::newRow("free on the fortieth try") << 100.2 << 39 << QString() << 40 << 39 << sent << QString() << answered;
    QTest::newRow("free on the last try, at 2 s") << 100.2 << 80 << QString() << 81 << 80 << sent << QString()
                                                   << answered;
    QTest::newRow("held throughout") << 100.2 << 1000 << QString() << 81 << 80 << given
                                     << QStringLiteral("Com1 occupata") << notOpened;
    QTest::newRow("held across midnight") << 86399.5 << 1000 << QString() << 81 << 80 << given
                                          << QStringLiteral("Com1 occupata") << notOpened;
    QTest::newRow("free across midnight") << 86399.99 << 10 << QString() << 11 << 10 << sent << QString() << answered;
    QTest::newRow("held, then the device gone") << 100.2 << 3 << QStringLiteral("no such device") << 4 << 3 << given
                                                << QStringLiteral("no such device") << notOpened;
    // The first refusal is already final here, so the buttons are never locked and no lock or
    // unlock event appears.
    QTest::newRow("another refusal is not tried again") << 100.2 << 0 << QStringLiteral("no such device") << 1 << 0
                                                        << QStringList{disconnected}
                                                        << QStringLiteral("no such device") << notOpened;
}

void TestExchange::busyLine()
{
    QFETCH(double, start);
    QFETCH(int, busyOpens);
    QFETCH(QString, thenFails);
    QFETCH(int, tries);
    QFETCH(int, busyPasses);
    QFETCH(QStringList, events);
    QFETCH(QString, detail);
    QFETCH(int, outcome);
    Rig rig;
    rig.clock.now = start;
    rig.port.busyOpens = busyOpens;
    if (!thenFails.isEmpty())
        rig.port.failWith(QStringLiteral("PortOpen"), thenFails);
    int closedPasses = 0;
    bool lockedThroughout = true;
    rig.pump.onPass = [&](int) {
        // The port's state tells the two waits apart: while it is closed the run is waiting for
        // the line, and once it is open the run is waiting for the answer, which is supplied on
        // the first such pass.
        if (!rig.port.open) {
            ++closedPasses;
            lockedThroughout = lockedThroughout && !rig.view.buttonsEnabled;
            // The second panel stays as it was while the line is waited for.
            QVERIFY(rig.view.panel.isEmpty());
        } else if (rig.port.rxBuffer.isEmpty()) {
            rig.port.rxBuffer = "1\r\n";
        }
    };
    const ExchangeResult result = rig.exchange.run("L11");

    QCOMPARE(int(rig.port.writes.count(QStringLiteral("PortOpen=1"))), tries);
    QCOMPARE(closedPasses, busyPasses);
    QVERIFY(lockedThroughout);
    QCOMPARE(rig.view.events, events);
    QCOMPARE(rig.view.detail, detail);
    QCOMPARE(int(result.outcome), outcome);
    QCOMPARE(rig.port.sent, outcome == ExchangeResult::Answered ? QByteArray("L11") : QByteArray());
    QVERIFY(rig.boxes.shown.isEmpty());
    QVERIFY(!rig.port.open);
    QVERIFY(rig.view.buttonsEnabled);
    // The time is checked only when nothing was sent, since otherwise the wait for the answer
    // would be counted as well.
    if (outcome == ExchangeResult::NotOpened) {
        // The last try was due busyPasses slices of 25 ms after the first, across midnight too.
        const double waited = std::fmod(rig.clock.now - start + 86400.0, 86400.0);
        QVERIFY2(std::abs(waited - busyPasses * 0.025) < 1e-6, qPrintable(QString::number(waited)));
        // The two kinds of refusal keep different codes, and the last one met decides: held for
        // the full 2 s gives DeviceBusy, a device that vanished on the fourth try gives
        // OpenFailed.
        QCOMPARE(result.error.code, thenFails.isEmpty() ? int(Error::DeviceBusy) : int(Error::OpenFailed));
    }
}

void TestExchange::portErrors_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("boxes");  // "title: text", in order
    QTest::newRow("write refused") << QStringLiteral("output") << QStringList{QStringLiteral("Morvane: write refused")};
    QTest::newRow("line lost during the wait") << QStringLiteral("wait")
                                               << QStringList{QStringLiteral("Morvane: adapter pulled")};
    // The no-answer box first, then why the line is gone, before the port is closed.
    QTest::newRow("line lost while the no-answer box is open")
        << QStringLiteral("box")
        << QStringList{QStringLiteral("Attenzione: Nessuna risposta dal BX24 o dal modulo Bluetooth"),
                       QStringLiteral("Morvane: adapter pulled")};
}

void TestExchange::portErrors()
{
    QFETCH(QString, when);
    QFETCH(QStringList, boxes);
    Rig rig;
    // The mark is 50 and the limit 51, so a clock still below 50.5 at the end shows that the wait
    // was cut short.
    rig.clock.now = 50.0;
    if (when == QStringLiteral("output")) {
        rig.port.failWith(QStringLiteral("Output"), QStringLiteral("write refused"));
    } else if (when == QStringLiteral("wait")) {
        rig.pump.onPass = [&](int pass) {
            if (pass == 1)
                rig.port.dropLine(QStringLiteral("adapter pulled"));
        };
    } else {
        // This hook also runs for the second box, the one that reports the lost line, so the drop
        // is made only while the port is still open.
        rig.boxes.onShow = [&](const FakeBoxes::Box &) {
            if (rig.port.open)
                rig.port.dropLine(QStringLiteral("adapter pulled"));
        };
    }
    rig.exchange.run("L31");

    QStringList shown;
    for (const FakeBoxes::Box &box : rig.boxes.shown)
        shown << box.title + QStringLiteral(": ") + box.text;
    QCOMPARE(shown, boxes);
    QVERIFY(!rig.port.open);
    QVERIFY(rig.view.buttonsEnabled);
    QCOMPARE(rig.view.events.last(), disconnected);
    if (when == QStringLiteral("wait"))
        QVERIFY(rig.clock.now < 50.5);  // the lost line ends the wait without the time limit
}

void TestExchange::windowClosed_data()
{
    QTest::addColumn<QString>("when");
    QTest::newRow("during the wait") << QStringLiteral("wait");
    QTest::newRow("while the warning is shown") << QStringLiteral("box");
    QTest::newRow("while another program holds the line") << QStringLiteral("busy");
}

void TestExchange::windowClosed()
{
    QFETCH(QString, when);
    const bool duringBox = when == QStringLiteral("box");
    Rig rig;
    if (when == QStringLiteral("busy"))
        rig.port.busyOpens = 1000;
    // Starting at -1 lets the test notice if the close never took place. The sizes taken at that
    // moment must not grow: once the window is gone the exchange may neither touch the view nor
    // write to the port, not even to close it.
    qsizetype eventsAtClose = -1;
    qsizetype writesAtClose = -1;
    auto close = [&] {
        rig.view.abandoned = true;
        eventsAtClose = rig.view.events.size();
        writesAtClose = rig.port.writes.size();
    };
    if (duringBox)
        rig.boxes.onShow = [&](const FakeBoxes::Box &) { close(); };
    else
        rig.pump.onPass = [&](int pass) {
            if (pass == 1)
                close();
        };
    const ExchangeResult result = rig.exchange.run("L31");
    QVERIFY(eventsAtClose >= 0);
    QCOMPARE(rig.view.events.size(), eventsAtClose);
    QCOMPARE(rig.port.writes.size(), writesAtClose);
    QCOMPARE(rig.boxes.shown.size(), duringBox ? 1 : 0);
    // When the box is open the wait has already ended without an answer, and that result stands; a
    // close during either wait gives Abandoned.
    QCOMPARE(int(result.outcome), int(duringBox ? ExchangeResult::NoAnswer : ExchangeResult::Abandoned));
    // L31 had already gone out in the other two cases. Only while the line was held had nothing
    // been sent yet.
    QVERIFY(rig.port.sent.isEmpty() == (when == QStringLiteral("busy")));
}

void TestExchange::statusTexts()
{
    QCOMPARE(Exchange::connectedText(1), connected);
    QCOMPARE(Exchange::disconnectedText(12), QStringLiteral("STATO COM  12: Disconnesso"));
    // A negative number puts its sign where the second space stands for a positive one.
    QCOMPARE(Exchange::connectedText(-3), QStringLiteral("STATO COM -3: Connesso"));
}

// What the exchange reports back to a caller that has no lamps and no boxes to look at.
void TestExchange::outcome_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("error");  // the error's description, empty for none
    QTest::addColumn<QByteArray>("reply");
    // Turns plain literals into the column types, above all the enum into an int, so that the rows
    // below stay short.
    const auto row = [](const char *name, const char *situation, ExchangeResult::Outcome o,
                        int value, const char *error, const QByteArray &reply) {
        QTest::newRow(name) << QString::fromLatin1(situation) << int(o) << value
                            << QString::fromLatin1(error) << reply;
    };
    // In the rows with an answer the situation is just a label equal to the reply; the bytes that
    // arrive come from the last column.
    row("answer 5", "5\r\n", ExchangeResult::Answered, 5, "", "5\r\n");
    row("negative answer", "-2\r\n", ExchangeResult::Answered, -2, "", "-2\r\n");
    row("letter reads as 0", "A7", ExchangeResult::Answered, 0, "", "A7");
    row("out of range", "40000", ExchangeResult::NoStatusValue, 0, "", "40000");
    row("silent board", "silent", ExchangeResult::NoAnswer, 0, "", "");
    row("open refused", "open fails", ExchangeResult::NotOpened, 0, "no such device", "");
    row("write refused", "write fails", ExchangeResult::LineFailed, 0, "write refused", "");
    row("line lost", "line lost", ExchangeResult::LineFailed, 0, "adapter pulled", "");
    // A line lost under the box replaces the no-answer result, unlike a window closed under it,
    // which leaves NoAnswer in place.
    row("line lost under the no-answer box", "lost under box", ExchangeResult::LineFailed, 0, "adapter pulled", "");
    row("already open", "already open", ExchangeResult::AlreadyOpen, 0, "", "");
    row("window closed", "window closed", ExchangeResult::Abandoned, 0, "", "");
}

void TestExchange::outcome()
{
    QFETCH(QString, situation);
    QFETCH(int, expected);
    QFETCH(int, value);
    QFETCH(QString, error);
    QFETCH(QByteArray, reply);
    Rig rig;
    if (situation == QLatin1String("open fails"))
        rig.port.failWith(QStringLiteral("PortOpen"), QStringLiteral("no such device"));
    else if (situation == QLatin1String("write fails"))
        rig.port.failWith(QStringLiteral("Output"), QStringLiteral("write refused"));
    else if (situation == QLatin1String("already open"))
        rig.port.open = true;
    else if (situation == QLatin1String("lost under box"))
        rig.boxes.onShow = [&](const FakeBoxes::Box &) { rig.port.dropLine(QStringLiteral("adapter pulled")); };
    // Everything that happens during the wait happens on the second pass. The cases that fail to
    // open or to write end before that, and a silent board or a line lost under the box needs the
    // wait to run out.
    rig.pump.onPass = [&](int pass) {
        if (pass != 1)
            return;
        if (situation == QLatin1String("line lost"))
            rig.port.dropLine(QStringLiteral("adapter pulled"));
        else if (situation == QLatin1String("window closed"))
            rig.view.abandoned = true;
        else if (situation != QLatin1String("silent") && situation != QLatin1String("lost under box"))
            rig.port.rxBuffer = reply;
    };
    const ExchangeResult result = rig.exchange.run("L31");
    QCOMPARE(int(result.outcome), expected);
    QCOMPARE(int(result.value), value);
    QCOMPARE(result.error.description, error);
    QCOMPARE(result.reply, reply);
}

// Makes a main() that runs the slots with a QCoreApplication, so no display is needed. The class
// has Q_OBJECT in a .cpp file, so its moc output has to be included here, after the class
// definition.
QTEST_GUILESS_MAIN(TestExchange)
#include "test_exchange.moc"

// Every answer read goes into the shared record, under the port opened; every command
// sent is noted for its output; what did not come, or did not go, is not.
void TestExchange::recordsWhatWasRead_data()
{
    QTest::addColumn<QByteArray>("cmd");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("fault");  // "open", "write" or none
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<QStringList>("commands");
    const QStringList none;
    QTest::newRow("answer") << QByteArray("L31") << QByteArray("5\r\n") << QString()
                            << QStringList{QStringLiteral("COM3=5")} << QStringList{QStringLiteral("COM3.L3")};
    // L40 turns output 4 off, and 7 is 4+2+1 without the 8, so it agrees and is recorded.
    QTest::newRow("answer of all four") << QByteArray("L40") << QByteArray("7\r") << QString()
                                        << QStringList{QStringLiteral("COM3=7")} << QStringList{QStringLiteral("COM3.L4")};
    QTest::newRow("no answer") << QByteArray("L31") << QByteArray() << QString() << none
                               << QStringList{QStringLiteral("COM3.L3")};
    QTest::newRow("no status value") << QByteArray("L31") << QByteArray("40000\r") << QString() << none
                                     << QStringList{QStringLiteral("COM3.L3")};
    // 0 has output 3 off although L31 turned it on, so it counts as late. The command is still
    // noted, because it did go out.
    QTest::newRow("only a late answer") << QByteArray("L31") << QByteArray("0\r") << QString() << none
                                        << QStringList{QStringLiteral("COM3.L3")};
    QTest::newRow("not opened") << QByteArray("L31") << QByteArray("5\r") << QStringLiteral("open") << none << none;
    QTest::newRow("write failed") << QByteArray("L31") << QByteArray("5\r") << QStringLiteral("write") << none << none;
    // An answer is recorded whatever was sent, but a command is noted only if it names an output.
    QTest::newRow("no command of an output") << QByteArray("?") << QByteArray("5\r") << QString()
                                             << QStringList{QStringLiteral("COM3=5")} << none;
}

void TestExchange::recordsWhatWasRead()
{
    QFETCH(QByteArray, cmd);
    QFETCH(QByteArray, reply);
    QFETCH(QString, fault);
    QFETCH(QStringList, records);
    QFETCH(QStringList, commands);
    Rig rig;
    FakeBoardStates states;
    // The record is handed over as a pointer and must stay alive during run(). Tests that never
    // call this show that the exchange also works without one.
    rig.exchange.setBoardStates(&states);
    rig.port.number = 3;
    if (fault == QLatin1String("open"))
        rig.port.failWith(QStringLiteral("PortOpen"), QStringLiteral("no such device"));
    if (fault == QLatin1String("write"))
        rig.port.failWith(QStringLiteral("Output"), QStringLiteral("write failed"));
    rig.pump.onPass = [&](int pass) {
        if (pass == 1)
            rig.port.rxBuffer = reply;
    };
    rig.exchange.run(cmd);
    QCOMPARE(states.records, records);
    QCOMPARE(states.commands, commands);
    if (!records.isEmpty()) {
        QCOMPARE(states.state(3).program, QStringLiteral("morvane"));
        // Port 1 is the fake's usual number, so a status there would mean the answer was filed
        // under the wrong port.
        QVERIFY(!states.state(1).status);
    }
}

// Commands to one output are at least 100 ms apart, whoever sent the last one: a command
// that comes sooner waits, the window served and the buttons locked, and is then sent as
// usual. Nothing is refused.
void TestExchange::commandWaitsForItsTurn_data()
{
    QTest::addColumn<int>("lastOutput");  // 0: no command known
    QTest::addColumn<int>("agoMs");       // how long before this one it was sent
    // The wait is 100 minus this, never below 0: 30 ms leaves 70, 99 leaves 1, and 100 or more
    // leaves none.
    QTest::addColumn<int>("waitMs");      // how long this one waits
    QTest::newRow("none before") << 0 << 0 << 0;
    QTest::newRow("same output 30 ms before") << 3 << 30 << 70;
    QTest::newRow("same output just before") << 3 << 0 << 100;
    QTest::newRow("same output 99 ms before") << 3 << 99 << 1;
    QTest::newRow("same output 100 ms before") << 3 << 100 << 0;
    QTest::newRow("same output 2 s before") << 3 << 2000 << 0;
    // The spacing is kept per output, so a command just sent to output 2 does not hold back L31.
    QTest::newRow("another output just before") << 2 << 0 << 0;
    // A stamp in the future is treated as just now. Taken literally it would hold the command for
    // 5100 ms; the wait must stay at 100.
    QTest::newRow("stamped 5 s ahead (clock set back)") << 3 << -5000 << 100;
}

void TestExchange::commandWaitsForItsTurn()
{
    QFETCH(int, lastOutput);
    QFETCH(int, agoMs);
    QFETCH(int, waitMs);
    Rig rig;
    rig.clock.now = 500.3;
    rig.pump.step = 0.004;
    FakeBoardStates states;
    // The record's times follow the same fake clock as the exchange, counted from clockStart, so
    // the age of the last command and the stamp of the new one are on one scale.
    states.clock = &rig.clock;
    states.clockStart = rig.clock.now;
    rig.exchange.setBoardStates(&states);
    // The earlier command is put straight into the record, as if another sender had left it there;
    // 0 leaves the record without one.
    if (lastOutput)
        states.sent.insert(FakeBoardStates::commandKey(1, lastOutput), states.time.addMSecs(-agoMs));
    const double start = rig.clock.now;
    double sentAt = -1;
    bool unlockedWhileWaiting = false;
    rig.pump.onPass = [&](int) {
        // Until the command appears on the port the run is waiting for its turn, and the buttons
        // must be locked on each of those passes. The first pass after that takes the time and
        // supplies 4, which is output 3's bit and so agrees.
        if (rig.port.sent.isEmpty()) {
            unlockedWhileWaiting |= rig.view.buttonsEnabled;
            return;
        }
        if (sentAt < 0) {
            sentAt = rig.clock.now - start;
            rig.port.rxBuffer = "4\r\n";
        }
    };
    const ExchangeResult result = rig.exchange.run("L31");

    QCOMPARE(result.outcome, ExchangeResult::Answered);
    QCOMPARE(rig.port.sent, QByteArray("L31"));
    QVERIFY(sentAt >= 0);
    // Sent once its turn came, and within a pass of it.
    QVERIFY2(sentAt >= waitMs / 1000.0 - 1e-9 && sentAt <= waitMs / 1000.0 + 0.005,
             qPrintable(QString::number(sentAt)));
    QVERIFY(!unlockedWhileWaiting);
    // The sequence is that of a run without a wait: the port is already open and the buttons
    // locked while the command waits for its turn.
    QCOMPARE(rig.view.events, (QStringList{connected, QStringLiteral("lock=0"), QStringLiteral("led=4"),
                                           QStringLiteral("lock=1"), disconnected}));
    // Noted at the time it went.
    QCOMPARE(states.lastCommand(1, 3), states.time.addMSecs(qRound(sentAt * 1000)));
}

void TestExchange::windowClosedWhileWaitingForTurn()
{
    Rig rig;
    FakeBoardStates states;
    rig.exchange.setBoardStates(&states);
    // A command to output 1 stamped at the record's present time makes L11 wait, which gives the
    // window a pass in which to close.
    states.sent.insert(FakeBoardStates::commandKey(1, 1), states.time);
    rig.pump.onPass = [&](int) { rig.view.abandoned = true; };
    const ExchangeResult result = rig.exchange.run("L11");
    QCOMPARE(result.outcome, ExchangeResult::Abandoned);
    QVERIFY(rig.port.sent.isEmpty());
    // A command that never went out must not be noted, or it would hold back the next one to that
    // output for nothing.
    QVERIFY(states.commands.isEmpty());
    QCOMPARE(rig.pump.passes, 1);
}
