// The interlock with three programs at once on one simulated board: the panel's clicks,
// morvane-ctl runs and morvaned's PUTs in a random order, the groups 1+2 and 3+4 set. The
// simulator's trace of commands, replayed, never has both outputs of a group on.
// MORVANE_INTERLOCK_E2E_COMMANDS sets the number of commands (500 unless set, about half a minute; 10000 for
// the long run, about nine minutes, which also needs QTEST_FUNCTION_TIMEOUT raised past QtTest's five
// minutes, e.g. 1800000, and ctest's --timeout).

#include "e2e/serviceprocess.h"
#include "e2e/simprocess.h"

#include "base/appinfo.h"
#include "store/usersettingsstore.h"
#include "support/testapp.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

#include <httplib.h>

#include <memory>
#include <vector>

class TestInterlockE2E : public QObject
{
    Q_OBJECT
private slots:
    void threeProgramsNeverLightAGroup();
};

void TestInterlockE2E::threeProgramsNeverLightAGroup()
{
    QSettings(QStringLiteral("Morvane"), QStringLiteral("Morvane")).clear();
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorOutput()));
    LineApp panel;
    panel.mapDevice(sim.devicePath());
    QVERIFY(!panel.store.save(AppInfo::title, QStringLiteral("Safety"), QStringLiteral("Interlock"),
                              QStringLiteral("1+2,3+4")));
    QVERIFY(!panel.store.save(AppInfo::title, QStringLiteral("Safety"), QStringLiteral("InterlockWaitMs"),
                              QStringLiteral("20")));
    panel.start();
    ServiceProcess service;
    QVERIFY2(service.start({"--port", "1"}), qPrintable(service.errorOutput()));
    httplib::Client api("127.0.0.1", service.port());
    api.set_connection_timeout(5, 0);
    api.set_read_timeout(20, 0);

    const int total = qEnvironmentVariableIsSet("MORVANE_INTERLOCK_E2E_COMMANDS")
                          ? qBound(1, qEnvironmentVariableIntValue("MORVANE_INTERLOCK_E2E_COMMANDS"), 100000)
                          : 500;
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u, %d commands", seed, total);
    QRandomGenerator random(seed);
    std::vector<std::unique_ptr<QProcess>> ctls;
    QElapsedTimer bound;
    bound.start();
    int clicks = 0, runs = 0, puts = 0;
    for (int i = 0; i < total; ++i) {
        const int output = int(random.bounded(1, 5));
        const bool on = random.bounded(2) == 1;
        switch (random.bounded(3)) {
        case 0:
            QTest::mouseClick(panel.button(QStringLiteral("Command%1_%2").arg(on ? 1 : 2).arg(output - 1)),
                              Qt::LeftButton);
            ++clicks;
            break;
        case 1: {
            // At most two at once, each bounded in time.
            while (ctls.size() >= 2) {
                ctls.front()->waitForFinished(20000);
                ctls.erase(ctls.begin());
            }
            auto ctl = std::make_unique<QProcess>();
            ctl->start(QStringLiteral(MORVANE_CTL), {QString::number(output), on ? QStringLiteral("on")
                                                                              : QStringLiteral("off")});
            ctls.push_back(std::move(ctl));
            ++runs;
            break;
        }
        default: {
            const std::string body = on ? R"({"on":true})" : R"({"on":false})";
            api.Put("/api/v1/boards/1/outputs/" + std::to_string(output), body, "application/json");
            ++puts;
            break;
        }
        }
        QCoreApplication::processEvents();
        // Every loop is bounded in time as in count.
        QVERIFY2(bound.elapsed() < qint64(total) * 2000 + 60000, "the run took too long");
    }
    for (auto &ctl : ctls) {
        if (!ctl->waitForFinished(20000))
            ctl->kill();
    }
    QTest::qWait(500);
    QCOMPARE(service.stop(), 0);

    int bits = 0;
    int lit = 0;
    QStringList overlaps;
    const QStringList received = sim.received();
    for (const QString &line : received) {
        const QString cmd = SimProcess::commandOf(line);
        if (cmd.size() != 3 || !cmd.startsWith(QLatin1Char('L')))
            continue;
        const int bit = 1 << (cmd.at(1).digitValue() - 1);
        bits = cmd.at(2) == QLatin1Char('1') ? bits | bit : bits & ~bit;
        lit += cmd.at(2) == QLatin1Char('1') ? 1 : 0;
        if ((bits & 3) == 3 || (bits & 12) == 12)
            overlaps << QStringLiteral("%1 after %2").arg(bits).arg(cmd);
    }
    qInfo("%d clicks, %d morvane-ctl runs, %d PUTs: %lld commands on the line, %d of them on", clicks, runs, puts,
          static_cast<long long>(received.size()), lit);
    QVERIFY(received.size() >= total / 2);
    QVERIFY(lit > 0);
    QCOMPARE(overlaps, QStringList());
}

QTEST_MAIN(TestInterlockE2E)
#include "test_interlock_e2e.moc"
