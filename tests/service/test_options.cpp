/*
 * Checks the service's command-line parsing, its sorting of addresses into loopback and public,
 * and the access token file. Three of the tests are table driven: a method ending in _data fills
 * the rows, and Qt Test runs the slot of the same name once for each row. The token tests use real
 * files in temporary folders that vanish with their QTemporaryDir, and set or read POSIX
 * permission bits on them. The tests share no state, so they can run in any order or alone.
 */
#include "service/options.h"
#include "service/token.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using Service::Options;

class TestOptions : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void addresses_data();
    void addresses();
    // The token is made once, kept with mode 0600, and read back only from a file that
    // no one else may read.
    void tokenMadeOnce();
    void tokenRefused_data();
    void tokenRefused();
};

void TestOptions::parse_data()
{
    // The values streamed into a row must follow this column order and these types, since Qt Test
    // checks the type of each value at run time.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QList<qint16>>("coms");
    QTest::addColumn<bool>("printToken");
    QTest::addColumn<QString>("error");

    const QList<qint16> none;
    QTest::newRow("defaults") << QStringList{} << "127.0.0.1" << 8624 << none << false << QString();
    QTest::newRow("listen") << QStringList{"--listen", "192.168.1.5:80"} << "192.168.1.5" << 80 << none << false
                            << QString();
    QTest::newRow("listen v6") << QStringList{"--listen", "[::1]:9000"} << "::1" << 9000 << none << false << QString();
    // Port numbers keep the order in which they were given: 3 then 1 stays {3, 1}, not sorted.
    QTest::newRow("ports") << QStringList{"--port", "3", "--port", "1"} << "127.0.0.1" << 8624 << QList<qint16>{3, 1}
                           << false << QString();
    QTest::newRow("print token") << QStringList{"--print-token"} << "127.0.0.1" << 8624 << none << true << QString();
    // The message quotes the whole value as typed, not just the part that was wrong, so one
    // pattern serves all the refused addresses.
    const QString badListen = QStringLiteral("indirizzo di ascolto non valido: \"%1\" (serve INDIRIZZO:PORTA, "
                                             "come 127.0.0.1:8624 o [::1]:8624)");
    QTest::newRow("listen no port") << QStringList{"--listen", "127.0.0.1"} << "" << 0 << none << false
                                    << badListen.arg("127.0.0.1");
    // Port 0 is accepted here, because binding a socket to it lets the system pick a free port.
    // The serial port number 0 is refused further down.
    QTest::newRow("listen any port") << QStringList{"--listen", "127.0.0.1:0"} << "127.0.0.1" << 0 << none << false
                                     << QString();
    // 65536 is one more than a 16-bit port can hold; a reader that cut it to 16 bits would take it
    // for 0, which is accepted.
    QTest::newRow("listen port too big") << QStringList{"--listen", "127.0.0.1:65536"} << "" << 0 << none << false
                                         << badListen.arg("127.0.0.1:65536");
    QTest::newRow("listen a name") << QStringList{"--listen", "localhost:8624"} << "" << 0 << none << false
                                   << badListen.arg("localhost:8624");
    // Without brackets the text is ambiguous: ::1:8624 is itself a complete IPv6 address, with
    // 8624 as its last group.
    QTest::newRow("listen v6 unbracketed") << QStringList{"--listen", "::1:8624"} << "" << 0 << none << false
                                           << badListen.arg("::1:8624");
    QTest::newRow("listen v4 bracketed") << QStringList{"--listen", "[127.0.0.1]:8624"} << "" << 0 << none << false
                                         << badListen.arg("[127.0.0.1]:8624");
    QTest::newRow("listen bad octet") << QStringList{"--listen", "127.0.0.256:8624"} << "" << 0 << none << false
                                      << badListen.arg("127.0.0.256:8624");
    // Both values are good on their own, so only the repetition can cause the error.
    QTest::newRow("listen twice") << QStringList{"--listen", "127.0.0.1:1", "--listen", "127.0.0.1:2"} << "" << 0
                                  << none << false << "opzione ripetuta: --listen";
    // 0 and 17 lie just outside the two ends of the range 1 to 16.
    QTest::newRow("port 0") << QStringList{"--port", "0"} << "" << 0 << none << false
                            << "numero di porta non valido: \"0\" (ammessi da 1 a 16)";
    QTest::newRow("port 17") << QStringList{"--port", "17"} << "" << 0 << none << false
                             << "numero di porta non valido: \"17\" (ammessi da 1 a 16)";
    // Repeating --port is fine with different numbers, as in the "ports" row; it is the same
    // number twice that is refused.
    QTest::newRow("port twice") << QStringList{"--port", "2", "--port", "2"} << "" << 0 << none << false
                                << "porta ripetuta: 2";
    QTest::newRow("no value") << QStringList{"--port"} << "" << 0 << none << false << "manca il valore di --port";
    QTest::newRow("unknown") << QStringList{"--daemon"} << "" << 0 << none << false
                             << "opzione sconosciuta: \"--daemon\"";
}

void TestOptions::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QList<qint16>, coms);
    QFETCH(bool, printToken);
    QFETCH(QString, error);

    const Options o = Service::parseOptions(arguments);
    QCOMPARE(o.error, error);
    // Rows that expect an error carry an empty host and port 0 only as fillers, so the other
    // fields are not compared for them.
    if (!error.isEmpty())
        return;
    QCOMPARE(o.host, host);
    QCOMPARE(int(o.port), port);
    QCOMPARE(o.coms, coms);
    QCOMPARE(o.printToken, printToken);
}

void TestOptions::addresses_data()
{
    // The two answers are not opposites: private and link-local addresses expect false for both.
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::addColumn<bool>("reachable");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true << false;
    QTest::newRow("127.200.0.9") << "127.200.0.9" << true << false;
    QTest::newRow("::1") << "::1" << true << false;
    QTest::newRow("mapped loopback") << "::ffff:127.0.0.1" << true << false;
    QTest::newRow("10/8") << "10.1.2.3" << false << false;
    QTest::newRow("172.16/12") << "172.31.255.1" << false << false;
    QTest::newRow("172.32 is public") << "172.32.0.1" << false << true;
    QTest::newRow("192.168/16") << "192.168.0.10" << false << false;
    QTest::newRow("link local") << "169.254.3.4" << false << false;
    QTest::newRow("v6 link local") << "fe80::1" << false << false;
    QTest::newRow("v6 unique local") << "fd00::5" << false << false;
    // Listening on the wildcard address takes connections on all interfaces, so it counts as
    // public although it names no single machine.
    QTest::newRow("any v4") << "0.0.0.0" << false << true;
    QTest::newRow("any v6") << "::" << false << true;
    QTest::newRow("public v4") << "8.8.8.8" << false << true;
    QTest::newRow("public v6") << "2001:db8::1" << false << true;
    // A name is not resolved, and both answers are false. A false from publicAddress therefore
    // does not show that the text is a private address.
    QTest::newRow("not an address") << "localhost" << false << false;
}

void TestOptions::addresses()
{
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QFETCH(bool, reachable);
    QCOMPARE(Service::loopbackAddress(host), loopback);
    QCOMPARE(Service::publicAddress(host), reachable);
}

void TestOptions::tokenMadeOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Service::TokenResult first = Service::loadOrMakeToken(dir.path());
    QCOMPARE(first.error, QString());
    QCOMPARE(first.token.size(), 64);
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(Service::tokenPath(dir.path())).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also holds: a regular file gives 0100600, and
    // 0600 remains.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    const Service::TokenResult again = Service::loadOrMakeToken(dir.path());
    QCOMPARE(again.token, first.token);
    QTemporaryDir other;
    // A second folder must get a different token, which a fixed or predictable value would fail.
    QVERIFY(Service::loadOrMakeToken(other.path()).token != first.token);
}

void TestOptions::tokenRefused_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("link");
    QTest::addColumn<QString>("why");

    // Valid content, so the rows that use it can be refused only for the mode or the link.
    const QByteArray good = QByteArray(64, 'a') + '\n';
    QTest::newRow("read by the group") << good << 0640 << false << "è accessibile ad altri utenti";
    // The group has no access here but others do, so checking the group bits alone would miss it.
    QTest::newRow("read by all") << good << 0604 << false << "è accessibile ad altri utenti";
    QTest::newRow("short") << QByteArray(63, 'a') << 0600 << false << "non contiene un token valido";
    QTest::newRow("capitals") << QByteArray(64, 'A') << 0600 << false << "non contiene un token valido";
    QTest::newRow("a link") << good << 0600 << true << "non si può leggere";
}

void TestOptions::tokenRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(int, mode);
    QFETCH(bool, link);
    QFETCH(QString, why);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("Morvane")));
    const QString path = Service::tokenPath(dir.path());
    // In the link row the content goes to another file and the token's path becomes a symbolic
    // link to it; otherwise both are the same file.
    const QString target = link ? dir.filePath(QStringLiteral("elsewhere")) : path;
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    // The mode is set explicitly because the one given at creation depends on the umask of the
    // process.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
    if (link)
        QVERIFY(QFile::link(target, path));
    const Service::TokenResult r = Service::loadOrMakeToken(dir.path());
    QVERIFY(r.token.isEmpty());
    QVERIFY2(r.error.contains(why), qPrintable(r.error));
    // Left as it was: a token is never made over a file the user put there.
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
}

QTEST_GUILESS_MAIN(TestOptions)
#include "test_options.moc"
