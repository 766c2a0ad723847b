/*
 * Checks what restoreSavedPort() does with saved values, using a fake port, store and message
 * boxes. The rows of restore_data() give the stored texts first, then what is expected of the
 * port, the warnings and the result. restore() fills new fakes from one row, makes a single call
 * and compares the outcome, so the rows do not affect one another.
 */
#include "settings/startup.h"
#include "support/fakes.h"

#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void restore_data();
    void restore();
};

void TestStartup::restore_data()
{
    QTest::addColumn<QString>("settings");  // stored; empty: nothing stored
    QTest::addColumn<QString>("commPort");
    QTest::addColumn<QString>("handshaking");
    // Assignments in the order they reach the port, refused ones included; an empty list means the
    // port was not written to.
    QTest::addColumn<QStringList>("portWrites");
    QTest::addColumn<QString>("portSettings");
    QTest::addColumn<int>("portNumber");
    // Fragments to be found in the warnings, one for each box shown, in order.
    QTest::addColumn<QStringList>("warnings");
    // False only where the port refuses the Settings text; a bad port number leaves it true.
    QTest::addColumn<bool>("settingsTaken");
    QTest::addColumn<QString>("unreadable");  // why the store was left unread; empty: it was read

    QTest::newRow("nothing saved") << QString() << QString() << QString() << QStringList() << "9600,n,8,1"
                                   << 1 << QStringList() << true << QString();
    QTest::newRow("settings only") << "19200,e,7,2" << QString() << QString()
                                   << QStringList{"Settings=19200,e,7,2"} << "19200,e,7,2" << 1
                                   << QStringList() << true << QString();
    QTest::newRow("port only") << QString() << "3" << QString() << QStringList{"CommPort=3"} << "9600,n,8,1"
                               << 3 << QStringList() << true << QString();
    // The stored Handshaking of 2 causes no write, and the port's value stays 0.
    QTest::newRow("both, mode ignored") << "2400,o,7,1.5" << "16" << "2"
                                        << QStringList{"Settings=2400,o,7,1.5", "CommPort=16"} << "2400,o,7,1.5"
                                        << 16 << QStringList() << true << QString();
    // The port is offered the text and refuses it. CommPort=3 is then not tried, so the number
    // stays 1.
    QTest::newRow("refused settings stop the start-up")
        << "fast,q,9,3" << "3" << QString() << QStringList{"Settings=fast,q,9,3"} << "9600,n,8,1" << 1
        << QStringList{"fast,q,9,3"} << false << QString();
    QTest::newRow("port number not a number") << QString() << "tre" << QString() << QStringList() << "9600,n,8,1"
                                              << 1 << QStringList{"tre"} << true << QString();
    QTest::newRow("port number fraction") << QString() << "2.5" << QString() << QStringList() << "9600,n,8,1"
                                          << 1 << QStringList{"2.5"} << true << QString();
    // Quoted with its line end made visible, and cut short.
    QTest::newRow("port number with a line end") << QString() << "1\n2" << QString() << QStringList()
                                                << "9600,n,8,1" << 1 << QStringList{"\"1?2\""} << true << QString();
    // 40000 is above 32767, the largest signed 16-bit value, so it is reported without being
    // written to the port.
    QTest::newRow("port number past 16 bits") << QString() << "40000" << QString() << QStringList()
                                              << "9600,n,8,1" << 1 << QStringList{"40000"} << true << QString();
    // 0 is a valid number, so it does reach the port; the warning carries the port's own refusal
    // text.
    QTest::newRow("port number refused by the port")
        << QString() << "0" << QString() << QStringList{"CommPort=0"} << "9600,n,8,1" << 1
        << QStringList{"bad port number"} << true << QString();
    // Nothing of what the store holds is taken: one warning says why.
    QTest::newRow("store too large to read")
        << "19200,e,7,2" << "3" << QString() << QStringList() << "9600,n,8,1" << 1
        << QStringList{"troppo grande"} << true << "Il file delle impostazioni è troppo grande";
}

void TestStartup::restore()
{
    QFETCH(QString, settings);
    QFETCH(QString, commPort);
    QFETCH(QString, handshaking);
    QFETCH(QStringList, portWrites);
    QFETCH(QString, portSettings);
    QFETCH(int, portNumber);
    QFETCH(QStringList, warnings);
    QFETCH(bool, settingsTaken);
    QFETCH(QString, unreadable);

    FakePort port;
    FakeStore store;
    FakeBoxes boxes;
    // The values below are still put in the fake store, so the row shows that they are passed over
    // when the store reports itself unreadable.
    if (!unreadable.isEmpty())
        store.unreadableAs = Error::make(Error::StoreTooLarge, unreadable);
    const QString section = QStringLiteral("Properties");
    // An empty column leaves its key out of the store, which differs from storing an empty text.
    if (!settings.isEmpty())
        store.put(section, QStringLiteral("Settings"), settings);
    if (!commPort.isEmpty())
        store.put(section, QStringLiteral("CommPort"), commPort);
    if (!handshaking.isEmpty())
        store.put(section, QStringLiteral("Handshaking"), handshaking);

    QCOMPARE(restoreSavedPort(port, store, boxes).settings, settingsTaken);
    QCOMPARE(port.writes, portWrites);
    QCOMPARE(port.settings(), portSettings);
    QCOMPARE(int(port.commPort()), portNumber);
    QCOMPARE(port.handshaking(), 0);
    // Checked before the loop, because the loop indexes boxes.shown by the length of warnings.
    QCOMPARE(boxes.shown.size(), warnings.size());
    for (int i = 0; i < warnings.size(); ++i) {
        QCOMPARE(boxes.shown[i].title, QStringLiteral("Morvane"));
        QVERIFY2(boxes.shown[i].text.contains(warnings[i]), qPrintable(boxes.shown[i].text));
    }
    // Restoring only reads: even refused or malformed values must not be written back or cleared.
    QVERIFY(store.saves.isEmpty());
}

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
