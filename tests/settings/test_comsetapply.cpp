// The OK click of the port settings window and the reading of the port's settings string,
// without the window.
#include "settings/comsetchoice.h"

#include "device/linesettings.h"
#include "base/appinfo.h"
#include "support/fakes.h"

#include <QTest>

using ComSet::ApplyResult;
using ComSet::Choice;

// Lets a Choice travel in a test table, where values are stored by their registered type and
// fetched back by it.
Q_DECLARE_METATYPE(Choice)
Q_DECLARE_METATYPE(ApplyResult)

namespace {

// Builds a Choice from plain literals, with the parity as its upper-case letter. The rows for odd
// strings pass port 0 and flow -1, since a settings string carries neither of the two.
Choice choice(int port, const char *speed, const char *parity, const char *dataBits,
              const char *stopBits, qint16 flow)
{
    Choice c;
    c.port = port;
    c.speed = QString::fromLatin1(speed);
    c.parity = QString::fromLatin1(parity);
    c.dataBits = QString::fromLatin1(dataBits);
    c.stopBits = QString::fromLatin1(stopBits);
    c.flowIndex = flow;
    return c;
}

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *s : items)
        out << QString::fromLatin1(s);
    return out;
}

// No choice in these tests produces this text, so a key that still holds it was not overwritten.
const QString earlier = QStringLiteral("earlier");

// A store that already holds a configuration, so "nothing saved" is visible as "unchanged".
void seed(FakeStore &store)
{
    // These are the three keys that a successful apply saves. Filling them with put leaves the
    // list of saves empty, which the refusal tests rely on.
    for (const QString &key : {AppInfo::settingsKey, AppInfo::commPortKey, AppInfo::handshakingKey})
        store.put(AppInfo::propertiesSection, key, earlier);
}

} // namespace

// Most tests run ComSet::apply against a fake port that logs attempted writes, a fake store and
// fake message boxes, then compare what each of them saw. The last pair covers the opposite
// direction, from a settings string to a Choice.
class TestComSetApply : public QObject
{
    Q_OBJECT
private slots:
    void applies_data();
    void applies();
    void refusals_data();
    void refusals();
    void eachClickStartsWithNoError();
    void failedSaves_data();
    void failedSaves();
    void portGone();
    void portDestroyedWhileWarningShows();
    void oddSettingsStrings_data();
    void oddSettingsStrings();
};

void TestComSetApply::applies_data()
{
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<Choice>("chosen");
    // The attempted property writes in the exact order they reach the port; an extra or swapped
    // write fails the row.
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<QStringList>("saved");  // Settings, CommPort, Handshaking

    // The fake port starts as number 1, so choosing 1 causes no CommPort write. The number is
    // saved all the same.
    QTest::newRow("same port, 9600 Nessuna 8 1, no flow")
        << false << choice(1, "9600", "N", "8", "1", 0)
        << list({"Settings=9600,N,8,1", "Handshaking=0"}) << list({"9600,n,8,1", "1", "0"});
    // The comma separates the fields, so a decimal comma would turn 2400,O,7,1.5 into five fields.
    QTest::newRow("1,5 stop bits go out as 1.5")
        << false << choice(1, "2400", "O", "7", "1.5", 1)
        << list({"Settings=2400,O,7,1.5", "Handshaking=1"}) << list({"2400,o,7,1.5", "1", "1"});
    QTest::newRow("closed port renumbered and left closed")
        << false << choice(3, "19200", "E", "7", "2", 2)
        << list({"CommPort=3", "Settings=19200,E,7,2", "Handshaking=2"})
        << list({"19200,e,7,2", "3", "2"});
    // The number cannot change while the port is open, hence the close first. Reopening before the
    // settings are written means a refused reopen can be rolled back with the old settings still
    // in place.
    QTest::newRow("open port closed, renumbered, reopened before the settings")
        << true << choice(16, "115200", "S", "8", "2", 3)
        << list({"PortOpen=0", "CommPort=16", "PortOpen=1", "Settings=115200,S,8,2",
                 "Handshaking=3"})
        << list({"115200,s,8,2", "16", "3"});
}

void TestComSetApply::applies()
{
    QFETCH(bool, openBefore);
    QFETCH(Choice, chosen);
    QFETCH(QStringList, writes);
    QFETCH(QStringList, saved);

    FakePort port;
    port.open = openBefore;
    FakeStore store;
    FakeBoxes boxes;

    QCOMPARE(ComSet::apply(chosen, &port, store, boxes), ApplyResult::Applied);
    QCOMPARE(port.writes, writes);
    // Applying leaves the port open or closed as it found it, even when it had to be closed for
    // the renumbering.
    QCOMPARE(port.open, openBefore);
    QVERIFY(boxes.shown.isEmpty());
    // Saved in this order, in the port's own form (lower-case parity).
    QCOMPARE(store.saves, QStringList({AppInfo::settingsKey + QLatin1Char('=') + saved[0],
                                       AppInfo::commPortKey + QLatin1Char('=') + saved[1],
                                       AppInfo::handshakingKey + QLatin1Char('=') + saved[2]}));
    // The list of saves holds only keys and values, so these reads also check that they went to
    // the right section.
    QCOMPARE(store.value(AppInfo::propertiesSection, AppInfo::settingsKey), saved[0]);
    QCOMPARE(store.value(AppInfo::propertiesSection, AppInfo::commPortKey), saved[1]);
    QCOMPARE(store.value(AppInfo::propertiesSection, AppInfo::handshakingKey), saved[2]);
}

void TestComSetApply::refusals_data()
{
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<Choice>("chosen");
    QTest::addColumn<QString>("refused");  // the one write the port refuses, if any
    QTest::addColumn<QString>("description");  // of that refusal
    QTest::addColumn<QString>("shown");        // in the one warning box
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<int>("portAfter");
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<QString>("settingsAfter");

    // On a port that starts as number 1 this choice needs the renumbering, the settings and the
    // handshaking, so rows can refuse any one of the steps.
    const Choice toCom3 = choice(3, "19200", "E", "7", "2", 2);
    const QString initial = QStringLiteral("9600,n,8,1");
    const QString missing = QStringLiteral("Com3 non esiste");
    const QString busy = QStringLiteral("Com3 occupata");
    // After the refused CommPort=3 the old number is written back as CommPort=1, and neither the
    // settings nor the handshaking is tried.
    QTest::newRow("renumber refused, rolled back")
        << false << toCom3 << QStringLiteral("CommPort=3") << missing << missing
        << list({"CommPort=3", "CommPort=1"}) << 1 << false << initial;
    // Getting the old number back does not reopen the port: it was open before the click and stays
    // closed after it.
    QTest::newRow("renumber of an open port refused: rolled back and left closed")
        << true << toCom3 << QStringLiteral("CommPort=3") << missing << missing
        << list({"PortOpen=0", "CommPort=3", "CommPort=1"}) << 1 << false << initial;
    // The new number was accepted here and only the opening failed, yet the rollback is the same:
    // CommPort=1 is written and the settings are not tried.
    QTest::newRow("reopen refused: rolled back and left closed")
        << true << toCom3 << QStringLiteral("PortOpen=1") << busy << busy
        << list({"PortOpen=0", "CommPort=3", "PortOpen=1", "CommPort=1"}) << 1 << false
        << initial;
    // The failed close is recorded and the click goes on; the renumbering that the still
    // open port then refuses replaces it as the error shown.
    QTest::newRow("close refused, renumbering still tried")
        << true << toCom3 << QStringLiteral("PortOpen=0") << QStringLiteral("chiusura rifiutata")
        << QStringLiteral("port already open") << list({"PortOpen=0", "CommPort=3", "CommPort=1"})
        << 1 << true << initial;
    // Once the port change has succeeded, a later refusal no longer undoes it: the port stays at 3
    // with its old settings, and Handshaking is not written.
    const QString badSettings = QStringLiteral("Impostazioni non supportate");
    QTest::newRow("settings refused after a good port change keep the new number")
        << false << toCom3 << QStringLiteral("Settings=19200,E,7,2") << badSettings
        << badSettings << list({"CommPort=3", "Settings=19200,E,7,2"}) << 3 << false << initial;
    // No refusal is set up in this row: the port itself rejects the empty field. The expected text
    // comes from LineSettings::parse, so the row follows any change in its wording.
    QTest::newRow("empty parity field refused by the port")
        << false << choice(1, "9600", "", "8", "1", 0) << QString() << QString()
        << LineSettings::parse(QStringLiteral("9600,,8,1")).error.description
        << list({"Settings=9600,,8,1"}) << 1 << false << initial;
    const QString badMode = QStringLiteral("Controllo di flusso non supportato");
    // The settings were accepted before the handshaking was tried, and they are not taken back.
    // They read in the port's own form, with a lower-case e.
    QTest::newRow("handshaking refused, new settings stay")
        << false << toCom3 << QStringLiteral("Handshaking=2") << badMode << badMode
        << list({"CommPort=3", "Settings=19200,E,7,2", "Handshaking=2"}) << 3 << false
        << QStringLiteral("19200,e,7,2");
}

void TestComSetApply::refusals()
{
    QFETCH(bool, openBefore);
    QFETCH(Choice, chosen);
    QFETCH(QString, refused);
    QFETCH(QString, description);
    QFETCH(QString, shown);
    QFETCH(QStringList, writes);
    QFETCH(int, portAfter);
    QFETCH(bool, openAfter);
    QFETCH(QString, settingsAfter);

    FakePort port;
    port.open = openBefore;
    if (!refused.isEmpty())
        port.failWrite(refused, description);
    FakeStore store;
    seed(store);
    // A copy taken after seeding, to compare with the whole store once the click has been refused.
    const auto before = store.values;
    FakeBoxes boxes;

    QCOMPARE(ComSet::apply(chosen, &port, store, boxes), ApplyResult::Refused);
    QCOMPARE(port.writes, writes);
    // One box per click, even in the row where both the close and the renumbering fail.
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].title, AppInfo::title);
    QCOMPARE(boxes.shown[0].text, shown);
    QCOMPARE(int(port.number), portAfter);
    QCOMPARE(port.open, openAfter);
    QCOMPARE(port.settingsText, settingsAfter);
    QVERIFY(store.saves.isEmpty());
    // The store stays as it was even in rows where the port keeps its new number, because saving
    // waits until all the port writes have succeeded.
    QCOMPARE(store.values, before);
}

void TestComSetApply::eachClickStartsWithNoError()
{
    FakePort port;
    port.failWith(QStringLiteral("Handshaking"), QStringLiteral("modo rifiutato"));
    FakeStore store;
    FakeBoxes boxes;
    const Choice chosen = choice(1, "4800", "M", "5", "1", 1);

    QCOMPARE(ComSet::apply(chosen, &port, store, boxes), ApplyResult::Refused);
    // The port accepts everything from here on. An error kept from the first click would make the
    // second one Refused as well.
    port.failing.clear();
    QCOMPARE(ComSet::apply(chosen, &port, store, boxes), ApplyResult::Applied);
    // The single box belongs to the first click; the second adds none.
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(store.value(AppInfo::propertiesSection, AppInfo::settingsKey),
             QStringLiteral("4800,m,5,1"));
}

void TestComSetApply::failedSaves_data()
{
    QTest::addColumn<QStringList>("failingKeys");
    QTest::newRow("Settings") << QStringList{AppInfo::settingsKey};
    QTest::newRow("CommPort") << QStringList{AppInfo::commPortKey};
    QTest::newRow("Handshaking") << QStringList{AppInfo::handshakingKey};
    QTest::newRow("all three") << QStringList{AppInfo::settingsKey, AppInfo::commPortKey,
                                              AppInfo::handshakingKey};
}

void TestComSetApply::failedSaves()
{
    QFETCH(QStringList, failingKeys);
    FakePort port;
    FakeStore store;
    seed(store);
    store.failingKeys = failingKeys;
    FakeBoxes boxes;

    // A failed save does not change the outcome: the port already has the new settings, so the
    // result is Applied and no box appears.
    QCOMPARE(ComSet::apply(choice(2, "57600", "E", "8", "1", 2), &port, store, boxes),
             ApplyResult::Applied);
    QVERIFY(boxes.shown.isEmpty());
    // All three saves are attempted, including those after a failure, and failed attempts are
    // counted too.
    QCOMPARE(store.saves.size(), 3);
    const QMap<QString, QString> expected{{AppInfo::settingsKey, QStringLiteral("57600,e,8,1")},
                                          {AppInfo::commPortKey, QStringLiteral("2")},
                                          {AppInfo::handshakingKey, QStringLiteral("2")}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QString held = store.value(AppInfo::propertiesSection, it.key());
        // Keys are saved independently, so a mix can remain. With CommPort failing, Settings
        // becomes 57600,e,8,1 and Handshaking 2, while CommPort still holds the earlier text.
        QCOMPARE(held, failingKeys.contains(it.key()) ? earlier : it.value());
    }
}

void TestComSetApply::portGone()
{
    // A QPointer becomes null when its object is destroyed, which happens here at the end of the
    // inner block.
    QPointer<SerialPort> gone;
    {
        FakePort port;
        gone = &port;
    }
    QVERIFY(gone.isNull());
    FakeStore store;
    FakeBoxes boxes;

    // With no port to write to, apply shows its own message, saves nothing and returns a result
    // distinct from a refusal.
    QCOMPARE(ComSet::apply(choice(1, "9600", "N", "8", "1", 0), gone, store, boxes),
             ApplyResult::PortGone);
    QCOMPARE(boxes.shown.size(), 1);
    QCOMPARE(boxes.shown[0].title, AppInfo::title);
    QCOMPARE(boxes.shown[0].text, ComSet::portGoneText());
    QVERIFY(store.saves.isEmpty());
}

// The warning box runs an event loop, in which the user can close the main window.
void TestComSetApply::portDestroyedWhileWarningShows()
{
    // Allocated on the heap because the box handler below deletes it; a local object would be
    // destroyed a second time at the end of the test.
    auto *port = new FakePort;
    port->failWrite(QStringLiteral("CommPort=5"), QStringLiteral("Com5 non esiste"));
    const QPointer<SerialPort> watched(port);
    FakeStore store;
    FakeBoxes boxes;
    // The port disappears while apply is still waiting for the box, so after the box apply may
    // reach the port only through the QPointer, which is null by then.
    boxes.onShow = [&](const FakeBoxes::Box &) { delete port; };

    // The result stays Refused, not PortGone: the port was there when it refused the number.
    QCOMPARE(ComSet::apply(choice(5, "9600", "N", "8", "1", 0), watched, store, boxes),
             ApplyResult::Refused);
    QVERIFY(watched.isNull());
    QCOMPARE(boxes.shown.size(), 1);
    QVERIFY(store.saves.isEmpty());
}

// Strings the port should never report; reading them must neither crash nor invent fields.
void TestComSetApply::oddSettingsStrings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<Choice>("expected");
    QTest::newRow("empty") << QString() << Choice{};
    // The expected values fit fields counted back from the end of the string, so a lone character
    // is the stop bits and the rest are empty.
    QTest::newRow("one character") << QStringLiteral("1") << choice(0, "", "", "", "1", -1);
    QTest::newRow("stop bits only") << QStringLiteral("1.5") << choice(0, "", "", "", "1.5", -1);
    // A missing speed does not shift the other fields, and the parity comes back in upper case, as
    // the Choice holds it.
    QTest::newRow("no speed") << QStringLiteral(",n,8,1") << choice(0, "", "N", "8", "1", -1);
    // The extra 8 moves the earlier positions by one: the parity place now holds a comma and gives
    // an empty field, and the speed takes in the comma after 9600.
    QTest::newRow("field widths off")
        << QStringLiteral("9600,n,88,1") << choice(0, "9600,", "", "8", "1", -1);
}

void TestComSetApply::oddSettingsStrings()
{
    QFETCH(QString, settings);
    QFETCH(Choice, expected);
    QCOMPARE(ComSet::choiceFromSettings(settings), expected);
}

QTEST_GUILESS_MAIN(TestComSetApply)
#include "test_comsetapply.moc"
