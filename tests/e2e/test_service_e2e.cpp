// morvaned end to end: the real program in a process of its own, against board simulators
// on pseudo-terminals, with the settings file the panel uses, asked through cpp-httplib's
// client on the loopback.

#include "e2e/test_service_e2e.h"

#include "e2e/serviceprocess.h"
#include "e2e/simprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <httplib.h>

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// The status stays -1 when no HTTP response came back at all, so a refused connection or a timeout
// fails a status comparison instead of passing for something the service said.
struct Answer
{
    int status = -1;
    QByteArray body;
    std::string allow;
};

// Blocks the calling thread until the answer or a timeout, over a client made for this one
// request. Any method other than GET, PUT, POST and DELETE goes out as PATCH, and GET and DELETE
// drop the body argument.
Answer ask(quint16 port, const QByteArray &method, const QByteArray &path, const QByteArray &body = QByteArray())
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    // Must stay longer than the service takes to give up on a silent board. If the client gave up
    // first, the 504 rows would see -1.
    client.set_read_timeout(20, 0);
    const std::string p = path.toStdString();
    const std::string b = body.toStdString();
    httplib::Result r = method == "GET"      ? client.Get(p)
                        : method == "PUT"    ? client.Put(p, b, "application/json")
                        : method == "POST"   ? client.Post(p, b, "application/json")
                        : method == "DELETE" ? client.Delete(p)
                                             : client.Patch(p, b, "application/json");
    Answer a;
    if (r) {
        a.status = r->status;
        a.body = QByteArray::fromStdString(r->body);
        // httplib gives an empty string for a header that is not there, which is what requests()
        // relies on when it checks a 405.
        a.allow = r->get_header_value("Allow");
    }
    return a;
}

struct Run
{
    int status = -1;
    QString err;
};

// A status of -1 means the program did not finish within 20 s or did not start. Neither can be
// mistaken for one of the exit codes the rows expect.
Run runCtl(const QStringList &args)
{
    QProcess ctl;
    ctl.start(QStringLiteral(MORVANE_CTL), args);
    Run r;
    if (!ctl.waitForFinished(20000)) {
        ctl.kill();
        // Waits for the killed process to be gone, as a QProcess must not be destroyed while its
        // program still runs.
        ctl.waitForFinished();
        return r;
    }
    r.status = ctl.exitCode();
    r.err = QString::fromUtf8(ctl.readAllStandardError());
    return r;
}

// The commands the simulator received, joined: "L21 L11 L31".
QString commands(const SimProcess &sim)
{
    // Covers everything since the simulator started, so it suits a board that one test owns. Tests
    // on the shared boards note the count first and look only at what came after it.
    QStringList list;
    for (const QString &line : sim.received())
        list << SimProcess::commandOf(line);
    return list.join(u' ');
}

// Replaces the whole file, so text must hold every setting the next program is to read. The file
// is closed on return, before a service is started on it.
bool writeSettings(const QString &text)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Morvane");
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/Morvane.conf"));
    // Compares bytes, not characters: the "è" of a name is one QString character but two bytes in
    // UTF-8.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
}

} // namespace


// Needs the three simulators running, as their device paths are known only then. COM2 names a
// device that does not exist, which gives the "not opened" cases their 503.
bool TestServiceE2e::writeMainSettings()
{
    return writeSettings(QStringLiteral("[Ports]\nCOM1=%1\nCOM2=/dev/morvane-missing-device\nCOM3=%2\nCOM4=%3\n"
                                        "[Names]\nCOM1_2=Pompa è\n")
                             .arg(m_board->devicePath(), m_silent->devicePath(), m_slow->devicePath()));
}

void TestServiceE2e::cleanup()
{
    // QtTest calls this after each row of a data-driven test too, so the same text is often
    // written over itself. The shared service keeps running meanwhile.
    QVERIFY(writeMainSettings());
}

void TestServiceE2e::initTestCase()
{
    // The record of an earlier run would tell this one's boards otherwise than they stand.
    QDir(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/morvane")).removeRecursively();
    // The order matters from here: the boards give the paths, the paths go into the settings, and
    // the service is started once the settings are written.
    m_board = std::make_unique<SimProcess>();
    m_silent = std::make_unique<SimProcess>();
    m_slow = std::make_unique<SimProcess>();
    QVERIFY2(m_board->start(), qPrintable(m_board->errorOutput()));
    QVERIFY2(m_silent->start({QStringLiteral("--silent")}), qPrintable(m_silent->errorOutput()));
    QVERIFY2(m_slow->start({QStringLiteral("--delay"), QStringLiteral("300")}), qPrintable(m_slow->errorOutput()));
    QVERIFY(writeMainSettings());
    m_service = std::make_unique<ServiceProcess>();
    // Com5 is left out on purpose of the rows: "board not served" expects 404 for it, while Com2,
    // served but without a device, gets 503.
    QVERIFY2(m_service->start({"--port", "1", "--port", "2", "--port", "3", "--port", "4"}),
             qPrintable(m_service->errorOutput()));
}

void TestServiceE2e::cleanupTestCase()
{
    // Null when initTestCase failed before it got to the service. Otherwise a stop with an exit
    // status other than 0 fails the run.
    if (m_service)
        QCOMPARE(m_service->stop(), 0);
}

// The first row needs a board that has not answered yet, so requests() must stay the first test
// slot in the header: QtTest runs slots in the order of declaration. A board's status is a sum in
// which output 1 counts 1, output 2 counts 2, output 3 counts 4 and output 4 counts 8.
void TestServiceE2e::requests_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");  // the body's start
    QTest::addColumn<QString>("sent");       // what Com1's board received for it

    // In order: each row starts where the one before left the board.
    QTest::newRow("boards before any answer")
        << QByteArray("GET") << QByteArray("/api/v1/boards") << QByteArray() << 200
        << QByteArray(R"j([{"com":1,"status":null,"outputs":[{"output":1,"on":null,"name":""},{"output":2,"on":null,"name":"Pompa è"})j")
        << QString();
    // Only output 2 is on, hence status 2. The expected text stops after the first digits of the
    // time, as the rest differs in each run.
    QTest::newRow("put one") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/2")
                             << QByteArray(R"j({"on":true})j") << 200
                             << QByteArray(R"j({"com":1,"status":2,"outputs":[{"output":1,"on":false,"name":""},{"output":2,"on":true,"name":"Pompa è"},{"output":3,"on":false,"name":""},{"output":4,"on":false,"name":""}],"updated":"20)j")
                             << "L21";
    QTest::newRow("get sends nothing") << QByteArray("GET") << QByteArray("/api/v1/boards/1") << QByteArray() << 200
                                       << QByteArray(R"j({"com":1,"status":2,)j") << QString();
    // The keys come as 4, 1, 3, 2, but the board must get them as 1, 2, 3, 4. Outputs 1, 3 and 4
    // end up on: 1 + 4 + 8 = 13. This also turns off output 2, which "put one" had left on.
    QTest::newRow("put many, ascending") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs")
                                         << QByteArray(R"j({"4":true,"1":true,"3":true,"2":false})j") << 200
                                         << QByteArray(R"j({"com":1,"status":13,)j") << "L11 L20 L31 L41";
    QTest::newRow("not opened") << QByteArray("PUT") << QByteArray("/api/v1/boards/2/outputs/1")
                                << QByteArray(R"j({"on":true})j") << 503 << QByteArray(R"j({"error":")j") << QString();
    QTest::newRow("no answer") << QByteArray("PUT") << QByteArray("/api/v1/boards/3/outputs/1")
                               << QByteArray(R"j({"on":true})j") << 504 << QByteArray(R"j({"error":"Com3 ()j")
                               << QString();
    QTest::newRow("board not served") << QByteArray("PUT") << QByteArray("/api/v1/boards/5/outputs/1")
                                      << QByteArray(R"j({"on":true})j") << 404
                                      << QByteArray(R"j({"error":"Com5 non è servita da morvaned"})j") << QString();
    QTest::newRow("output 5") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/5")
                              << QByteArray(R"j({"on":true})j") << 400
                              << QByteArray(R"j({"error":"uscita non valida: \"5\" (ammesse da 1 a 4)"})j") << QString();
    QTest::newRow("bad body") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/1")
                              << QByteArray(R"j({"on":"yes"})j") << 400
                              << QByteArray(R"j({"error":"corpo della richiesta non valido)j") << QString();
    // Spaces before the closing brace are valid JSON, so the 5011 bytes are refused for their
    // length alone. The empty expected answer matches whatever body comes with the 413.
    QTest::newRow("body past the bound") << QByteArray("PUT") << QByteArray("/api/v1/boards/1/outputs/1")
                                         << QByteArray(R"j({"on":true)j") + QByteArray(5000, ' ') + "}" << 413
                                         << QByteArray() << QString();
    QTest::newRow("delete") << QByteArray("DELETE") << QByteArray("/api/v1/boards/1") << QByteArray() << 405
                            << QByteArray(R"j({"error":"metodo non ammesso)j") << QString();
    QTest::newRow("patch an output") << QByteArray("PATCH") << QByteArray("/api/v1/boards/1/outputs/1")
                                     << QByteArray(R"j({"on":true})j") << 405 << QByteArray(R"j({"error":)j")
                                     << QString();
    // Only the on is listed under sent. The off follows 0.2 s later and requests() waits for it
    // separately, after which the board is back at 13, the state events() starts from.
    QTest::newRow("pulse accepted") << QByteArray("POST") << QByteArray("/api/v1/boards/1/outputs/2/pulse")
                                    << QByteArray(R"j({"seconds":0.2})j") << 202
                                    << QByteArray(R"j({"com":1,"output":2,"seconds":0.2})j") << "L21";
    QTest::newRow("page") << QByteArray("GET") << QByteArray("/") << QByteArray() << 200
                          << QByteArray("<!DOCTYPE html>") << QString();
}

void TestServiceE2e::requests()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, sent);

    // The board is shared by all rows and its list only grows, so a row's own commands are those
    // past this count.
    const int before = m_board->received().size();
    const Answer a = ask(m_service->port(), method, path, body);
    QCOMPARE(a.status, status);
    QVERIFY2(a.body.startsWith(answer), a.body.constData());
    if (status == 405)
        QVERIFY(!a.allow.empty());
    // Commands are separated by one space: "L11 L20 L31 L41" has three spaces and so four
    // commands. The empty string needs its own case, or it would count as one.
    const int count = sent.isEmpty() ? 0 : int(sent.count(u' ')) + 1;
    if (count)
        QVERIFY(m_board->waitForReceived(before + count));
    else
        QTest::qWait(50);  // a stray command would have come by now
    QStringList got;
    for (const QString &line : m_board->received().mid(before))
        got << SimProcess::commandOf(line);
    QCOMPARE(got.join(u' '), sent);
    // Without this wait the L20 would arrive during the next row and be counted as that row's
    // command.
    if (method == "POST")  // the pulse's off, before the next row
        QVERIFY(m_board->waitForReceived(before + count + 1));
}

namespace {

// Milliseconds until the service closed a connection that sent prefix and then nothing;
// -1 when it was still open after limitMs.
qint64 closedAfter(quint16 port, const QByteArray &prefix, int limitMs)
{
    // A plain socket, because httplib's client would send a complete request, and these cases need
    // one that is missing or cut off. A failure to connect or send returns -2, which the callers'
    // check for 0 or more rejects just as it does -1.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -2;
    }
    // MSG_NOSIGNAL turns a send on a connection the service has already closed into an error
    // return. Otherwise SIGPIPE would end the whole test program.
    if (!prefix.isEmpty() && ::send(fd, prefix.constData(), size_t(prefix.size()), MSG_NOSIGNAL) != prefix.size()) {
        ::close(fd);
        return -2;
    }
    QElapsedTimer since;
    since.start();
    qint64 closed = -1;
    while (since.elapsed() < limitMs) {
        // Polls in slices of 100 ms so that the limit is checked again even when nothing arrives.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buffer[512];
            // Zero is an orderly close and a negative value an error such as a reset; both count
            // as closed. Bytes that do arrive, such as an error answer, are dropped and the wait
            // goes on.
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0) {
                closed = since.elapsed();
                break;
            }
        }
    }
    ::close(fd);
    return closed;
}

} // namespace

void TestServiceE2e::bounds()
{
    const int before = m_board->received().size();
    httplib::Client client("127.0.0.1", m_service->port());
    client.set_read_timeout(20, 0);
    httplib::Headers many;
    // Path and body are the same as in a good request, so the number of headers is the one thing
    // left to refuse.
    for (int i = 0; i < 70; ++i)
        many.emplace("X-Row-" + std::to_string(i), "1");
    const httplib::Result crowded = client.Put("/api/v1/boards/1/outputs/1", many, R"j({"on":true})j", "application/json");
    QVERIFY(crowded);
    QCOMPARE(crowded->status, 431);
    // Closed after the service's 5 s; 20 s is the test's margin, not the service's bound.
    const qint64 idle = closedAfter(m_service->port(), QByteArray(), 20000);
    QVERIFY2(idle >= 0, qPrintable(QString::number(idle)));
    // Stops inside the Host header. The blank line that ends the headers never comes, so the
    // service cannot treat this as a request.
    const qint64 halfway = closedAfter(m_service->port(), "PUT /api/v1/boards/1/outputs/1 HTTP/1.1\r\nHost: 127", 20000);
    QVERIFY2(halfway >= 0, qPrintable(QString::number(halfway)));
    // None of them reached the board.
    QCOMPARE(m_board->received().size(), before);
}

void TestServiceE2e::manyStopsAtTheFailure()
{
    // A board and a service of the test's own, since this simulator exits along the way. The board
    // is declared first, so it is destroyed after the service that uses it.
    SimProcess hangs;
    QVERIFY2(hangs.start({QStringLiteral("--hangup-after"), QStringLiteral("2")}), qPrintable(hangs.errorOutput()));
    QVERIFY(writeSettings(QStringLiteral("[Ports]\nCOM6=%1\n").arg(hangs.devicePath())));
    ServiceProcess service;
    QVERIFY2(service.start({"--port", "6"}), qPrintable(service.errorOutput()));
    const Answer a = ask(service.port(), "PUT", "/api/v1/boards/6/outputs", R"j({"1":true,"3":true,"4":true})j");
    QCOMPARE(a.status, 502);
    // Output 1 was answered and is listed as done; output 3 is where it failed. Output 4 is in
    // neither, as it was not tried.
    QVERIFY2(a.body.endsWith(R"j(","done":[1],"failed":3})j"), a.body.constData());
    // Once the simulator has exited its list can grow no more, so the absence of L41 below is
    // final.
    QVERIFY(hangs.waitForExit());
    QCOMPARE(commands(hangs), QStringLiteral("L11 L31"));  // the line closed on the second, L41 never sent
    QCOMPARE(service.stop(), 0);
}

void TestServiceE2e::sameWordsAsCtl_data()
{
    QTest::addColumn<int>("com");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("ctlStatus");
    QTest::newRow("not opened") << 2 << 503 << 3;
    QTest::newRow("no answer") << 3 << 504 << 1;
}

// Gives the same order twice, over HTTP and through morvane-ctl, and compares the text of the two
// errors. The codes differ by nature: 503 goes with exit status 3, and 504 with 1.
void TestServiceE2e::sameWordsAsCtl()
{
    QFETCH(int, com);
    QFETCH(int, status);
    QFETCH(int, ctlStatus);
    const Answer a = ask(m_service->port(), "PUT", QByteArray("/api/v1/boards/") + QByteArray::number(com) + "/outputs/1",
                         R"j({"on":true})j");
    QCOMPARE(a.status, status);
    const Run ctl = runCtl({QStringLiteral("--port"), QString::number(com), QStringLiteral("1"), QStringLiteral("on")});
    QCOMPARE(ctl.status, ctlStatus);
    QVERIFY(ctl.err.startsWith(QStringLiteral("morvane-ctl: ")));
    // 13 is the length of "morvane-ctl: ". Only the first line of the error output is compared.
    const QString words = ctl.err.mid(13).section(u'\n', 0, 0);
    const QJsonDocument body = QJsonDocument::fromJson(a.body);
    QVERIFY(body.isObject());
    // A request for a single output carries the error alone, without the "done" and "failed" that
    // one for several outputs adds.
    QCOMPARE(body.object().size(), 1);
    QCOMPARE(body.object().value(QStringLiteral("error")).toString(), words);
}

// Starts from the 13 that requests() left on Com1. Output 3 off gives 13 - 4 = 9, output 1 off
// gives 8, and output 4 off gives 0. The second request makes two events because there is one for
// each answer of the board, not one for each request.
void TestServiceE2e::events()
{
    EventReader reader(QStringLiteral("127.0.0.1"), m_service->port());
    // The stream must be open before the first command, or its event could be missed and the count
    // of three not reached.
    QTRY_VERIFY_WITH_TIMEOUT(reader.opened(), 10000);
    QCOMPARE(ask(m_service->port(), "PUT", "/api/v1/boards/1/outputs/3", R"j({"on":false})j").status, 200);
    QCOMPARE(ask(m_service->port(), "PUT", "/api/v1/boards/1/outputs", R"j({"1":false,"4":false})j").status, 200);
    // No answer, no event.
    QCOMPARE(ask(m_service->port(), "PUT", "/api/v1/boards/3/outputs/1", R"j({"on":false})j").status, 504);
    QVERIFY(reader.waitFor(3, 10000));
    // Leaves time for a fourth event to show up, so that the exact count below means something.
    QTest::qWait(100);
    const QList<QByteArray> got = reader.events();
    QCOMPARE(got.size(), 3);
    QVERIFY2(got.at(0).startsWith(R"j({"com":1,"status":9,)j"), got.at(0).constData());
    QVERIFY2(got.at(1).startsWith(R"j({"com":1,"status":8,)j"), got.at(1).constData());
    QVERIFY2(got.at(2).startsWith(R"j({"com":1,"status":0,)j"), got.at(2).constData());
    QVERIFY(got.at(2).contains(R"j("updated":"20)j"));
    const Answer board3 = ask(m_service->port(), "GET", "/api/v1/boards/3");
    QVERIFY2(board3.body.startsWith(R"j({"com":3,"status":null,)j"), board3.body.constData());
    QVERIFY(board3.body.endsWith(R"j("updated":null})j"));
}

void TestServiceE2e::anotherProgramsAnswer()
{
    EventReader reader(QStringLiteral("127.0.0.1"), m_service->port());
    QTRY_VERIFY_WITH_TIMEOUT(reader.opened(), 10000);
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/morvane");
    QProcess probe;
    // Writes status 6 for board 1 into the shared folder under another program's name. 6 is 2 + 4,
    // so outputs 2 and 3 are on. events() left the real board at 0, so a 6 can only have come from
    // the record.
    probe.start(QStringLiteral(MORVANE_BOARDSTATE_PROBE), {folder, QStringLiteral("1"), QStringLiteral("6"),
                                                           QStringLiteral("morvane-ctl")});
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitCode(), 0);
    QVERIFY(reader.waitFor(1, 10000));
    QVERIFY2(reader.events().first().startsWith(R"j({"com":1,"status":6,"outputs":[{"output":1,"on":false,"name":""},{"output":2,"on":true,)j"),
             reader.events().first().constData());
    const Answer a = ask(m_service->port(), "GET", "/api/v1/boards/1");
    QVERIFY2(a.body.startsWith(R"j({"com":1,"status":6,)j"), a.body.constData());
    // Nothing was sent for it.
    QTest::qWait(50);
    const int before = m_board->received().size();
    QTest::qWait(50);
    QCOMPARE(m_board->received().size(), before);
}

void TestServiceE2e::latestWins()
{
    // Com4 answers after 300 ms: the three after the first come while it waits, and go
    // as one, the last of them.
    const int before = m_slow->received().size();
    // Sized before any thread starts and not resized later. Each thread writes its own element, so
    // no lock is needed as long as the answers are read after the join.
    std::vector<Answer> answers(4);
    // Joined however the test function ends: a check that returns early leaves no
    // running thread behind, which would abort the whole run.
    struct Clients : std::vector<std::thread>
    {
        ~Clients()
        {
            for (auto &c : *this)
                c.join();
        }
    } clients;
    const QByteArray bodies[] = {R"j({"on":true})j", R"j({"on":false})j", R"j({"on":true})j", R"j({"on":false})j"};
    clients.emplace_back([&] { answers[0] = ask(m_service->port(), "PUT", "/api/v1/boards/4/outputs/2", bodies[0]); });
    // The others may start only when the board already has the first command. Sent earlier, they
    // could replace it before it went out.
    QVERIFY(m_slow->waitForReceived(before + 1));
    for (int i = 1; i < 4; ++i) {
        clients.emplace_back([&, i] { answers[size_t(i)] = ask(m_service->port(), "PUT", "/api/v1/boards/4/outputs/2", bodies[i]); });
        // Three waits of 30 ms make 90 ms, well within the 300 ms the board takes for its first
        // answer.
        QTest::qWait(30);  // in this order
    }
    for (auto &c : clients)
        c.join();
    // The threads are already joined. Left in the vector, they would be joined again by the
    // destructor, and that throws and ends the program.
    clients.clear();
    QVERIFY(m_slow->waitForReceived(before + 2));
    // Longer than one answer of the slow board, so a third command, had one been waiting, would be
    // in the list by now.
    QTest::qWait(400);
    QStringList got;
    for (const QString &line : m_slow->received().mid(before))
        got << SimProcess::commandOf(line);
    QCOMPARE(got, (QStringList{"L21", "L20"}));
    QCOMPARE(answers[0].status, 200);
    QVERIFY2(answers[0].body.startsWith(R"j({"com":4,"status":2,)j"), answers[0].body.constData());
    // All three waiting requests get the answer to the one command sent, the last. Even the one
    // with i = 2, which asked for on, gets 200 with status 0.
    for (int i = 1; i < 4; ++i) {
        QCOMPARE(answers[size_t(i)].status, 200);
        QVERIFY2(answers[size_t(i)].body.startsWith(R"j({"com":4,"status":0,)j"), answers[size_t(i)].body.constData());
    }
}

void TestServiceE2e::pulseAndStop()
{
    SimProcess board;
    QVERIFY2(board.start(), qPrintable(board.errorOutput()));
    QVERIFY(writeSettings(QStringLiteral("[Ports]\nCOM7=%1\n").arg(board.devicePath())));
    ServiceProcess service;
    QVERIFY2(service.start({"--port", "7"}), qPrintable(service.errorOutput()));
    QCOMPARE(ask(service.port(), "POST", "/api/v1/boards/7/outputs/1/pulse", R"j({"seconds":0.3})j").status, 202);
    // Two commands from a single request: the on, and the off 0.3 s later.
    QVERIFY(board.waitForReceived(2));
    QCOMPARE(commands(board), QStringLiteral("L11 L10"));
    // A pulse of a minute is cut short by the stop: the output goes off before the exit.
    QCOMPARE(ask(service.port(), "POST", "/api/v1/boards/7/outputs/3/pulse", R"j({"seconds":60})j").status, 202);
    QVERIFY(board.waitForReceived(3));
    QCOMPARE(service.stop(), 0);
    // The simulator is a process of its own, so its record of the last command may reach the test
    // after the service has exited.
    QVERIFY(board.waitForReceived(4, 5000));
    QCOMPARE(commands(board), QStringLiteral("L11 L10 L31 L30"));
}

void TestServiceE2e::unreadableSafetyIsSaid()
{
    // Interlock does not parse because "x" is no output number, while 2.5 is a limit that reads.
    // The missing device shows that the service starts and stops normally without a board.
    QVERIFY(writeSettings(QStringLiteral("[Ports]\nCOM9=/dev/morvane-missing-device\n"
                                        "[Safety]\nInterlock=1+x\nMaxOn2=2.5\n")));
    ServiceProcess service;
    QVERIFY2(service.start({"--port", "9"}), qPrintable(service.errorOutput()));
    QCOMPARE(service.stop(), 0);
    // Read after the stop, so that nothing the service wrote can still be on its way.
    const QString said = service.errorOutput();
    QVERIFY2(said.contains(QStringLiteral("morvaned: [Safety] Interlock=\"1+x\" ignorato")), qPrintable(said));
    // Only what does not read is said.
    QVERIFY2(!said.contains(QStringLiteral("MaxOn2")), qPrintable(said));
}

void TestServiceE2e::pulseOutlivesAKill()
{
    SimProcess board;
    QVERIFY2(board.start(), qPrintable(board.errorOutput()));
    QVERIFY(writeSettings(QStringLiteral("[Ports]\nCOM8=%1\n").arg(board.devicePath())));
    QElapsedTimer pulsed;
    {
        // The block ends the first service object before the second is made; the timer and the
        // board outlive it.
        ServiceProcess service;
        QVERIFY2(service.start({"--port", "8"}), qPrintable(service.errorOutput()));
        pulsed.start();
        QCOMPARE(ask(service.port(), "POST", "/api/v1/boards/8/outputs/2/pulse", R"j({"seconds":3})j").status, 202);
        QCOMPARE(ask(service.port(), "POST", "/api/v1/boards/8/outputs/4/pulse", R"j({"seconds":60})j").status, 202);
        // Both ons must have reached the board before the kill, and the kill must come within the
        // 3 s of the short pulse, or the list below would differ.
        QVERIFY(board.waitForReceived(2));
        // SIGKILL cannot be handled, so unlike in pulseAndStop() the service gets no chance to
        // switch its outputs off.
        service.process().kill();
        QVERIFY(service.process().waitForFinished(5000));
    }
    QCOMPARE(commands(board), QStringLiteral("L21 L41"));
    // Started again once the short pulse is past due.
    while (pulsed.elapsed() < 3500)
        QTest::qWait(100);
    ServiceProcess again;
    QVERIFY2(again.start({"--port", "8"}), qPrintable(again.errorOutput()));
    QElapsedTimer started;
    started.start();
    QVERIFY(board.waitForReceived(3, 5000));
    // Output 2 was overdue at the start, so its off must not wait for another full 3 s counted
    // from the restart.
    QVERIFY2(started.elapsed() < 2000, qPrintable(QString::number(started.elapsed())));
    QCOMPARE(commands(board), QStringLiteral("L21 L41 L20"));
    const Answer state = ask(again.port(), "GET", "/api/v1/boards/8");
    QCOMPARE(state.status, 200);
    // The long pulse is still running: output 4 is on and "offInMs" shows that its off is still
    // planned. Only the stop below brings the L40.
    QVERIFY2(state.body.contains(R"j({"output":4,"on":true,"name":"","offInMs":)j"), state.body.constData());
    QCOMPARE(again.stop(), 0);
    QVERIFY(board.waitForReceived(4, 5000));
    QCOMPARE(commands(board), QStringLiteral("L21 L41 L20 L40"));
    QVERIFY2(again.errorOutput().contains(QStringLiteral("Com8: uscita 4 spenta alla chiusura (fine dell'impulso in "
                                                         "sospeso)")),
             qPrintable(again.errorOutput()));
}

// Guiless means a QCoreApplication: the test needs no display but still has the application object
// and event loop that QProcess and the waits use.
QTEST_GUILESS_MAIN(TestServiceE2e)
