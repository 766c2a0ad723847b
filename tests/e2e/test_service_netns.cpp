/*
 * Runs the real service on a private address inside a network namespace and checks that its API
 * answers there only to the right bearer token. The setup makes the namespace, its interface, the
 * simulated board and the service once, then reads the token from a second run of the program; the
 * rows share all of these. Each request is sent from a short-lived thread that joins the
 * namespace, while the test itself stays outside. What the system cannot provide skips the tests;
 * a service that misbehaves fails them.
 */
#include "e2e/test_service_netns.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <httplib.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <thread>

namespace {

const char address[] = "10.213.7.1";

// ip with args; its error output when it failed.
QString ip(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("ip"), args);
    // Also false when ip could not be started. Otherwise it is killed and waited for, so that no
    // QProcess is destroyed while its program runs.
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("ip %1 did not finish").arg(args.join(u' '));
    }
    // The prefix keeps the result non-empty even when ip fails without a word, since callers take
    // an empty string as success.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("ip %1: %2").arg(args.join(u' '), QString::fromLocal8Bit(p.readAllStandardError()).trimmed());
    return QString();
}

struct Answer
{
    // Stays -1 when the namespace could not be joined or no answer came, so neither passes for a
    // refusal.
    int status = -1;
    QByteArray body;
};

// One request from a thread inside the namespace, so that its socket is the namespace's.
Answer askInside(const QString &ns, const std::string &host, quint16 port, const QByteArray &method,
                 const QByteArray &path, const QByteArray &body, const QByteArray &authorization)
{
    Answer a;
    // setns moves only the calling thread, so the test's own thread keeps its network and nothing
    // has to be moved back. The lambda's references hold because join() comes before the return.
    std::thread inside([&] {
        const int fd = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + ns).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        // Has to come before the client makes its socket, which stays in the namespace it was
        // created in. The descriptor is not needed after the call.
        const bool joined = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (!joined)
            return;
        httplib::Client client(host, port);
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(20, 0);
        httplib::Headers headers;
        if (authorization != "-")
            headers.emplace("Authorization", authorization.toStdString());
        const httplib::Result r = method == "GET" ? client.Get(path.toStdString(), headers)
                                                  : client.Put(path.toStdString(), headers, body.toStdString(),
                                                               "application/json");
        if (r) {
            a.status = r->status;
            a.body = QByteArray::fromStdString(r->body);
        }
    });
    inside.join();
    return a;
}

} // namespace

void TestServiceNetns::initTestCase()
{
    if (::geteuid() != 0)
        QSKIP("network namespaces need root here: the token's rows run only as root");
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        QSKIP("no ip command (iproute2): no network namespace can be made");
    m_namespace = QStringLiteral("morvane-test-%1").arg(::getpid());
    if (const QString why = ip({"netns", "add", m_namespace}); !why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no network namespace could be made: %1").arg(why)));
    // Set before the steps that can still skip, so cleanupTestCase removes the namespace after
    // those too.
    m_made = true;
    // A dummy interface; where the kernel has none, a pair of virtual Ethernet ends, both
    // inside the namespace.
    const QString dummy = ip({"-n", m_namespace, "link", "add", "morvane0", "type", "dummy"});
    if (!dummy.isEmpty()) {
        if (const QString why = ip({"-n", m_namespace, "link", "add", "morvane0", "type", "veth", "peer", "name",
                                    "morvane1"});
            !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no interface could be made in the namespace: %1; %2").arg(dummy, why)));
        // A veth end has no carrier until its peer is up as well.
        if (const QString why = ip({"-n", m_namespace, "link", "set", "morvane1", "up"}); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the namespace's interface could not be set up: %1").arg(why)));
    }
    // A new namespace starts with its loopback down, and anyAddress needs it. The address must be
    // in place before the service can listen on it.
    for (const QStringList &step : {QStringList{"-n", m_namespace, "link", "set", "lo", "up"},
                                    QStringList{"-n", m_namespace, "addr", "add", QStringLiteral("%1/24").arg(address),
                                                "dev", "morvane0"},
                                    QStringList{"-n", m_namespace, "link", "set", "morvane0", "up"}}) {
        if (const QString why = ip(step); !why.isEmpty())
            QSKIP(qPrintable(QStringLiteral("the namespace's interface could not be set up: %1").arg(why)));
    }

    QVERIFY2(m_board.start(), qPrintable(m_board.errorOutput()));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QVERIFY(QDir().mkpath(config + QStringLiteral("/Morvane")));
    QFile settings(config + QStringLiteral("/Morvane/Morvane.conf"));
    QVERIFY(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(QStringLiteral("[Ports]\nCOM1=%1\n").arg(m_board.devicePath()).toUtf8());
    settings.close();
    // Only the network is separate: the board runs outside, and the service opens it by its device
    // path. Port 0 lets the kernel pick a free port, which m_service.port() gives later.
    QVERIFY2(m_service.start({"--listen", QStringLiteral("%1:0").arg(address), "--port", "1"},
                             {"ip", "netns", "exec", m_namespace}),
             qPrintable(m_service.errorOutput()));
    // A private address is no public one: no warning.
    QVERIFY2(!m_service.errorOutput().contains(QStringLiteral("attenzione")), qPrintable(m_service.errorOutput()));

    QProcess print;
    print.start(ServiceProcess::program(), {"--print-token"});
    QVERIFY(print.waitForFinished(10000));
    QCOMPARE(print.exitCode(), 0);
    m_token = print.readAllStandardOutput().trimmed();
    QCOMPARE(m_token.size(), 64);
}

void TestServiceNetns::cleanupTestCase()
{
    // The setup may have ended before the service started. It is stopped first, because a process
    // still inside would keep the namespace alive after its name is deleted.
    if (m_service.process().state() != QProcess::NotRunning)
        QCOMPARE(m_service.stop(), 0);
    if (m_made)
        QCOMPARE(ip({"netns", "del", m_namespace}), QString());
}

void TestServiceNetns::token_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("authorization");  // "-" for none; "TOKEN" stands for it
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sent");

    const QByteArray put = "PUT";
    const QByteArray one = "/api/v1/boards/1/outputs/1";
    QTest::newRow("no token") << put << one << QByteArray("-") << 401 << QString();
    // As long as the real token, so it is refused for its value and not its length.
    QTest::newRow("wrong token") << put << one << QByteArray("Bearer ") + QByteArray(64, 'a') << 401 << QString();
    // Becomes "Bearer TOKE", which token() turns into the first 63 of the 64 characters.
    QTest::newRow("token cut short") << put << one << QByteArray("Bearer TOKEN").chopped(1) << 401 << QString();
    QTest::newRow("basic") << put << one << QByteArray("Basic TOKEN") << 401 << QString();
    QTest::newRow("get without") << QByteArray("GET") << QByteArray("/api/v1/boards") << QByteArray("-") << 401
                                 << QString();
    QTest::newRow("events without") << QByteArray("GET") << QByteArray("/api/v1/events") << QByteArray("-") << 401
                                    << QString();
    QTest::newRow("right token") << put << one << QByteArray("Bearer TOKEN") << 200 << "L11";
    QTest::newRow("get with") << QByteArray("GET") << QByteArray("/api/v1/boards/1") << QByteArray("Bearer TOKEN")
                              << 200 << QString();
    // The page itself is open; the token is asked for on the API paths.
    QTest::newRow("page without") << QByteArray("GET") << QByteArray("/") << QByteArray("-") << 200 << QString();
}

void TestServiceNetns::token()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, authorization);
    QFETCH(int, status);
    QFETCH(QString, sent);

    if (authorization.endsWith("TOKEN"))
        authorization.replace("TOKEN", m_token);
    else if (authorization.endsWith("TOKE"))
        authorization.replace("TOKE", m_token.chopped(1));
    // The board is shared by the rows, so only lines past this count belong to this one.
    const int before = m_board.received().size();
    const Answer a = askInside(m_namespace, address, m_service.port(), method, path, R"j({"on":true})j", authorization);
    QCOMPARE(a.status, status);
    if (status == 401)
        QCOMPARE(a.body, QByteArray(R"j({"error":"token di accesso mancante o non valido"})j"));
    // A command that must come can be waited for; one that must not is given 50 ms to show up.
    if (!sent.isEmpty())
        QVERIFY(m_board.waitForReceived(before + 1));
    else
        QTest::qWait(50);
    QStringList got;
    for (const QString &line : m_board.received().mid(before))
        got << SimProcess::commandOf(line);
    // Joined, so that a command sent twice shows as "L11 L11" and fails.
    QCOMPARE(got.join(u' '), sent);
}

void TestServiceNetns::anyAddress()
{
    ServiceProcess any;
    // A second service beside the first, on another port picked by the kernel. It has to accept
    // the token printed in the setup, so the token is not tied to one process.
    QVERIFY2(any.start({"--listen", "0.0.0.0:0", "--port", "1"}, {"ip", "netns", "exec", m_namespace}),
             qPrintable(any.errorOutput()));
    QVERIFY2(any.errorOutput().contains(QStringLiteral("attenzione: 0.0.0.0 è un indirizzo pubblico")),
             qPrintable(any.errorOutput()));
    const Answer without = askInside(m_namespace, "127.0.0.1", any.port(), "GET", "/api/v1/boards", {}, "-");
    QCOMPARE(without.status, 401);
    const Answer with = askInside(m_namespace, "127.0.0.1", any.port(), "GET", "/api/v1/boards", {}, "Bearer " + m_token);
    QCOMPARE(with.status, 200);
    QCOMPARE(any.stop(), 0);
}

QTEST_GUILESS_MAIN(TestServiceNetns)
