// The MQTT bridge's settings: the command line, the settings file beneath it, the checks
// on what goes into topics, the ids of boards given none, and the password file.

#include "service/mqttconfig.h"
#include "support/fakes.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Service;

namespace {

// Reads nothing and says so; a row that gives a password file sets its own.
std::optional<QByteArray> noPassword(const QString &, QString &error)
{
    // Sets an error and returns nothing, as a reader that failed would. Rows that name no password
    // file must still get a plan with it, which shows that this failure does not count there.
    error = QStringLiteral("nessun file");
    return std::nullopt;
}

// Succeeds without touching the disk, so the plan tests can name a password file that need not
// exist.
std::optional<QByteArray> secret(const QString &, QString &)
{
    return QByteArray("s3gr3to");
}

} // namespace

// Most tests are tables of inputs against the plan or error expected. An error is compared by a
// fragment of its text, so the rest of the wording may change but the fragments may not.
class TestMqttConfig : public QObject
{
    Q_OBJECT
private slots:
    void arguments_data();
    void arguments();
    void plan_data();
    void plan();
    void commandLineOverStore();
    void defaultIds();
    void passwordFile_data();
    void passwordFile();
};

// A row with an error text expects a refusal, and its other expected columns are then not looked
// at. An empty error means that all of them are compared.
void TestMqttConfig::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("rest");
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("error");  // a part of it
    // Without MQTT options the list must come out unchanged, ready for the parser of the remaining
    // options.
    QTest::newRow("none") << QStringList{QStringLiteral("--port"), QStringLiteral("3")}
                          << QStringList{QStringLiteral("--port"), QStringLiteral("3")} << QString() << QStringList()
                          << false << QString();
    // The MQTT options are taken out together with their values, and what remains keeps its order.
    // --mqtt-id may be given more than once and its values are collected in the order given.
    QTest::newRow("all, among others")
            << QStringList{QStringLiteral("--port"), QStringLiteral("3"), QStringLiteral("--mqtt"), QStringLiteral("h:1"),
                           QStringLiteral("--mqtt-tls"), QStringLiteral("--mqtt-id"), QStringLiteral("a"),
                           QStringLiteral("--mqtt-id"), QStringLiteral("3=b"), QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:1")}
            << QStringList{QStringLiteral("--port"), QStringLiteral("3"), QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:1")}
            << QStringLiteral("h:1") << QStringList{QStringLiteral("a"), QStringLiteral("3=b")} << true << QString();
    QTest::newRow("no value") << QStringList{QStringLiteral("--mqtt")} << QStringList() << QString() << QStringList()
                              << false << QStringLiteral("manca il valore di --mqtt");
    // Unlike --mqtt-id, --mqtt holds one value, so a second one is refused instead of silently
    // replacing the first.
    QTest::newRow("repeated") << QStringList{QStringLiteral("--mqtt"), QStringLiteral("a"), QStringLiteral("--mqtt"),
                                             QStringLiteral("b")}
                              << QStringList() << QString() << QStringList() << false
                              << QStringLiteral("opzione ripetuta: --mqtt");
    // A password among the arguments would be visible in the process list. The refusal has to name
    // the option that reads it from a file.
    QTest::newRow("a password on the line")
            << QStringList{QStringLiteral("--mqtt-password"), QStringLiteral("x")} << QStringList() << QString()
            << QStringList() << false << QStringLiteral("--mqtt-password-file");
}

void TestMqttConfig::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, rest);
    QFETCH(QString, broker);
    QFETCH(QStringList, ids);
    QFETCH(bool, tls);
    QFETCH(QString, error);
    MqttOptions options;
    QStringList left = args;
    // Takes the MQTT options out of the list in place and stores them in options. The returned
    // text is empty on success and holds the reason otherwise.
    const QString why = takeMqttArguments(left, options);
    if (!error.isEmpty()) {
        QVERIFY2(why.contains(error), qPrintable(why));
        // Meant for the password row: its value x must not be quoted back in the error, which
        // could end up in a log.
        QVERIFY(!why.contains(QLatin1String("x\"")));
        return;
    }
    QCOMPARE(why, QString());
    QCOMPARE(left, rest);
    QCOMPARE(options.broker, broker);
    QCOMPARE(options.ids, ids);
    QCOMPARE(options.tls, tls);
}

// The plan is always made for boards 3 and 4. An empty id3 means that the id of board 3 is not
// compared, and a text in error means that no plan may come out.
void TestMqttConfig::plan_data()
{
    QTest::addColumn<QString>("broker");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("id3");  // the id of Com3
    QTest::addColumn<QString>("error");
    const QStringList none;
    QTest::newRow("host and port") << QStringLiteral("broker.lan:1884") << none << QString() << false << false
                                   << QStringLiteral("broker.lan") << 1884 << QString() << QString();
    // Without a port the usual MQTT ones apply: 1883 in the clear and, in the next row, 8883 with
    // TLS.
    QTest::newRow("host alone") << QStringLiteral("broker.lan") << none << QString() << false << false
                                << QStringLiteral("broker.lan") << 1883 << QString() << QString();
    QTest::newRow("host alone, TLS") << QStringLiteral("broker.lan") << none << QString() << true << false
                                     << QStringLiteral("broker.lan") << 8883 << QString() << QString();
    // The brackets separate the address from the port, since the address itself contains colons.
    // They are not part of the host that comes out.
    QTest::newRow("IPv6") << QStringLiteral("[::1]:1883") << none << QString() << false << false << QStringLiteral("::1")
                          << 1883 << QString() << QString();
    QTest::newRow("given id") << QStringLiteral("h:1") << QStringList{QStringLiteral("3=pompe")} << QString() << false
                              << false << QStringLiteral("h") << 1 << QStringLiteral("pompe") << QString();
    // Ports run from 1 to 65535. This row and the next try the first value outside on either side,
    // 0 and 65536.
    QTest::newRow("port 0") << QStringLiteral("h:0") << none << QString() << false << false << QString() << 0 << QString()
                            << QStringLiteral("indirizzo del broker");
    QTest::newRow("port too high") << QStringLiteral("h:65536") << none << QString() << false << false << QString() << 0
                                   << QString() << QStringLiteral("indirizzo del broker");
    QTest::newRow("empty broker") << QString() << none << QString() << false << false << QString() << 0 << QString()
                                  << QStringLiteral("indirizzo del broker");
    QTest::newRow("a URL") << QStringLiteral("mqtt://h:1") << none << QString() << false << false << QString() << 0
                           << QString() << QStringLiteral("indirizzo del broker");
    // The id becomes one level of the topics, so a slash would split it in two and the topics
    // would no longer match.
    QTest::newRow("id with a slash") << QStringLiteral("h:1") << QStringList{QStringLiteral("3=a/b")} << QString()
                                     << false << false << QString() << 0 << QString() << QStringLiteral("id MQTT non valido");
    // "+" and "#" are wildcards in subscriptions and are not allowed in a topic that is published
    // to.
    QTest::newRow("id with a wildcard") << QStringLiteral("h:1") << QStringList{QStringLiteral("3=a+")} << QString()
                                        << false << false << QString() << 0 << QString()
                                        << QStringLiteral("id MQTT non valido");
    QTest::newRow("empty id") << QStringLiteral("h:1") << QStringList{QStringLiteral("3=")} << QString() << false << false
                              << QString() << 0 << QString() << QStringLiteral("id MQTT non valido");
    // An id without a port in front is ambiguous when two boards are served, so the error shows
    // the form that is needed.
    QTest::newRow("bare id with two boards") << QStringLiteral("h:1") << QStringList{QStringLiteral("x")} << QString()
                                             << false << false << QString() << 0 << QString()
                                             << QStringLiteral("PORTA=ID");
    // Boards 3 and 4 are served, so an id for 9 is reported rather than silently dropped.
    QTest::newRow("id for a board not served") << QStringLiteral("h:1") << QStringList{QStringLiteral("9=x")}
                                               << QString() << false << false << QString() << 0 << QString()
                                               << QStringLiteral("non è tra quelle servite");
    // Two boards with the same id would share their topics, and a command for one would switch the
    // other as well.
    QTest::newRow("one id for both boards") << QStringLiteral("h:1")
                                            << QStringList{QStringLiteral("3=x"), QStringLiteral("4=x")} << QString()
                                            << false << false << QString() << 0 << QString()
                                            << QStringLiteral("stesso id");
    QTest::newRow("prefix with a wildcard") << QStringLiteral("h:1") << none << QStringLiteral("ha/#") << false << false
                                            << QString() << 0 << QString() << QStringLiteral("prefisso");
    // A slash is fine here, unlike in an id: the prefix may span several topic levels. The
    // wildcard of the row before is still refused.
    QTest::newRow("prefix in parts") << QStringLiteral("h:1") << none << QStringLiteral("casa/ha") << false << false
                                     << QStringLiteral("h") << 1 << QString() << QString();
    // Without TLS the password would cross the network readable by others, so it is refused for a
    // remote host. The next two rows show what is accepted: TLS, or an address on the loopback.
    QTest::newRow("password in the clear off the loopback")
            << QStringLiteral("broker.lan:1883") << none << QString() << false << true << QString() << 0 << QString()
            << QStringLiteral("in chiaro");
    QTest::newRow("password over TLS") << QStringLiteral("broker.lan") << none << QString() << true << true
                                       << QStringLiteral("broker.lan") << 8883 << QString() << QString();
    QTest::newRow("password on the loopback") << QStringLiteral("127.0.0.1:1883") << none << QString() << false << true
                                              << QStringLiteral("127.0.0.1") << 1883 << QString() << QString();
}

void TestMqttConfig::plan()
{
    QFETCH(QString, broker);
    QFETCH(QStringList, ids);
    QFETCH(QString, prefix);
    QFETCH(bool, tls);
    QFETCH(bool, password);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, id3);
    QFETCH(QString, error);
    MqttOptions options;
    options.broker = broker;
    options.ids = ids;
    options.prefix = prefix;
    options.tls = tls;
    if (password) {
        options.user = QStringLiteral("morvane");
        // This path is never opened: the reader passed to planMqtt() stands in for the file.
        options.passwordFile = QStringLiteral("/run/secret");
    }
    // The third argument is the key from which ids are made for boards that were given none, and
    // the last one is the function that reads the password.
    const MqttPlanResult result = planMqtt(options, {3, 4}, "macchina", password ? secret : noPassword);
    if (!error.isEmpty()) {
        QVERIFY(!result.plan);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
        return;
    }
    QVERIFY2(result.plan, qPrintable(result.error));
    QCOMPARE(result.plan->host, host);
    QCOMPARE(int(result.plan->port), port);
    QCOMPARE(result.plan->tls, tls);
    QCOMPARE(result.plan->boards.size(), 2);
    // The boards come out in the order in which the ports were passed, so index 0 is port 3 and
    // index 1 is port 4.
    QCOMPARE(result.plan->boards.at(0).first, qint16(3));
    if (!id3.isEmpty())
        QCOMPARE(result.plan->boards.at(0).second, id3);
    // Holds whether the ids were given or made up. In the "given id" row board 3 has "pompe" and
    // board 4 gets a default.
    QVERIFY(result.plan->boards.at(0).second != result.plan->boards.at(1).second);
    // An empty prefix in the options becomes Home Assistant's usual "homeassistant".
    QCOMPARE(result.plan->prefix, prefix.isEmpty() ? QStringLiteral("homeassistant") : prefix);
    QCOMPARE(result.plan->password, password ? QByteArray("s3gr3to") : QByteArray());
}

// The order matters: the command line is read first, then the store fills in what was left unset.
// The broker is in both and must keep the command line's value, while prefix, TLS and id come from
// the store.
void TestMqttConfig::commandLineOverStore()
{
    FakeStore store;
    store.put(QStringLiteral("MQTT"), QStringLiteral("Broker"), QStringLiteral("dal-file:1883"));
    store.put(QStringLiteral("MQTT"), QStringLiteral("Prefix"), QStringLiteral("casa"));
    store.put(QStringLiteral("MQTT"), QStringLiteral("TLS"), QStringLiteral("true"));
    // In the store a board's id has a key of its own with the port in its name. It must come out
    // in the same form as on the command line, here "3=pompe".
    store.put(QStringLiteral("MQTT"), QStringLiteral("COM3_Id"), QStringLiteral("pompe"));
    MqttOptions options;
    QStringList args{QStringLiteral("--mqtt"), QStringLiteral("da-riga:1884")};
    QCOMPARE(takeMqttArguments(args, options), QString());
    fillMqttFromStore(options, store, {3});
    QCOMPARE(options.broker, QStringLiteral("da-riga:1884"));
    QCOMPARE(options.prefix, QStringLiteral("casa"));
    QVERIFY(options.tls);
    QCOMPARE(options.ids, QStringList{QStringLiteral("3=pompe")});
    const auto result = planMqtt(options, {3}, "k", noPassword);
    QVERIFY2(result.plan, qPrintable(result.error));
    QCOMPARE(result.plan->boards.first().second, QStringLiteral("pompe"));
}

void TestMqttConfig::defaultIds()
{
    // Stable for one host and port, different across ports and hosts, never the key itself.
    const QString a3 = defaultMqttId("host-a", 3);
    QCOMPARE(defaultMqttId("host-a", 3), a3);
    QVERIFY(a3.endsWith(QLatin1String("-com3")));
    // A generated id goes into topics like a given one, so it must pass the same check.
    QVERIFY(validMqttId(a3));
    QVERIFY(defaultMqttId("host-a", 4) != a3);
    QVERIFY(defaultMqttId("host-b", 3) != a3);
    // The id is published on the broker, so the key it is made from must not show in it.
    QVERIFY(!a3.contains(QLatin1String("host")));
    // A host that names itself in no way has no id to give.
    const auto result = planMqtt([] {
        MqttOptions o;
        o.broker = QStringLiteral("h:1");
        return o;
    }(), {1}, QByteArray(), noPassword);
    QVERIFY(!result.plan);
    QVERIFY(result.error.contains(QLatin1String("--mqtt-id")));
    // This machine names itself, and so its boards.
    QVERIFY(!thisMachineKey().isEmpty());
}

// The modes are octal. Accepted rows use 0600 or 0400, where only the owner can read, while any
// read permission for group or others is refused.
void TestMqttConfig::passwordFile_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("password");  // empty: refused
    QTest::addColumn<QString>("error");
    // Editors usually end a file with a line break. One LF or CR LF at the end is not part of the
    // password.
    QTest::newRow("with a line end") << QByteArray("s3gr3to\n") << 0600 << QByteArray("s3gr3to") << QString();
    QTest::newRow("with CR LF") << QByteArray("s3gr3to\r\n") << 0400 << QByteArray("s3gr3to") << QString();
    QTest::newRow("without") << QByteArray("s3gr3to") << 0600 << QByteArray("s3gr3to") << QString();
    QTest::newRow("readable by the group") << QByteArray("s3gr3to") << 0640 << QByteArray() << QStringLiteral("leggibile");
    QTest::newRow("readable by all") << QByteArray("s3gr3to") << 0644 << QByteArray() << QStringLiteral("leggibile");
    // The file is not empty as such, but nothing is left of it once the line end is taken off.
    QTest::newRow("empty") << QByteArray("\n") << 0600 << QByteArray() << QStringLiteral("vuoto");
    // A line break followed by more text is refused, since it would be unclear which line is
    // meant.
    QTest::newRow("two lines") << QByteArray("s3gr3to\nabc\n") << 0600 << QByteArray() << QStringLiteral("più di una riga");
    QTest::newRow("over the bound") << QByteArray(2000, 'a') << 0600 << QByteArray() << QStringLiteral("supera");
    // 1024 bytes is still accepted whole, so the bound itself is allowed. The row above lies well
    // over it with 2000.
    QTest::newRow("at the bound") << QByteArray(1024, 'a') << 0600 << QByteArray(1024, 'a') << QString();
}

void TestMqttConfig::passwordFile()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, mode);
    QFETCH(QByteArray, password);
    QFETCH(QString, error);
    // A directory of its own for each row, removed with its contents when the function returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("password"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    // Closing flushes the buffered bytes, so the reader below finds the whole content.
    file.close();
    // Set explicitly, because the mode of a newly created file depends on the umask of whoever
    // runs the tests.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    QString why;
    const auto read = readMqttPasswordFile(path, why);
    if (password.isEmpty()) {
        QVERIFY(!read);
        QVERIFY2(why.contains(error), qPrintable(why));
        // The reason for a refusal may be logged, so it must not contain what was read from the
        // file.
        QVERIFY(!why.contains(QLatin1String("s3gr3to")));
    } else {
        QVERIFY2(read, qPrintable(why));
        QCOMPARE(*read, password);
    }
}

QTEST_GUILESS_MAIN(TestMqttConfig)
#include "test_mqttconfig.moc"
