#include "service/switchboard.h"

#include "fakestates.h"
#include "support/fakes.h"

#include "base/appinfo.h"
#include "device/channel.h"
#include "device/pendingoffs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using Service::SwitchReply;
using Service::Switchboard;

namespace {

// The board behind a FakePort: each command that reaches it is answered at once with the
// outputs it leaves, unless the test silenced it.
struct Rig
{
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakePump> pump = std::make_shared<FakePump>(*clock);
    std::shared_ptr<FakeStates> states;
    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
    int outputs = 0;
    qsizetype answered = 0;  // bytes of port->sent already answered
    int answersLeft = 1000;  // the board falls silent after this many
    QList<qint64> sentAt;    // ms on elapsed, one per command
    QElapsedTimer elapsed;
    std::unique_ptr<Switchboard> board;

    // offsFolder: where the pending offs are kept; none when empty.
    // states: the shared record, as a run before this one left it.
    explicit Rig(const QString &offsFolder = QString(), const QStringList &safety = {},
                 std::shared_ptr<FakeStates> record = std::make_shared<FakeStates>())
        : states(std::move(record))
    {
        for (const QString &entry : safety)
            store->put(QStringLiteral("Safety"), entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        elapsed.start();
        store->put(AppInfo::portsSection, QStringLiteral("COM1"), QStringLiteral("/dev/fake"));
        store->put(QStringLiteral("Names"), QStringLiteral("COM1_2"), QStringLiteral("Pompa"));
        pump->onPass = [this](int) { play(); };
        Switchboard::Services services{store, clock, pump, states,
                                       [this](Switchboard::PortLookup) -> std::shared_ptr<SerialPort> { return port; },
                                       offsFolder};
        board = std::make_unique<Switchboard>(services, QList<qint16>{1});
    }

    void play()
    {
        while (port->sent.size() - answered >= 3) {
            const auto s = Channel::switchingOf(port->sent.mid(answered, 3));
            answered += 3;
            sentAt.append(elapsed.elapsed());
            if (!s || answersLeft-- <= 0)
                continue;
            outputs = s->on ? outputs | (1 << s->index) : outputs & ~(1 << s->index);
            port->rxBuffer += QByteArray::number(outputs) + "\r\n";
        }
    }

    // Submits and keeps the reply.
    void submit(const QList<QPair<int, bool>> &outputs, QList<SwitchReply> &replies)
    {
        board->submit(1, outputs, [&replies](const SwitchReply &r) { replies.append(r); });
    }
};

} // namespace

class TestSwitchboard : public QObject
{
    Q_OBJECT

private slots:
    // Several outputs in one hold of the line: one open, the commands in order, one close.
    void manyInOneHold();
    // The first failure ends the request: the rest are not sent, and the reply says which
    // were done, in morvane-ctl's words.
    void failureStopsTheRest_data();
    void failureStopsTheRest();
    // Commands to one output keep their distance; of those waiting, only the latest goes.
    void latestWhileWaiting();
    // Another output is not held back by the first one's turn.
    void otherOutputGoesAtOnce();
    // A command another program sent holds the output's turn as one of ours would, and
    // ours are written to the record for the others.
    void anotherProgramsTurn();
    // A pulse's off when due, later when a new pulse extends it; off at the end of the run.
    void pulse();
    void pulseEndsWithTheRun();
    // The record's changes and the names reach the board's view.
    void changesAndNames();
    // MaxOn: whoever switched the output on, morvaned switches it off when its time is up.
    void maxOn_data();
    void maxOn();
    void newSwitchOnRestartsTheCount();
    void offsOutliveTheRun();
    void limitOutlivesAnUnansweredOn_data();
    void limitOutlivesAnUnansweredOn();
};

void TestSwitchboard::manyInOneHold()
{
    Rig rig;
    QList<SwitchReply> replies;
    rig.submit({{1, true}, {3, true}, {4, false}}, replies);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(replies.first().outcome, SwitchReply::Answered);
    QCOMPARE(replies.first().done, (QList<int>{1, 3, 4}));
    QCOMPARE(rig.port->sent, QByteArray("L11L31L40"));
    QCOMPARE(rig.port->writes.count(QStringLiteral("PortOpen=1")), 1);
    QCOMPARE(rig.port->writes.count(QStringLiteral("PortOpen=0")), 1);
    QVERIFY(!rig.port->open);
    QCOMPARE(rig.states->recorded, (QList<QPair<qint16, qint16>>{{1, 1}, {1, 5}, {1, 5}}));
    QCOMPARE(replies.first().board.status, std::optional<qint16>(5));
}

void TestSwitchboard::failureStopsTheRest_data()
{
    QTest::addColumn<int>("answers");
    QTest::addColumn<bool>("refuseOpen");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QList<int>>("done");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("error");

    QTest::newRow("second unanswered") << 1 << false << int(SwitchReply::NoAnswer) << QByteArray("L11L31")
                                       << QList<int>{1} << 3
                                       << "Com1 (/dev/fake): Nessuna risposta dal BX24 o dal modulo Bluetooth";
    QTest::newRow("first unanswered") << 0 << false << int(SwitchReply::NoAnswer) << QByteArray("L11")
                                      << QList<int>{} << 1
                                      << "Com1 (/dev/fake): Nessuna risposta dal BX24 o dal modulo Bluetooth";
    QTest::newRow("not opened") << 5 << true << int(SwitchReply::NotOpened) << QByteArray() << QList<int>{} << 1
                                << "il dispositivo non c'è";
}

void TestSwitchboard::failureStopsTheRest()
{
    QFETCH(int, answers);
    QFETCH(bool, refuseOpen);
    QFETCH(int, outcome);
    QFETCH(QByteArray, sent);
    QFETCH(QList<int>, done);
    QFETCH(int, failed);
    QFETCH(QString, error);

    Rig rig;
    rig.answersLeft = answers;
    if (refuseOpen)
        rig.port->failWrite(QStringLiteral("PortOpen=1"), QStringLiteral("il dispositivo non c'è"));
    QList<SwitchReply> replies;
    rig.submit({{1, true}, {3, true}, {4, true}}, replies);
    QCOMPARE(replies.size(), 1);
    QCOMPARE(int(replies.first().outcome), outcome);
    QCOMPARE(rig.port->sent, sent);
    QCOMPARE(replies.first().done, done);
    QCOMPARE(replies.first().failed, failed);
    QCOMPARE(replies.first().error, error);
    QVERIFY(!rig.port->open);
}

void TestSwitchboard::latestWhileWaiting()
{
    Rig rig;
    QList<SwitchReply> replies;
    rig.submit({{2, true}}, replies);
    QCOMPARE(replies.size(), 1);
    // Within the output's turn: all three wait, and the last one alone is sent.
    rig.submit({{2, false}}, replies);
    rig.submit({{2, true}}, replies);
    rig.submit({{2, false}}, replies);
    QCOMPARE(replies.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 4, 10000);
    QCOMPARE(rig.port->sent, QByteArray("L21L20"));
    for (const SwitchReply &r : replies)
        QCOMPARE(r.outcome, SwitchReply::Answered);
    QCOMPARE(replies.at(1).board.status, std::optional<qint16>(0));
    QCOMPARE(replies.at(3).board.status, std::optional<qint16>(0));
    QCOMPARE(rig.sentAt.size(), 2);
    QVERIFY2(rig.sentAt.at(1) - rig.sentAt.at(0) >= Switchboard::minimumGapMs,
             qPrintable(QString::number(rig.sentAt.at(1) - rig.sentAt.at(0))));
}

void TestSwitchboard::otherOutputGoesAtOnce()
{
    Rig rig;
    QList<SwitchReply> replies;
    rig.submit({{2, true}}, replies);
    rig.submit({{3, true}}, replies);
    // No turn to wait for: answered before submit returned.
    QCOMPARE(replies.size(), 2);
    QCOMPARE(rig.port->sent, QByteArray("L21L31"));
}

void TestSwitchboard::anotherProgramsTurn()
{
    Rig rig;
    rig.states->commands.insert(1 * 8 + 2, QDateTime::currentDateTimeUtc().addMSecs(-20));
    QList<SwitchReply> replies;
    QElapsedTimer waited;
    waited.start();
    rig.submit({{2, true}}, replies);
    QVERIFY(replies.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 10000);
    QVERIFY2(waited.elapsed() >= 75, qPrintable(QString::number(waited.elapsed())));
    QCOMPARE(rig.port->sent, QByteArray("L21"));
    QVERIFY(rig.states->commands.value(1 * 8 + 2).msecsTo(QDateTime::currentDateTimeUtc()) < 60000);
    // Its own output only.
    rig.submit({{3, true}}, replies);
    QCOMPARE(replies.size(), 2);
}

void TestSwitchboard::pulse()
{
    Rig rig;
    rig.board->pulse(1, 4, 300);
    QCOMPARE(rig.port->sent, QByteArray("L41"));
    QTest::qWait(100);
    // Extended: the off comes 500 ms after this, not 300 after the first.
    rig.board->pulse(1, 4, 500);
    QCOMPARE(rig.port->sent, QByteArray("L41"));
    QTRY_COMPARE_WITH_TIMEOUT(rig.port->sent, QByteArray("L41L40"), 10000);
    QVERIFY2(rig.sentAt.at(1) - rig.sentAt.at(0) >= 600, qPrintable(QString::number(rig.sentAt.at(1) - rig.sentAt.at(0))));
    // A shorter pulse does not bring the off sooner.
    rig.board->pulse(1, 1, 800);
    QTest::qWait(50);
    rig.board->pulse(1, 1, 10);
    QTRY_COMPARE_WITH_TIMEOUT(rig.port->sent, QByteArray("L41L40L11L10"), 10000);
    QVERIFY2(rig.sentAt.at(3) - rig.sentAt.at(2) >= 800, qPrintable(QString::number(rig.sentAt.at(3) - rig.sentAt.at(2))));
}

void TestSwitchboard::pulseEndsWithTheRun()
{
    Rig rig;
    rig.board->pulse(1, 3, 60000);
    QCOMPARE(rig.port->sent, QByteArray("L31"));
    QCOMPARE(rig.board->finishPulses(),
             QStringList{QStringLiteral("Com1: uscita 3 spenta alla chiusura (fine dell'impulso in sospeso)")});
    QCOMPARE(rig.port->sent, QByteArray("L31L30"));
    QCOMPARE(rig.outputs, 0);
}

void TestSwitchboard::maxOn_data()
{
    QTest::addColumn<QString>("how");  // "self": morvaned's own on; "other": another program's; "pulse"
    QTest::addColumn<int>("output");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("its own switch-on") << "self" << 2 << QByteArray("L21L20");
    QTest::newRow("another program's switch-on") << "other" << 3 << QByteArray("L30");
    QTest::newRow("a pulse longer than the limit") << "pulse" << 1 << QByteArray("L11L10");
}

void TestSwitchboard::maxOn()
{
    QFETCH(QString, how);
    QFETCH(int, output);
    QFETCH(QByteArray, sent);
    Rig rig(QString(), {QStringLiteral("MaxOn%1=0.3").arg(output)});
    QElapsedTimer since;
    since.start();
    QList<SwitchReply> replies;
    if (how == QLatin1String("self")) {
        rig.submit({{output, true}}, replies);
    } else if (how == QLatin1String("pulse")) {
        rig.board->pulse(1, output, 60000);
    } else {
        rig.states->commands.insert(8 + output, rig.states->now());
        rig.outputs = 1 << (output - 1);
        rig.states->put(1, qint16(rig.outputs), QStringLiteral("morvane-ctl"));
    }
    QCOMPARE(rig.board->board(1).maxOnMs[size_t(output - 1)], std::optional<int>(300));
    QVERIFY(rig.board->board(1).offInMs[size_t(output - 1)].has_value());
    QVERIFY(!rig.board->board(1).offInMs[size_t(output % 4)].has_value());
    QTRY_COMPARE_WITH_TIMEOUT(rig.port->sent, sent, 10000);
    QVERIFY2(since.elapsed() >= 300, qPrintable(QString::number(since.elapsed())));
    QCOMPARE(rig.outputs, 0);
    // Off, nothing more is pending.
    QTest::qWait(400);
    QCOMPARE(rig.port->sent, sent);
    QVERIFY(!rig.board->board(1).offInMs[size_t(output - 1)].has_value());
}

void TestSwitchboard::newSwitchOnRestartsTheCount()
{
    Rig rig(QString(), {QStringLiteral("MaxOn2=0.6")});
    QList<SwitchReply> replies;
    rig.submit({{2, true}}, replies);
    QTest::qWait(400);
    rig.submit({{2, true}}, replies);
    QTRY_COMPARE_WITH_TIMEOUT(rig.port->sent, QByteArray("L21L21L20"), 10000);
    QVERIFY2(rig.sentAt.at(2) - rig.sentAt.at(1) >= 600, qPrintable(QString::number(rig.sentAt.at(2) - rig.sentAt.at(1))));
}

// A run killed with offs pending leaves them in its folder; the next run switches off at
// once what is past due and keeps the rest.
void TestSwitchboard::offsOutliveTheRun()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    auto first = std::make_unique<Rig>(folder.path());
    first->board->pulse(1, 3, 200);
    first->board->pulse(1, 4, 60000);
    QCOMPARE(first->port->sent, QByteArray("L31L41"));
    QVERIFY(QFile::exists(PendingOffs::file(folder.path(), 1)));
    // Gone without its own stop, as by a kill.
    first.reset();
    QTest::qWait(300);

    Rig second(folder.path());
    QTRY_COMPARE_WITH_TIMEOUT(second.port->sent, QByteArray("L30"), 2000);
    const auto left = second.board->board(1).offInMs[3];
    QVERIFY(left.has_value());
    QVERIFY2(*left > 50000 && *left <= 60000, qPrintable(QString::number(*left)));
    QVERIFY(!second.board->board(1).offInMs[2].has_value());

    // A file that is not a list of offs is left unread.
    second.board.reset();
    QFile junk(PendingOffs::file(folder.path(), 1));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(PendingOffs::fileLimit + 1, '1'));
    junk.close();
    Rig third(folder.path());
    QTest::qWait(100);
    QCOMPARE(third.port->sent, QByteArray());
}

// An on with a limit whose answer was never recorded may have switched the output on: the
// limit's off is on file before the on is sent, and the next run keeps it although the
// record still shows the output off. An on that never reached the line leaves nothing.
void TestSwitchboard::limitOutlivesAnUnansweredOn_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QByteArray>("sent");  // by the next run
    QTest::newRow("the board fell silent") << true << QByteArray("L20");
    QTest::newRow("the line did not open") << false << QByteArray();
}

void TestSwitchboard::limitOutlivesAnUnansweredOn()
{
    QFETCH(bool, opens);
    QFETCH(QByteArray, sent);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QStringList limit{QStringLiteral("MaxOn2=0.5")};
    auto first = std::make_unique<Rig>(folder.path(), limit);
    first->states->put(1, 0, QStringLiteral("morvane-ctl"));
    first->answersLeft = 0;
    if (!opens)
        first->port->failingWrites.insert(QStringLiteral("PortOpen=1"), Error::make(Error::DeviceMissing, QStringLiteral("gone")));
    QList<SwitchReply> replies;
    first->submit({{2, true}}, replies);
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, 10000);
    QCOMPARE(replies.first().outcome, opens ? SwitchReply::NoAnswer : SwitchReply::NotOpened);
    QCOMPARE(first->port->sent, opens ? QByteArray("L21") : QByteArray());
    QCOMPARE(QFile::exists(PendingOffs::file(folder.path(), 1)), opens);
    // Gone before the limit, as by a kill.
    const std::shared_ptr<FakeStates> record = first->states;
    first.reset();

    Rig second(folder.path(), limit, record);
    QCOMPARE(second.board->board(1).offInMs[1].has_value(), opens);
    QTest::qWait(opens ? 0 : 800);
    QTRY_COMPARE_WITH_TIMEOUT(second.port->sent, sent, 2000);
    QCOMPARE(second.outputs, 0);
}

void TestSwitchboard::changesAndNames()
{
    Rig rig;
    QSignalSpy changed(rig.board.get(), &Switchboard::boardChanged);
    QVERIFY(changed.isValid());
    QCOMPARE(rig.board->board(1).status, std::nullopt);
    rig.states->put(1, 9, QStringLiteral("morvane-ctl"));
    rig.states->put(2, 1, QStringLiteral("morvane"));  // a port not served: not told
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().value<qint16>(), qint16(1));
    const Service::BoardView view = rig.board->board(1);
    QCOMPARE(view.status, std::optional<qint16>(9));
    QCOMPARE(view.names[0], QString());
    QCOMPARE(view.names[1], QStringLiteral("Pompa"));
}

QTEST_GUILESS_MAIN(TestSwitchboard)
#include "test_switchboard.moc"
