// morvaned with its MQTT bridge, end to end: the real program against mosquitto on a
// loopback port and the board simulator, with the settings file the panel uses.

#include "e2e/serviceprocess.h"
#include "e2e/simprocess.h"
#include "mqttrig.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <httplib.h>

#include <memory>
#include <sys/stat.h>

namespace {

// Replaces the whole settings file and says whether every byte got in. A folder that could not be
// made shows up as a failed open. The file is closed on return, before a service is started to
// read it.
bool writeSettings(const QString &text)
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Morvane");
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/Morvane.conf"));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) == text.toUtf8().size();
}

// Gives -1 when no HTTP answer came, which matches no status a test expects. A method other than
// GET goes out as PUT with the JSON body.
int httpStatus(quint16 port, const char *method, const std::string &path, const std::string &body = {})
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(20, 0);
    const httplib::Result r = std::string(method) == "GET" ? client.Get(path) : client.Put(path, body, "application/json");
    return r ? r->status : -1;
}

} // namespace

// Broker and board are made afresh for each test and each data row, so counts of received lines
// start at zero. The service is a local of each test, because its options differ.
class TestServiceMqttE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    // A command from the broker reaches the line; the answer, and changes made through the
    // API and by another program, come back on the state topics.
    void commandsAndStates();
    // SIGTERM says "offline" itself; SIGKILL leaves it to the last will.
    void offlineOnEveryEnd_data();
    void offlineOnEveryEnd();
    // With the broker away, the HTTP API still answers and switches.
    void apiWithoutTheBroker();
    // Settings the service refuses to start with.
    void refused_data();
    void refused();

private:
    std::unique_ptr<MosquittoProcess> m_mosquitto;
    std::unique_ptr<SimProcess> m_board;
};

void TestServiceMqttE2e::initTestCase()
{
    // A skip here skips the tests that follow. /usr/sbin is often not in an ordinary user's PATH.
    if (QStandardPaths::findExecutable(QStringLiteral("mosquitto")).isEmpty() &&
        !QFile::exists(QStringLiteral("/usr/sbin/mosquitto")))
        QSKIP("mosquitto is not installed (scripts/deps.sh test)");
}

// The board has to run before the settings are written, as they need its device path: the service
// finds the board through that COM1 line. COM1_1 names output 1 of board 1.
void TestServiceMqttE2e::init()
{
    m_mosquitto = std::make_unique<MosquittoProcess>();
    QVERIFY2(m_mosquitto->start(), qPrintable(m_mosquitto->why()));
    m_board = std::make_unique<SimProcess>();
    QVERIFY2(m_board->start(), qPrintable(m_board->errorOutput()));
    QVERIFY(writeSettings(QStringLiteral("[Ports]\nCOM1=%1\n[Names]\nCOM1_1=Pompa\n").arg(m_board->devicePath())));
}

void TestServiceMqttE2e::cleanup()
{
    m_board.reset();
    m_mosquitto.reset();
}

void TestServiceMqttE2e::commandsAndStates()
{
    MqttWatcher ha(m_mosquitto->port(), "ha", {"homeassistant/#", "morvane/#"});
    QVERIFY(ha.ready());
    ServiceProcess service;
    QVERIFY2(service.start({QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--mqtt"),
                            QStringLiteral("127.0.0.1:%1").arg(m_mosquitto->port()), QStringLiteral("--mqtt-id"),
                            QStringLiteral("e1")}),
             qPrintable(service.errorOutput()));
    QVERIFY2(ha.waitFor("morvane/e1/availability", "online", 10000), qPrintable(service.errorOutput()));
    // Discovery and availability are separate topics, so the config is polled for on its own;
    // last() below needs a list that is not empty.
    QTRY_VERIFY_WITH_TIMEOUT(!ha.on("homeassistant/switch/morvane_e1/output_1/config").isEmpty(), 5000);
    const QJsonObject config =
            QJsonDocument::fromJson(ha.on("homeassistant/switch/morvane_e1/output_1/config").last().payload).object();
    QCOMPARE(config.value(QLatin1String("name")).toString(), QStringLiteral("Pompa"));

    QVERIFY(ha.publish("morvane/e1/2/set", "ON", false, 2));
    QVERIFY(m_board->waitForReceived(1, 10000));
    // Output 2 on gives L21, just as output 1 on gives L11 in apiWithoutTheBroker.
    QCOMPARE(SimProcess::commandOf(m_board->received().last()), QStringLiteral("L21"));
    QVERIFY(ha.waitFor("morvane/e1/2/state", "ON", 5000));

    QCOMPARE(httpStatus(service.port(), "PUT", "/api/v1/boards/1/outputs/3", "{\"on\":true}"), 200);
    QVERIFY(ha.waitFor("morvane/e1/3/state", "ON", 5000));

    // Another program's answer (as morvane-ctl records it), through the shared record:
    // the service sent nothing for it.
    const int sent = int(m_board->received().size());
    QProcess probe;
    probe.start(QStringLiteral(MORVANE_BOARDSTATE_PROBE),
                {qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/morvane"), QStringLiteral("1"),
                 QStringLiteral("9"), QStringLiteral("morvane-ctl")});
    QVERIFY(probe.waitForFinished(10000));
    QCOMPARE(probe.exitCode(), 0);
    // The 9 recorded is 1 + 8, the bits of outputs 1 and 4: those two turn ON, while 2 and 3,
    // switched on above, turn OFF.
    QVERIFY(ha.waitFor("morvane/e1/4/state", "ON", 5000));
    QVERIFY(ha.waitFor("morvane/e1/1/state", "ON", 5000));
    QVERIFY(ha.waitFor("morvane/e1/2/state", "OFF", 5000));
    QVERIFY(ha.waitFor("morvane/e1/3/state", "OFF", 5000));
    // Counted only after the four states have arrived, so that a command sent in reaction to the
    // record has had time to show.
    QCOMPARE(int(m_board->received().size()), sent);
    QCOMPARE(service.stop(), 0);
}

void TestServiceMqttE2e::offlineOnEveryEnd_data()
{
    QTest::addColumn<bool>("kill");
    QTest::newRow("SIGTERM") << false;
    QTest::newRow("SIGKILL") << true;
}

void TestServiceMqttE2e::offlineOnEveryEnd()
{
    QFETCH(bool, kill);
    MqttWatcher ha(m_mosquitto->port(), "ha", {"morvane/#"});
    QVERIFY(ha.ready());
    ServiceProcess service;
    QVERIFY2(service.start({QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--mqtt"),
                            QStringLiteral("127.0.0.1:%1").arg(m_mosquitto->port()), QStringLiteral("--mqtt-id"),
                            QStringLiteral("e2")}),
             qPrintable(service.errorOutput()));
    // The last will is handed to the broker when the client connects, so a service killed before
    // it is online would leave the broker nothing to say.
    QVERIFY(ha.waitFor("morvane/e2/availability", "online", 10000));
    if (kill) {
        // QProcess::kill sends SIGKILL, which the service cannot catch: the "offline" after this
        // comes from the broker.
        service.process().kill();
        QVERIFY(service.process().waitForFinished(10000));
    } else {
        QCOMPARE(service.stop(), 0);
    }
    QVERIFY(ha.waitFor("morvane/e2/availability", "offline", 10000));
    // Retained, so that a client subscribing after the end still learns of it.
    QVERIFY(ha.on("morvane/e2/availability").last().retained);
}

void TestServiceMqttE2e::apiWithoutTheBroker()
{
    ServiceProcess service;
    QVERIFY2(service.start({QStringLiteral("--port"), QStringLiteral("1"), QStringLiteral("--mqtt"),
                            QStringLiteral("127.0.0.1:%1").arg(m_mosquitto->port())}),
             qPrintable(service.errorOutput()));
    // The broker was up while the service started. No wait for "online" comes first, so the
    // requests must work whether or not the bridge had got through.
    m_mosquitto->kill();
    QCOMPARE(httpStatus(service.port(), "GET", "/api/v1/boards/1"), 200);
    QCOMPARE(httpStatus(service.port(), "PUT", "/api/v1/boards/1/outputs/1", "{\"on\":true}"), 200);
    QVERIFY(m_board->waitForReceived(1, 5000));
    QCOMPARE(SimProcess::commandOf(m_board->received().last()), QStringLiteral("L11"));
    QCOMPARE(service.stop(), 0);
}

// @password stands for a path that exists only once refused() has made its temporary folder. The
// rows that are not about the file use 0600, so its mode cannot be what gets them refused.
void TestServiceMqttE2e::refused_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("mode");  // of the password file
    QTest::addColumn<QString>("error");
    QTest::newRow("password file readable by others")
            << QStringList{QStringLiteral("--mqtt-user"), QStringLiteral("u"), QStringLiteral("--mqtt-password-file"),
                           QStringLiteral("@password")}
            << 0644 << QStringLiteral("leggibile da altri utenti");
    // The slash would split the id into two topic levels, and # is a wildcard, which MQTT forbids
    // in a topic published to.
    QTest::newRow("id that is no topic level")
            << QStringList{QStringLiteral("--mqtt-id"), QStringLiteral("a/#")} << 0600 << QStringLiteral("id MQTT non valido");
    QTest::newRow("password on the command line")
            << QStringList{QStringLiteral("--mqtt-password"), QStringLiteral("s3gr3to")} << 0600
            << QStringLiteral("--mqtt-password-file");
}

void TestServiceMqttE2e::refused()
{
    QFETCH(QStringList, extra);
    QFETCH(int, mode);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString password = dir.filePath(QStringLiteral("password"));
    QFile file(password);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("s3gr3to\n");
    file.close();
    // Set outright, because the mode of a newly created file depends on the umask.
    QCOMPARE(::chmod(QFile::encodeName(password).constData(), mode_t(mode)), 0);
    extra.replaceInStrings(QStringLiteral("@password"), password);
    QProcess service;
    service.start(ServiceProcess::program(), QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                         QStringLiteral("--port"), QStringLiteral("1"),
                                                         QStringLiteral("--mqtt"),
                                                         QStringLiteral("127.0.0.1:%1").arg(m_mosquitto->port())} +
                                                 extra);
    // A service that accepted the settings would go on running and fail here after 10 seconds.
    QVERIFY(service.waitForFinished(10000));
    QCOMPARE(service.exitCode(), 2);
    const QString err = QString::fromUtf8(service.readAllStandardError());
    QVERIFY2(err.contains(error), qPrintable(err));
    // The password file and the command-line row hold the same secret, so this one check covers
    // both ways it could get into the message.
    QVERIFY(!err.contains(QLatin1String("s3gr3to")));
}

QTEST_GUILESS_MAIN(TestServiceMqttE2e)
#include "test_service_mqtt_e2e.moc"
