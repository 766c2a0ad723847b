// morvane-ctl as main() builds it, through Ctl::Program, with every service a fake: the
// exit status of each outcome, a pulse's switch-off after a stop or an unanswered on, the
// off tried again, the output's loss and its precedence, --json, the late-answer note, and
// ports, map and unmap over the store.

#include "ctl/console.h"
#include "ctl/ctlargs.h"
#include "ctl/program.h"
#include "ctl/stopsignals.h"
#include "support/fakes.h"

#include "device/pendingoffs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Decodes the literal as UTF-8, since many expected texts hold accented Italian words such as "è"
// that must compare equal to what the program prints. The constants further down call it while
// they are initialised, so it has to be declared before them.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// One of the run's streams: keeps what arrived, or loses every write from the first on.
class FakeSink final : public Console::Sink
{
public:
    // Holds accepted writes only. A write that is lost adds nothing here, which is why the rows
    // with a failing stdout expect empty text beside their exit status.
    QString text;
    bool losing = false;    // a full disk, a pipe nobody reads
    bool isClosed = false;  // closed when the run started

    // The two faults lose writes differently. With isClosed set, losing is ignored and only a
    // non-empty write counts as lost, so a run that prints nothing stays intact on a closed
    // stream. With losing set, even an empty write is a loss.
    bool write(const QString &written) override
    {
        if (isClosed ? !written.isEmpty() : losing)
            m_lost = true;
        else
            text += written;
        // Answers for the whole stream so far and not for this write alone: after one loss it
        // returns false from then on, as intact() does.
        return !m_lost;
    }
    // Being closed is not yet a loss. A closed sink still reports intact() until something
    // non-empty is written to it, so the program can tell the two conditions apart and word its
    // message accordingly.
    bool closed() const override { return isClosed; }
    bool intact() const override { return !m_lost; }

private:
    // Goes from false to true and is never reset, so a sink serves one run. A second run on the
    // same Rig would begin with the loss of the first.
    bool m_lost = false;
};

// A stop that comes, when the row says so, during the pulse's sleep.
class FakeStops final : public Ctl::PulseStops
{
public:
    // Keeps a reference to the Rig's event list, so the Rig must outlive this object. A stopWith
    // of 0 means that no stop comes.
    FakeStops(QStringList &events, int stopWith) : m_events(events), m_stopWith(stopWith) {}
    // Destruction is logged because its place in the order matters: the pulse rows expect it as
    // the last event, after the final off command, so a stop arriving during the off would still
    // be held.
    ~FakeStops() override { m_events << s("stops given back"); }
    int caught() const override { return m_caught; }
    // Returns true for a sleep that ran its full time and false for one cut short, after which
    // caught() gives the stop's number. No time passes here, neither real nor on the fake clock.
    bool sleep(int ms) override
    {
        // Logged before the stop is decided, so a row with a stop still expects the full length
        // asked for, "sleep 400", and not the time that was really slept.
        m_events << s("sleep %1").arg(ms);
        if (m_stopWith == 0)
            return true;
        m_caught = m_stopWith;
        return false;
    }

private:
    QStringList &m_events;
    int m_stopWith;
    int m_caught = 0;
};

// The program over fakes, the board played by the pump: each command sent gets the next
// of the replies ("" for none, "hangup" for the line going away).
struct Rig
{
    // The fakes are shared with the program but owned here too, so a test can still read the
    // store, the sinks and the port after run() has destroyed the program.
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    // Reads clock in its initialiser. Members are initialised in the order they are declared, so
    // clock must stay above pump.
    std::shared_ptr<FakePump> pump = std::make_shared<FakePump>(*clock);
    std::shared_ptr<FakeLister> lister = std::make_shared<FakeLister>();
    std::shared_ptr<FakeSink> out = std::make_shared<FakeSink>();
    std::shared_ptr<FakeSink> err = std::make_shared<FakeSink>();
    std::shared_ptr<FakePort> port = std::make_shared<FakePort>();
    std::shared_ptr<FakeBoardStates> states = std::make_shared<FakeBoardStates>();

    // Taken by position, one for each command the board sees, whatever the command is. In a pulse
    // the first belongs to the on, and the following ones to the off and its repeats. Commands
    // beyond the end of the list get no answer.
    QStringList replies;
    int stopWith = 0;
    // Where morvaned's pending offs are read from; none when empty.
    QString offsFolder;
    // What happened, in order: "sent L21", "sleep 400", "pause 200", ...
    QStringList events;
    // The device the port's lookup gave for its number while the port was in use.
    QString opened;

    // The clock starts at 100.0, which is why the timeout rows expect ends such as 101.0 and
    // 103.0. The recorded states are tied to the same clock and the same starting moment, so their
    // ages and the program's waits follow one time.
    Rig()
    {
        clock->now = 100.0;
        // A plain pointer with no ownership: it stays valid because the Rig itself holds the clock
        // for as long as it holds the states.
        states->clock = clock.get();
        states->clockStart = clock->now;
    }

    // Keeps each "Section/Key=value" in the store.
    void save(const QStringList &entries)
    {
        for (const QString &entry : entries) {
            // Splits at the first "=" before looking for "/", because values are often paths.
            // "Ports/COM3=/dev/ttyMAPPED" gives the path "Ports/COM3", then section "Ports", key
            // "COM3" and value "/dev/ttyMAPPED". A later "=" stays in the value.
            const QString path = entry.section(u'=', 0, 0);
            // Goes through put(), the way a test prepares the store. Rows that have saved entries
            // and yet expect an empty list of saves rely on put() not being recorded as one.
            store->put(path.section(u'/', 0, 0), path.section(u'/', 1), entry.section(u'=', 1));
        }
    }

    // Builds a program over the fakes, runs it once and returns its exit status. The board lives
    // inside the pump's passes: while the program waits for an answer, each pass first notes the
    // device looked up and then lets answer() react to new commands. The results are left in
    // events, opened, the sinks and the port.
    int run(const QStringList &arguments)
    {
        // Captured by reference in two of the lambdas below. Declared before services and program,
        // it is destroyed after them, so neither can be left holding a callback to a dead
        // variable.
        Ctl::Program::PortLookup lookup;
        pump->onPass = [this, &lookup](int) {
            // The lookup is tried during a pass and not when the port is made, because it needs
            // the number the program has by then given the port. The first result is kept. A row
            // where the port refuses to open expects opened to stay null, since no pass takes
            // place.
            if (lookup && opened.isNull())
                opened = lookup(port->number).device;
            answer();
        };
        Ctl::Program::Services services;
        services.store = store;
        services.clock = clock;
        services.pump = pump;
        services.lister = lister;
        services.states = states;
        services.offsFolder = offsFolder;
        services.out = out;
        services.err = err;
        // Hands out the Rig's own port, so the test can read its writes afterwards, and keeps the
        // lookup for the pump's passes. The logged "port made" also lets the store commands prove
        // that they never ask for a port.
        services.makePort = [this, &lookup](Ctl::Program::PortLookup given) -> std::shared_ptr<SerialPort> {
            lookup = std::move(given);
            events << s("port made");
            return port;
        };
        // Asked for by the pulse rows and not by a plain on or off. "stops taken" must come before
        // the first "sent", so that a stop cannot fall between the on and the moment stops are
        // caught.
        services.makeStops = [this] {
            events << s("stops taken");
            return std::make_unique<FakeStops>(events, stopWith);
        };
        // Logs the wait without waiting. The repeated offs therefore run at once, and the events
        // still show how long the program meant to pause between them.
        services.pause = [this](int ms) { events << s("pause %1").arg(ms); };
        Ctl::Program program(services);
        const int status = program.run(Ctl::parseArgs(arguments));
        // The callback refers to the local lookup, which ends with this function, while the pump
        // lives on in the Rig. Left in place, a later pass would use a dead reference.
        pump->onPass = nullptr;
        return status;
    }

private:
    // Plays the board for one pass. It rescans the full list of writes, counts the commands in it
    // and answers those beyond m_answered. With L21 written, the first pass counts 1 against 0 and
    // uses replies[0]; the next counts 1 against 1 and does nothing; once L20 is added, the count
    // reaches 2 and replies[1] is used.
    void answer()
    {
        for (const QString &write : std::as_const(port->writes)) {
            // Other writes, such as PortOpen=1 and PortOpen=0, are left out of the count, so the
            // reply positions follow commands alone.
            if (!write.startsWith(s("Output=")))
                continue;
            if (++m_seen <= m_answered)
                continue;
            ++m_answered;
            // Drops the seven characters of "Output=", leaving the command itself: "Output=L21" is
            // logged as "sent L21". A command is logged on the pass after it was written, not at
            // the write.
            events << s("sent ") + write.mid(7);
            // value() gives a null string when the list is too short, so a missing reply behaves
            // like an empty one: nothing is added to the receive buffer and the program waits
            // until its time runs out.
            const QString reply = replies.value(m_answered - 1);
            if (reply == s("hangup"))
                port->dropLine(s("La linea della porta Com1 (/dev/ttyFAKE) si è interrotta"));
            else
                port->rxBuffer += reply.toLatin1();
        }
        // The count is for one scan only. Without this reset the next pass would go on counting
        // from here and take commands already answered for new ones.
        m_seen = 0;
    }

    int m_seen = 0;
    // Carries over from pass to pass, and a command is counted here even when its reply is empty.
    // An unanswered command is thus not offered the next reply on a later pass.
    int m_answered = 0;
};

#ifdef Q_OS_WIN
const QString otherDevice = s("COM7");
// Serves both as the stop the fake reports and as the offset of the expected exit status, 128 plus
// this number: 130 for the first stop and, on this platform, 149 for the second.
const int firstStop = 2;    // Ctrl+C
const int secondStop = 21;  // Ctrl+Break
const QString firstStopText = s("da Ctrl+C");
const QString secondStopText = s("da Ctrl+Interr");
#else
const QString otherDevice = s("/dev/ttyUSB1");
const int firstStop = 2;    // SIGINT
// Differs from the first stop so that the rows prove the status follows the stop received: 128 +
// 15 = 143 here, against 130 for the first.
const int secondStop = 15;  // SIGTERM
const QString firstStopText = s("dal segnale 2");
const QString secondStopText = s("dal segnale 15");
#endif

// A whole line with its newline, because stderr is compared in full. Rows add it once for each
// unanswered command, so its repetitions count the failed attempts.
const QString noAnswer = s("morvane-ctl: Com1 (/dev/ttyFAKE): Nessuna risposta dal BX24 o dal modulo Bluetooth\n");
// Expected on stderr after any message of the switching itself, hence the sums in which it comes
// last.
const QString lostOutput = s("morvane-ctl: non è stato possibile scrivere il risultato sullo standard output\n");

} // namespace

// Qt Test runs the private slots and pairs each test with its table by name: switching_data()
// fills the rows, then switching() runs once for each row. Renaming one of a pair without the
// other separates them. portsAsJson() has no table and runs once.
class TestProgram : public QObject
{
    Q_OBJECT
private slots:
    void switching_data();
    void switching();
    void storeCommands_data();
    void storeCommands();
    void ports_data();
    void ports();
    void portsAsJson();
    void severalOutputs_data();
    void severalOutputs();
    void timeoutWaitsLonger_data();
    void timeoutWaitsLonger();
    void stateAndNames_data();
    void stateAndNames();
    void stateTellsPendingOffs_data();
    void stateTellsPendingOffs();
};

void TestProgram::switching_data()
{
    // The values streamed into a row must follow these columns in number, order and type, which is
    // checked when the test runs and not by the compiler. Adding a column means adding a value to
    // each row below, at the same position.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("saved");    // "Section/Key=value" beside Ports/COM1=/dev/ttyFAKE
    QTest::addColumn<QString>("portFault");    // "", "refuses", "busy"
    QTest::addColumn<QStringList>("replies");  // one per command sent
    QTest::addColumn<int>("stopWith");         // the stop that comes in the pulse's sleep
    QTest::addColumn<QString>("stdoutFault");  // "", "loses", "closed"
    // The expectation:
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("opened");  // the device the port's lookup gave

    const QStringList none;
    const QString fake = s("/dev/ttyFAKE");
    // The printed states come from the bits of the board's status, lowest bit first: 5 is 1 + 4
    // and prints LED1=1 LED2=0 LED3=1 LED4=0. This line is what status 0 prints.
    const QString allOff = s("LED1=0 LED2=0 LED3=0 LED4=0\n");

    // N on|off: each outcome's status.
    QTest::newRow("0: answered") << QStringList{s("3"), s("on")} << none << QString() << QStringList{s("5\r\n")} << 0
                                 << QString() << 0 << s("LED1=1 LED2=0 LED3=1 LED4=0\n") << QString()
                                 << QStringList{s("port made"), s("sent L31")} << fake;
    QTest::newRow("1: no answer") << QStringList{s("2"), s("on")} << none << QString() << QStringList{QString()} << 0
                                  << QString() << 1 << QString() << noAnswer
                                  << QStringList{s("port made"), s("sent L21")} << fake;
    // Refused while the arguments are read, so the expected events are empty: no port is even
    // made. The hint about --help follows the message for this kind of refusal.
    QTest::newRow("2: usage") << QStringList{s("5"), s("on")} << none << QString() << none << 0 << QString() << 2
                              << QString()
                              << s("morvane-ctl: uscita non valida: \"5\" (ammesse da 1 a 4)\n"
                                   "\"morvane-ctl --help\" spiega l'uso.\n")
                              << none << QString();
    QTest::newRow("3: not opened") << QStringList{s("1"), s("on")} << none << s("refuses") << none << 0 << QString()
                                   << 3 << QString()
                                   << s("morvane-ctl: La porta Com1 (/dev/ttyFAKE) non esiste\n")
                                   << QStringList{s("port made")} << QString();
    // Nothing is sent here either, but unlike the refused port this one is retried on the fake
    // clock. Passes run meanwhile, so the device has been looked up and opened is expected to be
    // set.
    QTest::newRow("3: held by another program throughout")
        << QStringList{s("1"), s("on")} << none << s("busy") << none << 0 << QString() << 3 << QString()
        << s("morvane-ctl: Com1 occupata (riprovato per 2 s)\n") << QStringList{s("port made")} << fake;
    QTest::newRow("3: saved port number refused")
        << QStringList{s("1"), s("on")} << QStringList{s("Properties/CommPort=tre")} << QString() << none << 0
        << QString() << 3 << QString() << s("morvane-ctl: Numero di porta salvato non valido: \"tre\"\n")
        << QStringList{s("port made")} << QString();
    QTest::newRow("4: line failed") << QStringList{s("1"), s("on")} << none << QString() << QStringList{s("hangup")}
                                    << 0 << QString() << 4 << QString()
                                    << s("morvane-ctl: La linea della porta Com1 (/dev/ttyFAKE) si è interrotta\n")
                                    << QStringList{s("port made"), s("sent L11")} << fake;
    // The answer has the right shape, but 40000 is above 32767, the top of the 16-bit range. It
    // must be reported and not wrapped round: as a signed 16-bit number it would become -25536 and
    // print as a plausible state. The message shows the line ending as escapes.
    QTest::newRow("5: no status value")
        << QStringList{s("4"), s("off")} << none << QString() << QStringList{s("40000\r\n")} << 0 << QString() << 5
        << QString()
        << s("morvane-ctl: Com1 (/dev/ttyFAKE): la risposta \"40000\\x0d\\x0a\" non contiene un valore di stato "
             "(da -32768 a 32767)\n")
        << QStringList{s("port made"), s("sent L40")} << fake;
    // The saved port 3 has a device of its own in the store, so this row fails if --device is
    // merely a fallback: the device of the options must win over an existing mapping.
    QTest::newRow("the device of the options, over the store's port")
        << QStringList{s("--device"), otherDevice, s("2"), s("off")}
        << QStringList{s("Properties/CommPort=3"), s("Ports/COM3=/dev/ttyMAPPED")} << QString()
        << QStringList{s("0\r\n")} << 0 << QString() << 0 << allOff << QString()
        << QStringList{s("port made"), s("sent L20")} << otherDevice;
    QTest::newRow("the port the store maps")
        << QStringList{s("2"), s("off")} << QStringList{s("Properties/CommPort=2"), s("Ports/COM2=/dev/ttyMAPPED")}
        << QString() << QStringList{s("0\r\n")} << 0 << QString() << 0 << allOff << QString()
        << QStringList{s("port made"), s("sent L20")} << s("/dev/ttyMAPPED");

    // The late-answer note: the state is this command's.
    QTest::newRow("one late answer") << QStringList{s("2"), s("off")} << none << QString()
                                     << QStringList{s("2\r\n0\r\n")} << 0 << QString() << 0 << allOff
                                     << s("morvane-ctl: Com1 (/dev/ttyFAKE): scartata la risposta \"2\", arrivata in "
                                          "ritardo da un comando precedente\n")
                                     << QStringList{s("port made"), s("sent L20")} << fake;
    // Three answers arrive for a single command. With output 2 just switched off, 2 and 3 both
    // still have its bit set, while 0 agrees with the command and is the state printed. The note
    // counts the two discarded answers and quotes the later one, "3".
    QTest::newRow("two late answers") << QStringList{s("2"), s("off")} << none << QString()
                                      << QStringList{s("2\r\n3\r\n0\r\n")} << 0 << QString() << 0 << allOff
                                      << s("morvane-ctl: Com1 (/dev/ttyFAKE): scartate 2 risposte arrivate in ritardo "
                                           "da comandi precedenti (l'ultima: \"3\")\n")
                                      << QStringList{s("port made"), s("sent L20")} << fake;

    // --json.
    QTest::newRow("--json answered") << QStringList{s("--json"), s("2"), s("on")} << none << QString()
                                     << QStringList{s("7\r\n")} << 0 << QString() << 0
                                     << s("{\"status\":7,\"LED1\":1,\"LED2\":1,\"LED3\":1,\"LED4\":0}\n") << QString()
                                     << QStringList{s("port made"), s("sent L21")} << fake;
    // A failure under --json goes to both streams: the object on stdout for the script, and the
    // usual message on stderr. The status inside the object is the same as the exit status.
    QTest::newRow("--json no answer")
        << QStringList{s("--json"), s("2"), s("on")} << none << QString() << QStringList{QString()} << 0 << QString()
        << 1
        << s("{\"exit\":1,\"error\":\"Com1 (/dev/ttyFAKE): Nessuna risposta dal BX24 o dal modulo Bluetooth\","
             "\"port\":\"Com1\",\"device\":\"/dev/ttyFAKE\"}\n")
        << noAnswer << QStringList{s("port made"), s("sent L21")} << fake;
    // Port and device are null because the refusal comes before any port is chosen. The object
    // carries the error alone, and the line about --help stays on stderr.
    QTest::newRow("--json refused arguments")
        << QStringList{s("--json"), s("5"), s("on")} << none << QString() << none << 0 << QString() << 2
        << s("{\"exit\":2,\"error\":\"uscita non valida: \\\"5\\\" (ammesse da 1 a 4)\",\"port\":null,"
             "\"device\":null}\n")
        << s("morvane-ctl: uscita non valida: \"5\" (ammesse da 1 a 4)\n\"morvane-ctl --help\" spiega l'uso.\n")
        << none << QString();

    // Output lost: 7 after a switching that went well, else the switching's own status.
    QTest::newRow("7: stdout loses the states")
        << QStringList{s("1"), s("on")} << none << QString() << QStringList{s("1\r\n")} << 0 << s("loses") << 7
        << QString() << lostOutput << QStringList{s("port made"), s("sent L11")} << fake;
    // A stdout that was closed from the start has its own message, distinct from one that fails
    // while being written. In both cases L11 was sent and answered, so status 7 says that the
    // result was not reported, not that the output was not switched.
    QTest::newRow("7: stdout closed")
        << QStringList{s("1"), s("on")} << none << QString() << QStringList{s("1\r\n")} << 0 << s("closed") << 7
        << QString() << s("morvane-ctl: lo standard output era chiuso: il risultato non è stato scritto\n")
        << QStringList{s("port made"), s("sent L11")} << fake;
    // Losing the output does not hide the first failure: the status stays 1, and stderr holds both
    // messages in the order they happened.
    QTest::newRow("--json no answer, stdout lost: 1 stays")
        << QStringList{s("--json"), s("2"), s("on")} << none << QString() << QStringList{QString()} << 0 << s("loses")
        << 1 << QString() << noAnswer + lostOutput << QStringList{s("port made"), s("sent L21")} << fake;
    QTest::newRow("--json not opened, stdout lost: 3 stays")
        << QStringList{s("--json"), s("1"), s("on")} << none << s("refuses") << none << 0 << s("loses") << 3
        << QString() << s("morvane-ctl: La porta Com1 (/dev/ttyFAKE) non esiste\n") + lostOutput
        << QStringList{s("port made")} << QString();

    // The pulse.
    const QStringList pulse{s("pulse"), s("2"), s("0.4")};
    // The full order of a good pulse: stops are caught before the on, the 0.4 s becomes a sleep of
    // 400 ms, and the stops are released after the off is answered. Only the state after the off
    // is printed, not the one after the on.
    QTest::newRow("pulse answered") << pulse << none << QString() << QStringList{s("2\r\n"), s("0\r\n")} << 0
                                    << QString() << 0 << allOff << QString()
                                    << QStringList{s("port made"), s("stops taken"), s("sent L21"), s("sleep 400"),
                                                   s("sent L20"), s("stops given back")}
                                    << fake;
    // The saved limit is shorter than the pulse asked for, 0.25 s against 0.4 s, so the sleep is
    // 250 ms. The change is told on stderr, and the status remains 0.
    QTest::newRow("pulse held to MaxOn")
        << pulse << QStringList{s("Safety/MaxOn2=0.25")} << QString() << QStringList{s("2\r\n"), s("0\r\n")} << 0
        << QString() << 0 << allOff << s("morvane-ctl: impulso accorciato a 0.25 s: MaxOn2\n")
        << QStringList{s("port made"), s("stops taken"), s("sent L21"), s("sleep 250"), s("sent L20"),
                       s("stops given back")}
        << fake;
    QTest::newRow("pulse within MaxOn")
        << pulse << QStringList{s("Safety/MaxOn2=1")} << QString() << QStringList{s("2\r\n"), s("0\r\n")} << 0
        << QString() << 0 << allOff << QString()
        << QStringList{s("port made"), s("stops taken"), s("sent L21"), s("sleep 400"), s("sent L20"),
                       s("stops given back")}
        << fake;
    // A stop ends the sleep, not the run: the off is still sent and its state printed before the
    // program leaves with 128 + 2 = 130.
    QTest::newRow("pulse stopped in its sleep")
        << pulse << none << QString() << QStringList{s("2\r\n"), s("0\r\n")} << firstStop << QString()
        << 128 + firstStop << allOff << s("morvane-ctl: pulse interrotto %1: uscita 2 spenta\n").arg(firstStopText)
        << QStringList{s("port made"), s("stops taken"), s("sent L21"), s("sleep 400"), s("sent L20"),
                       s("stops given back")}
        << fake;
    QTest::newRow("pulse stopped by another stop")
        << pulse << none << QString() << QStringList{s("2\r\n"), s("0\r\n")} << secondStop << QString()
        << 128 + secondStop << allOff << s("morvane-ctl: pulse interrotto %1: uscita 2 spenta\n").arg(secondStopText)
        << QStringList{s("port made"), s("stops taken"), s("sent L21"), s("sleep 400"), s("sent L20"),
                       s("stops given back")}
        << fake;
    // The object of a stopped pulse holds both the error fields and the state, since the off was
    // answered. The number replaces %1 and the text %2, so the two arg() calls must keep this
    // order.
    QTest::newRow("pulse stopped, --json")
        << QStringList{s("--json"), s("pulse"), s("2"), s("0.4")} << none << QString()
        << QStringList{s("2\r\n"), s("0\r\n")} << secondStop << QString() << 128 + secondStop
        << s("{\"exit\":%1,\"error\":\"pulse interrotto %2: uscita 2 spenta\",\"port\":\"Com1\","
             "\"device\":\"/dev/ttyFAKE\",\"status\":0,\"LED1\":0,\"LED2\":0,\"LED3\":0,\"LED4\":0}\n")
               .arg(128 + secondStop)
               .arg(secondStopText)
        << s("morvane-ctl: pulse interrotto %1: uscita 2 spenta\n").arg(secondStopText)
        << QStringList{s("port made"), s("stops taken"), s("sent L21"), s("sleep 400"), s("sent L20"),
                       s("stops given back")}
        << fake;
    // A stop's status takes precedence over the 7 for lost output, as a failed switching does. The
    // next row, a pulse that ended well, is the one that gives 7.
    QTest::newRow("pulse stopped, stdout lost: the stop's status stays")
        << pulse << none << QString() << QStringList{s("2\r\n"), s("0\r\n")} << secondStop << s("loses")
        << 128 + secondStop << QString()
        << s("morvane-ctl: pulse interrotto %1: uscita 2 spenta\n").arg(secondStopText) + lostOutput
        << QStringList{s("port made"), s("stops taken"), s("sent L21"), s("sleep 400"), s("sent L20"),
                       s("stops given back")}
        << fake;
    QTest::newRow("pulse answered, stdout lost: 7")
        << pulse << none << QString() << QStringList{s("2\r\n"), s("0\r\n")} << 0 << s("loses") << 7 << QString()
        << lostOutput
        << QStringList{s("port made"), s("stops taken"), s("sent L21"), s("sleep 400"), s("sent L20"),
                       s("stops given back")}
        << fake;
    // The on may have reached the board although no answer came back: off at once.
    QTest::newRow("pulse with no answer to on") << pulse << none << QString() << QStringList{QString(), s("0\r\n")}
                                                << 0 << QString() << 1 << allOff << noAnswer
                                                << QStringList{s("port made"), s("stops taken"), s("sent L21"),
                                                               s("sent L20"), s("stops given back")}
                                                << fake;
    // There is no sleep between the two commands: once the on has failed, the off follows at once.
    // The off is answered and its state printed, yet the status stays 4, that of the failed on.
    QTest::newRow("pulse whose on the line fails")
        << pulse << none << QString() << QStringList{s("hangup"), s("0\r\n")} << 0 << QString() << 4 << allOff
        << s("morvane-ctl: La linea della porta Com1 (/dev/ttyFAKE) si è interrotta\n")
        << QStringList{s("port made"), s("stops taken"), s("sent L21"), s("sent L20"), s("stops given back")} << fake;
    // The replies go to the on first, then to three offs, of which the third is answered. Each
    // miss leaves its message on stderr and is followed by a pause of 200 ms, but the status is 0
    // because the output did go off in the end.
    QTest::newRow("pulse whose off is answered the third time")
        << pulse << none << QString() << QStringList{s("2\r\n"), QString(), QString(), s("0\r\n")} << 0 << QString()
        << 0 << allOff << noAnswer + noAnswer
        << QStringList{s("port made"), s("stops taken"), s("sent L21"), s("sleep 400"), s("sent L20"),
                       s("pause 200"), s("sent L20"), s("pause 200"), s("sent L20"), s("stops given back")}
        << fake;
    // Three offs are the limit, with two pauses between them and none after the last. The program
    // then gives up with status 1, prints no state, and warns that the output may have stayed on.
    QTest::newRow("pulse whose off is never answered")
        << pulse << none << QString() << QStringList{s("2\r\n"), QString(), QString(), QString()} << 0 << QString()
        << 1 << QString()
        << noAnswer + noAnswer + noAnswer
               + s("morvane-ctl: Com1 (/dev/ttyFAKE): l'uscita 2 potrebbe essere rimasta accesa\n")
        << QStringList{s("port made"), s("stops taken"), s("sent L21"), s("sleep 400"), s("sent L20"),
                       s("pause 200"), s("sent L20"), s("pause 200"), s("sent L20"), s("stops given back")}
        << fake;
    // The on never left, so unlike the two failed-on rows above no off is attempted. The stops
    // were already taken by then and must still be given back.
    QTest::newRow("pulse whose port does not open: nothing sent")
        << pulse << none << s("refuses") << none << 0 << QString() << 3 << QString()
        << s("morvane-ctl: La porta Com1 (/dev/ttyFAKE) non esiste\n")
        << QStringList{s("port made"), s("stops taken"), s("stops given back")} << QString();
}

void TestProgram::switching()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, saved);
    QFETCH(QString, portFault);
    QFETCH(QStringList, replies);
    QFETCH(int, stopWith);
    QFETCH(QString, stdoutFault);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QStringList, events);
    QFETCH(QString, opened);

    Rig rig;
    // The rows that save no CommPort end up on port 1, so this mapping is the device they expect
    // in opened. It comes before the row's own entries, which add to it.
    rig.store->put(s("Ports"), s("COM1"), s("/dev/ttyFAKE"));
    rig.save(saved);
    if (portFault == s("refuses"))
        rig.port->failWrite(s("PortOpen=1"), s("La porta Com1 (/dev/ttyFAKE) non esiste"));
    else if (portFault == s("busy"))
        rig.port->busyOpens = 1000;
    rig.replies = replies;
    rig.stopWith = stopWith;
    rig.out->losing = stdoutFault == s("loses");
    rig.out->isClosed = stdoutFault == s("closed");

    // QCOMPARE leaves the function at the first mismatch, so when the status is wrong the texts
    // and events are not compared or shown for that row.
    QCOMPARE(rig.run(args), status);
    QCOMPARE(rig.out->text, out);
    QCOMPARE(rig.err->text, err);
    QCOMPARE(rig.events, events);
    // Qt compares a null and an empty QString as equal, so rows with QString() match an opened
    // that was never set.
    QCOMPARE(rig.opened, opened);
    QVERIFY(!rig.port->open);  // every exchange closed the line
}

void TestProgram::storeCommands_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("failingKeys");
    // The expectation:
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("saves");
    QTest::addColumn<QString>("com2");  // Ports/COM2 afterwards

#ifdef Q_OS_WIN
    const QString device = s("COM9");
    const QString refused = s("/dev/ttyUSB1");
    const QString refusal = s("Il dispositivo deve essere una porta COM, come COM3: \"/dev/ttyUSB1\"");
    const QString defaultOfCom7 = s("COM7");
#else
    const QString device = s("/dev/ttyUSB0");
    const QString refused = s("/dev/ttyUSB1");  // not among the lister's devices
    const QString refusal = s("Il dispositivo /dev/ttyUSB1 non esiste");
    // The Linux default counts from zero while the ports count from one, so port 7 falls back to
    // ttyS6.
    const QString defaultOfCom7 = s("/dev/ttyS6");
#endif
    QTest::newRow("map") << QStringList{s("map"), s("2"), device} << QStringList() << 0
                         << s("Com2: %1 (presente)\n").arg(device) << QString()
                         << QStringList{s("COM2=") + device} << device;
    // The attempt is listed among the saves although it failed, and COM2 still holds its old
    // device. The two columns together tell a save that was refused from one that was never tried.
    QTest::newRow("6: map, the save fails")
        << QStringList{s("map"), s("2"), device} << QStringList{s("COM2")} << 6 << QString()
        << s("morvane-ctl: store refused COM2\n") << QStringList{s("COM2=") + device} << s("/dev/ttyOLD");
    // Refused before the store is touched, so the list of saves is empty. The status is 2 as for
    // bad arguments, but without the line about --help, because the arguments themselves were well
    // formed.
    QTest::newRow("2: map a device refused")
        << QStringList{s("map"), s("2"), refused} << QStringList() << 2 << QString()
        << s("morvane-ctl: Com2 non associata: %1\n").arg(refusal) << QStringList() << s("/dev/ttyOLD");
#ifndef Q_OS_WIN
    // A pseudo-terminal goes to whichever program opens a terminal next: only on purpose.
    const QString pty = s("/dev/pts/3");
    QTest::newRow("2: map a pseudo-terminal without --force")
        << QStringList{s("map"), s("2"), pty} << QStringList() << 2 << QString()
        << s("morvane-ctl: Com2 non associata: /dev/pts/3 è un terminale virtuale, che alla chiusura del programma "
             "che lo tiene passa al prossimo che apre un terminale, e Com2 gli manderebbe i comandi per la scheda; "
             "per associarlo comunque, morvane-ctl --force map 2 /dev/pts/3\n")
        << QStringList() << s("/dev/ttyOLD");
    // The path is cleaned before it is judged: "/dev//pts/./3" names the same terminal as
    // "/dev/pts/3" and gets the same refusal, with the clean form in the message.
    QTest::newRow("2: map a pseudo-terminal by an unclean path")
        << QStringList{s("map"), s("2"), s("/dev//pts/./3")} << QStringList() << 2 << QString()
        << s("morvane-ctl: Com2 non associata: /dev/pts/3 è un terminale virtuale, che alla chiusura del programma "
             "che lo tiene passa al prossimo che apre un terminale, e Com2 gli manderebbe i comandi per la scheda; "
             "per associarlo comunque, morvane-ctl --force map 2 /dev/pts/3\n")
        << QStringList() << s("/dev/ttyOLD");
    QTest::newRow("map a pseudo-terminal with --force")
        << QStringList{s("--force"), s("map"), s("2"), pty} << QStringList() << 0 << s("Com2: /dev/pts/3 (presente)\n")
        << QString() << QStringList{s("COM2=/dev/pts/3")} << pty;
    QTest::newRow("map a pseudo-terminal with -f after it")
        << QStringList{s("map"), s("2"), pty, s("-f")} << QStringList() << 0 << s("Com2: /dev/pts/3 (presente)\n")
        << QString() << QStringList{s("COM2=/dev/pts/3")} << pty;
    // "/dev/ptsx" begins with the same letters as "/dev/pts" but is another folder. A comparison
    // that left out the slash after "pts" would refuse this device too.
    QTest::newRow("map a folder's terminal name that is no pseudo-terminal")
        << QStringList{s("map"), s("2"), s("/dev/ptsx/3")} << QStringList() << 0 << s("Com2: /dev/ptsx/3 (presente)\n")
        << QString() << QStringList{s("COM2=/dev/ptsx/3")} << s("/dev/ptsx/3");
#endif
    QTest::newRow("unmap") << QStringList{s("unmap"), s("7")} << QStringList() << 0
                           << s("Com7: %1 (predefinito)\n").arg(defaultOfCom7) << QString()
                           << QStringList{s("COM7 removed")} << s("/dev/ttyOLD");
    QTest::newRow("6: unmap, the save fails")
        << QStringList{s("unmap"), s("2")} << QStringList{s("COM2")} << 6 << QString()
        << s("morvane-ctl: store refused COM2\n") << QStringList{s("COM2 removed")} << s("/dev/ttyOLD");

    // A change to the limits is answered with all the settings, not just the one changed, and
    // unset ones are shown with their default.
    const QString limits = s("MaxOn1: nessun limite\nMaxOn2: 1.5 s\nMaxOn3: nessun limite\nMaxOn4: nessun limite\n"
                             "Interlock: nessuno\nInterlockWaitMs: 200 (predefinito)\n");
    QTest::newRow("safety prints nothing set") << QStringList{s("safety")} << QStringList() << 0
                                               << s("MaxOn1: nessun limite\nMaxOn2: nessun limite\nMaxOn3: nessun "
                                                    "limite\nMaxOn4: nessun limite\nInterlock: nessuno\n"
                                                    "InterlockWaitMs: 200 (predefinito)\n")
                                               << QString() << QStringList() << s("/dev/ttyOLD");
    QTest::newRow("safety max-on") << QStringList{s("safety"), s("max-on"), s("2"), s("1.5")} << QStringList() << 0
                                   << limits << QString() << QStringList{s("MaxOn2=1.5")} << s("/dev/ttyOLD");
    QTest::newRow("6: safety max-on, the save fails")
        << QStringList{s("safety"), s("max-on"), s("2"), s("1.5")} << QStringList{s("MaxOn2")} << 6 << QString()
        << s("morvane-ctl: store refused MaxOn2\n") << QStringList{s("MaxOn2=1.5")} << s("/dev/ttyOLD");
    // 1e3 would be 1000 seconds, well inside the range from 0.001 to 86400. It is refused for its
    // notation, not for its size.
    QTest::newRow("2: safety max-on refused")
        << QStringList{s("safety"), s("max-on"), s("2"), s("1e3")} << QStringList() << 2 << QString()
        << s("morvane-ctl: durata massima non valida: \"1e3\" (secondi, da 0.001 a 86400, con il punto per i "
             "decimali, oppure off)\n\"morvane-ctl --help\" spiega l'uso.\n")
        << QStringList() << s("/dev/ttyOLD");
    // No limit was saved for output 3, yet the removal is still carried out and succeeds, so "off"
    // can be given without knowing whether a limit exists.
    QTest::newRow("safety max-on off") << QStringList{s("safety"), s("max-on"), s("3"), s("off")} << QStringList()
                                       << 0 << s("MaxOn1: nessun limite\nMaxOn2: nessun limite\nMaxOn3: nessun "
                                                 "limite\nMaxOn4: nessun limite\nInterlock: nessuno\n"
                                                 "InterlockWaitMs: 200 (predefinito)\n")
                                       << QString() << QStringList{s("MaxOn3 removed")} << s("/dev/ttyOLD");
    QTest::newRow("safety interlock")
        << QStringList{s("safety"), s("interlock"), s("1+2,3+4")} << QStringList() << 0
        << s("MaxOn1: nessun limite\nMaxOn2: nessun limite\nMaxOn3: nessun limite\nMaxOn4: nessun limite\n"
             "Interlock: 1+2,3+4\nInterlockWaitMs: 200 (predefinito)\n")
        << QString() << QStringList{s("Interlock=1+2,3+4")} << s("/dev/ttyOLD");
    QTest::newRow("6: safety interlock off, the save fails")
        << QStringList{s("safety"), s("interlock"), s("off")} << QStringList{s("Interlock")} << 6 << QString()
        << s("morvane-ctl: store refused Interlock\n") << QStringList{s("Interlock removed")} << s("/dev/ttyOLD");
}

void TestProgram::storeCommands()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, failingKeys);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QStringList, saves);
    QFETCH(QString, com2);

    Rig rig;
#ifdef Q_OS_WIN
    rig.lister->put(s("COM9"));
#else
    // These are the devices that exist for the program. /dev/ttyUSB1 is left out on purpose, and
    // the row that maps it is refused for that reason. The two terminal-like paths are present, so
    // their rows depend on the path alone.
    rig.lister->put(s("/dev/ttyUSB0"));
    rig.lister->put(s("/dev/pts/3"));
    rig.lister->put(s("/dev/ptsx/3"));
#endif
    // Both ports start with an old mapping, so that a map that fails visibly leaves the old device
    // and unmap 7 has something to remove before it shows the default.
    rig.store->put(s("Ports"), s("COM2"), s("/dev/ttyOLD"));
    rig.store->put(s("Ports"), s("COM7"), s("/dev/ttyOLD"));
    rig.store->failingKeys = failingKeys;

    QCOMPARE(rig.run(args), status);
    QCOMPARE(rig.out->text, out);
    QCOMPARE(rig.err->text, err);
    QCOMPARE(rig.store->saves, saves);
    // Reads the store itself besides the list of saves, since the list also holds attempts that
    // failed.
    QCOMPARE(rig.store->value(s("Ports"), s("COM2")), com2);
    QVERIFY(!rig.events.contains(s("port made")));
}

void TestProgram::ports_data()
{
    QTest::addColumn<QString>("stdoutFault");  // "", "loses"
    // The expectation:
    QTest::addColumn<int>("status");
    // The rows name lines that must appear, not the whole listing, so ports left at their defaults
    // do not have to be spelled out. Column spacing is still checked, because each line is matched
    // in full.
    QTest::addColumn<QStringList>("lines");  // among the lines printed
    QTest::addColumn<QString>("err");

    QTest::newRow("listed") << QString() << 0
                            << QStringList{s("* Com2   /dev/serial/by-id/usb-board  presente"),
                                           s("  Com3   /dev/ttyGONE                 non trovato"),
                                           s("* la porta scelta nel pannello"), s("Dispositivi seriali trovati:"),
                                           s("  /dev/serial/by-id/usb-board"),
                                           s("      Scheda, produttore Acme, numero di serie 42")}
                            << QString();
    // The empty list stands for a stdout that must hold nothing at all, which ports() checks
    // separately.
    QTest::newRow("7: stdout lost") << s("loses") << 7 << QStringList() << lostOutput;
}

void TestProgram::ports()
{
    QFETCH(QString, stdoutFault);
    QFETCH(int, status);
    QFETCH(QStringList, lines);
    QFETCH(QString, err);

    Rig rig;
    rig.store->put(s("Properties"), s("CommPort"), s("2"));
    rig.store->put(s("Ports"), s("COM2"), s("/dev/serial/by-id/usb-board"));
    rig.store->put(s("Ports"), s("COM3"), s("/dev/ttyGONE"));
    rig.lister->add(s("/dev/serial/by-id/usb-board"), s("Scheda"), s("Acme"), s("42"));
    rig.out->losing = stdoutFault == s("loses");
    // A copy taken before the run. QMap shares its data until one side changes, so a save by the
    // program would alter the store and leave this copy as it was.
    const QMap<QString, QString> before = rig.store->values;

    QCOMPARE(rig.run({s("ports")}), status);
    const QStringList printed = rig.out->text.split(u'\n');
    // Looks for a whole element of the list, not a part of the text, so the leading "* " or spaces
    // and the column widths have to match exactly.
    for (const QString &line : lines)
        QVERIFY2(printed.contains(line), qPrintable(line + s("\nnot in:\n") + rig.out->text));
    // With no lines to look for, the loop above would pass on any output. This makes the
    // lost-output row prove that nothing was printed.
    if (lines.isEmpty())
        QCOMPARE(rig.out->text, QString());
    QCOMPARE(rig.err->text, err);
    QCOMPARE(rig.store->values, before);  // looking saves nothing
}

// The same listing for a script: one JSON object on one line, every port in order, the
// devices found, and the panel's port.
void TestProgram::portsAsJson()
{
    Rig rig;
    rig.store->put(s("Properties"), s("CommPort"), s("2"));
    rig.store->put(s("Ports"), s("COM2"), s("/dev/serial/by-id/usb-board"));
    rig.store->put(s("Ports"), s("COM3"), s("/dev/ttyGONE"));
    rig.store->put(s("Ports"), s("COM4"), s("/dev/rfcomm0"));
    // Port 4 gets a device held by another process. Its name and number must come out in the text
    // field, while the state field keeps the plain word "busy".
    rig.lister->put(s("/dev/rfcomm0"), PortSurvey::State::Busy, QString(), 4242, s("minicom"));
    // The quotation marks in the description check that it is escaped: printed as it is, the
    // object would no longer parse.
    rig.lister->add(s("/dev/serial/by-id/usb-board"), s("Scheda \"A\""), s("Acme"), s("42"));
    const QMap<QString, QString> before = rig.store->values;

    QCOMPARE(rig.run({s("-j"), s("ports")}), 0);
    QCOMPARE(rig.err->text, QString());
    // Exactly one newline, at the very end, so a script can read the object as a single line.
    QVERIFY2(rig.out->text.endsWith(u'\n') && rig.out->text.count(u'\n') == 1, qPrintable(rig.out->text));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(rig.out->text.toUtf8(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString() + u' ' + rig.out->text));
    const QJsonObject top = doc.object();
    QCOMPARE(top.value(s("chosen")), QJsonValue(2));
    const QJsonArray ports = top.value(s("ports")).toArray();
    // All 16 ports are listed although the store maps three. The array is in port order, so Com2
    // is at index 1.
    QCOMPARE(ports.size(), 16);
    for (int i = 0; i < ports.size(); ++i) {
        QCOMPARE(ports.at(i).toObject().value(s("port")), QJsonValue(s("Com%1").arg(i + 1)));
        QCOMPARE(ports.at(i).toObject().value(s("number")), QJsonValue(i + 1));
    }
    // Builds an expected object from pairs. Comparing whole objects catches a missing or an extra
    // field as well as a wrong value, and the order of the fields does not matter.
    const auto object = [](std::initializer_list<std::pair<const char *, QJsonValue>> fields) {
        QJsonObject o;
        for (const auto &[key, value] : fields)
            o.insert(QString::fromUtf8(key), value);
        return o;
    };
    QCOMPARE(ports.at(1).toObject(),
             object({{"port", s("Com2")}, {"number", 2}, {"device", s("/dev/serial/by-id/usb-board")},
                     {"state", s("present")}, {"text", s("presente")}, {"target", QJsonValue::Null},
                     {"reason", QJsonValue::Null}}));
    QCOMPARE(ports.at(2).toObject(),
             object({{"port", s("Com3")}, {"number", 3}, {"device", s("/dev/ttyGONE")}, {"state", s("missing")},
                     {"text", s("non trovato")}, {"target", QJsonValue::Null}, {"reason", QJsonValue::Null}}));
    QCOMPARE(ports.at(3).toObject().value(s("state")), QJsonValue(s("busy")));
    QCOMPARE(ports.at(3).toObject().value(s("text")), QJsonValue(s("occupato da minicom, processo 4242")));
    const QJsonArray devices = top.value(s("devices")).toArray();
    // One device, although two were given to the fake lister: the entry made with put() sets what
    // is known of a path, while the one made with add() is the one that appears among the devices
    // found.
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.at(0).toObject(),
             object({{"path", s("/dev/serial/by-id/usb-board")}, {"target", QJsonValue::Null},
                     {"stableName", QJsonValue::Null}, {"description", s("Scheda \"A\"")},
                     {"manufacturer", s("Acme")}, {"serialNumber", s("42")}}));
    QCOMPARE(rig.store->values, before);
}

// Several outputs in one run: one open of the line, the exchanges in the order given, one
// close; the first that fails ends the run. Every answer goes into the shared record, and
// the outputs' names follow the states.
void TestProgram::severalOutputs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("saved");    // "Section/Key=value"
    QTest::addColumn<QStringList>("replies");
    // The expectation:
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<QStringList>("records");

    const QStringList none;
    QTest::newRow("two outputs") << QStringList{s("1"), s("on"), s("3"), s("off")} << none
                                 << QStringList{s("1\r"), s("1\r")} << 0 << s("LED1=1 LED2=0 LED3=0 LED4=0\n")
                                 << QString() << QStringList{s("sent L11"), s("sent L30")}
                                 << QStringList{s("COM1=1"), s("COM1=1")};
    // The outputs are switched in the order given, 4 to 1, and not sorted. The answers build up as
    // 8, then 8 + 4 = 12, then 12 + 2 = 14. The last off leaves 14, so the state printed has LED1
    // off and the other three on.
    QTest::newRow("four outputs") << QStringList{s("4"), s("on"), s("3"), s("on"), s("2"), s("on"), s("1"), s("off")}
                                  << none << QStringList{s("8\r"), s("12\r"), s("14\r"), s("14\r")} << 0
                                  << s("LED1=0 LED2=1 LED3=1 LED4=1\n") << QString()
                                  << QStringList{s("sent L41"), s("sent L31"), s("sent L21"), s("sent L10")}
                                  << QStringList{s("COM1=8"), s("COM1=12"), s("COM1=14"), s("COM1=14")};
    // The third reply stays unused, because the run ends at the first failure. Output 1 was
    // switched and its answer recorded, but no state is printed.
    QTest::newRow("the second gets no answer: the third is not sent")
        << QStringList{s("1"), s("on"), s("2"), s("on"), s("3"), s("on")} << none
        << QStringList{s("1\r"), QString(), s("7\r")} << 1 << QString() << noAnswer
        << QStringList{s("sent L11"), s("sent L21")} << QStringList{s("COM1=1")};
    // An answer of 0 cannot belong to "1 on", since the bit of output 1 is not set. It is
    // therefore taken as a late one: it is noted, it is not recorded as the board's state, and the
    // command still counts as unanswered.
    QTest::newRow("the first is a late answer only")
        << QStringList{s("1"), s("on"), s("2"), s("on")} << none << QStringList{s("0\r")} << 1 << QString()
        << noAnswer + s("morvane-ctl: Com1 (/dev/ttyFAKE): scartata la risposta \"0\", arrivata in ritardo da un "
                        "comando precedente\n")
        << QStringList{s("sent L11")} << none;
    // The key joins port and output, so COM1_2 names LED2 of port 1. Both names of port 1 are
    // shown, including that of an output not switched in this run, while the name kept for port 2
    // is left out.
    QTest::newRow("names as comments after the states")
        << QStringList{s("2"), s("on")} << QStringList{s("Names/COM1_2=Pompa"), s("Names/COM1_4=Luce cortile"),
                                                       s("Names/COM2_1=Altra porta")}
        << QStringList{s("2\r")} << 0 << s("LED1=0 LED2=1 LED3=0 LED4=0\n# LED2 = Pompa\n# LED4 = Luce cortile\n")
        << QString() << QStringList{s("sent L21")} << QStringList{s("COM1=2")};
    QTest::newRow("names in the JSON object")
        << QStringList{s("--json"), s("2"), s("on")} << QStringList{s("Names/COM1_2=Pompa \"grande\"")}
        << QStringList{s("2\r")} << 0
        << s("{\"status\":2,\"LED1\":0,\"LED2\":1,\"LED3\":0,\"LED4\":0,\"names\":{\"LED2\":\"Pompa \\\"grande\\\"\"}}\n")
        << QString() << QStringList{s("sent L21")} << QStringList{s("COM1=2")};
    // The stored name holds an escape character, which could drive the terminal it is printed on.
    // Such a name is dropped on reading, without a message and without affecting the status.
    QTest::newRow("a name no save would keep is left out")
        << QStringList{s("2"), s("on")} << QStringList{s("Names/COM1_2=Pom\x1b[2Jpa")} << QStringList{s("2\r")} << 0
        << s("LED1=0 LED2=1 LED3=0 LED4=0\n") << QString() << QStringList{s("sent L21")} << QStringList{s("COM1=2")};
    QTest::newRow("--quiet prints nothing") << QStringList{s("--quiet"), s("1"), s("on"), s("2"), s("on")} << none
                                            << QStringList{s("1\r"), s("3\r")} << 0 << QString() << QString()
                                            << QStringList{s("sent L11"), s("sent L21")}
                                            << QStringList{s("COM1=1"), s("COM1=3")};
    QTest::newRow("--quiet keeps the messages") << QStringList{s("-q"), s("1"), s("on")} << none << QStringList{QString()}
                                                << 1 << QString() << noAnswer << QStringList{s("sent L11")} << none;
    // One "on" in the arguments becomes two commands: output 1 shares a group with output 2, so
    // L10 goes first and has to be answered before L21. Both answers are recorded, and the state
    // printed is the last one.
    QTest::newRow("interlock: the partner goes off first")
        << QStringList{s("2"), s("on")} << QStringList{s("Safety/Interlock=1+2"), s("Safety/InterlockWaitMs=0")}
        << QStringList{s("0\r"), s("2\r")} << 0 << s("LED1=0 LED2=1 LED3=0 LED4=0\n") << QString()
        << QStringList{s("sent L10"), s("sent L21")} << QStringList{s("COM1=0"), s("COM1=2")};
    // Without confirmation that output 1 is off, output 2 must not go on, or both could be on
    // together. The run ends with status 1 and a message naming the two outputs.
    QTest::newRow("interlock: the off unanswered, the on not sent")
        << QStringList{s("2"), s("on")} << QStringList{s("Safety/Interlock=1+2")} << QStringList{QString()} << 1
        << QString()
        << noAnswer + s("morvane-ctl: uscita 2 non accesa: l'uscita 1 dello stesso gruppo non ha confermato lo "
                        "spegnimento\n")
        << QStringList{s("sent L10")} << none;
    // Switching off cannot put two outputs of a group on together, so no extra command is sent,
    // and LED1 may stay on.
    QTest::newRow("interlock: an off touches nothing else")
        << QStringList{s("2"), s("off")} << QStringList{s("Safety/Interlock=1+2")} << QStringList{s("1\r")} << 0
        << s("LED1=1 LED2=0 LED3=0 LED4=0\n") << QString() << QStringList{s("sent L20")} << QStringList{s("COM1=1")};
    QTest::newRow("--quiet --json prints nothing either")
        << QStringList{s("-q"), s("--json"), s("1"), s("on")} << none << QStringList{QString()} << 1 << QString()
        << noAnswer << QStringList{s("sent L11")} << none;
}

void TestProgram::severalOutputs()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, saved);
    QFETCH(QStringList, replies);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, records);

    Rig rig;
    rig.store->put(s("Ports"), s("COM1"), s("/dev/ttyFAKE"));
    rig.save(saved);
    rig.replies = replies;
    QCOMPARE(rig.run(args), status);
    QCOMPARE(rig.out->text, out);
    QCOMPARE(rig.err->text, err);
    // The list is compared in full, so a command too many, a second port or an unexpected pause
    // would fail here as well as a missing command.
    QCOMPARE(rig.events, QStringList{s("port made")} + sent);
    QCOMPARE(rig.states->records, records);
    // The line was opened once and closed once, at the end.
    QCOMPARE(rig.port->writes.count(s("PortOpen=1")), 1);
    QCOMPARE(rig.port->writes.count(s("PortOpen=0")), 1);
    // The close must also be the last write, which rules out a command sent after it.
    QCOMPARE(rig.port->writes.last(), s("PortOpen=0"));
    QVERIFY(!rig.port->open);
}

// --timeout stretches the wait for the answer, and nothing else.
void TestProgram::timeoutWaitsLonger_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<double>("ends");  // the clock when the wait ended, from 100.0
    QTest::newRow("the panel's second") << QStringList{s("1"), s("on")} << 101.0;
    QTest::newRow("--timeout 3") << QStringList{s("--timeout"), s("3"), s("1"), s("on")} << 103.0;
    QTest::newRow("--timeout 0.1") << QStringList{s("--timeout=0.1"), s("1"), s("on")} << 100.1;
    QTest::newRow("--timeout 42.5") << QStringList{s("--timeout"), s("42.5"), s("1"), s("on")} << 142.5;
}

void TestProgram::timeoutWaitsLonger()
{
    QFETCH(QStringList, args);
    QFETCH(double, ends);
    Rig rig;
    rig.store->put(s("Ports"), s("COM1"), s("/dev/ttyFAKE"));
    // A single empty reply: the command is seen but never answered, so the run lasts exactly as
    // long as the program is willing to wait.
    rig.replies = QStringList{QString()};
    // The clock moves in steps of a hundredth of a second, fine enough for the narrow window
    // checked below. For a wait of 1 s the clock must end above 101.0 and below 101.02.
    rig.pump->step = 0.01;
    QCOMPARE(rig.run(args), 1);
    QCOMPARE(rig.err->text, noAnswer);
    // Past the limit, by less than a pass and its margin.
    QVERIFY2(rig.clock->now > ends && rig.clock->now < ends + 0.02, qPrintable(QString::number(rig.clock->now)));
}

// state prints the shared record with its age, who read it and the names; name keeps a
// name in the section Names, refused and failed as map is.
void TestProgram::stateAndNames_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QStringList>("saved");  // "Section/Key=value"
    QTest::addColumn<int>("recordedCom");    // 0: no record
    QTest::addColumn<QStringList>("failingKeys");
    // The expectation:
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("saves");

    const QStringList none;
    const QStringList pompa{s("Names/COM1_2=Pompa")};
    const QString noRecord = s("morvane-ctl: Com1: nessuno stato registrato (nessun programma ha letto una risposta "
                               "della scheda da quando la sessione è iniziata)\n");
    // The recorded status is 5, so LED1 and LED3 are on. The fake's present is noon and the record
    // is 12 s older, hence 11:59:48.
    QTest::newRow("state recorded") << QStringList{s("state")} << pompa << 1 << none << 0
                                    << s("LED1=1 LED2=0 LED3=1 LED4=0\n# Com1: letto da morvane-ctl 12 s fa "
                                         "(2026-01-01 11:59:48 UTC)\n# LED2 = Pompa\n")
                                    << QString() << none;
    QTest::newRow("state of another port") << QStringList{s("--port"), s("3"), s("state")} << pompa << 1 << none << 1
                                           << QString() << noRecord.arg(1).replace(s("Com1"), s("Com3")) << none;
    QTest::newRow("state of the saved port") << QStringList{s("state")} << QStringList{s("Properties/CommPort=3")} << 3
                                             << none << 0
                                             << s("LED1=1 LED2=0 LED3=1 LED4=0\n# Com3: letto da morvane-ctl 12 s fa "
                                                  "(2026-01-01 11:59:48 UTC)\n")
                                             << QString() << none;
    // The names are kept in the store and not in the record, so they are still printed when there
    // is no state. The status is 1 all the same.
    QTest::newRow("state not recorded") << QStringList{s("state")} << pompa << 0 << none << 1 << s("# LED2 = Pompa\n")
                                        << noRecord << none;
    QTest::newRow("state --json") << QStringList{s("state"), s("--json")} << pompa << 1 << none << 0
                                  << s("{\"port\":\"Com1\",\"status\":5,\"LED1\":1,\"LED2\":0,\"LED3\":1,\"LED4\":0,"
                                       "\"updated\":\"2026-01-01T11:59:48.000Z\",\"age\":12.000,\"program\":\"morvane-ctl\","
                                       "\"names\":{\"LED2\":\"Pompa\"}}\n")
                                  << QString() << none;
    QTest::newRow("state --json not recorded")
        << QStringList{s("state"), s("--json")} << none << 0 << none << 1
        << s("{\"port\":\"Com1\",\"status\":null,\"updated\":null,\"age\":null,\"program\":null}\n") << noRecord
        << none;
    // LED3 has been on for 12 s of its 30, which leaves 18 s. LED2 is off, so just its limit is
    // shown, with no time to go. The lines follow the outputs' numbers and not the order in which
    // the limits were saved.
    QTest::newRow("state with limits")
        << QStringList{s("state")} << QStringList{s("Safety/MaxOn3=30"), s("Safety/MaxOn2=0.5")} << 1 << none << 0
        << s("LED1=1 LED2=0 LED3=1 LED4=0\n# Com1: letto da morvane-ctl 12 s fa (2026-01-01 11:59:48 UTC)\n"
             "# LED2: MaxOn 0.5 s\n# LED3: MaxOn 30 s, spenta da morvaned tra 18 s\n")
        << QString() << none;
    QTest::newRow("state --json with limits")
        << QStringList{s("state"), s("--json")} << QStringList{s("Safety/MaxOn3=30")} << 1 << none << 0
        << s("{\"port\":\"Com1\",\"status\":5,\"LED1\":1,\"LED2\":0,\"LED3\":1,\"LED4\":0,"
             "\"updated\":\"2026-01-01T11:59:48.000Z\",\"age\":12.000,\"program\":\"morvane-ctl\","
             "\"maxOn\":{\"LED3\":30},\"offIn\":{\"LED3\":18.000}}\n")
        << QString() << none;
    QTest::newRow("state --quiet") << QStringList{s("state"), s("-q")} << pompa << 1 << none << 0 << QString()
                                   << QString() << none;
    // The same bad setting gives 2 here and 3 when switching, where it keeps the port from being
    // opened. The record for port 1 is not used as a substitute.
    QTest::newRow("state with a saved port number refused")
        << QStringList{s("state")} << QStringList{s("Properties/CommPort=tre")} << 1 << none << 2 << QString()
        << s("morvane-ctl: Numero di porta salvato non valido: \"tre\"\n") << none;
    // Spaces around the name are trimmed before it is saved, as the expected save shows.
    QTest::newRow("name") << QStringList{s("name"), s("2"), s(" Pompa ")} << none << 0 << none << 0
                          << s("Com1: LED2 = Pompa\n") << QString() << QStringList{s("COM1_2=Pompa")};
    QTest::newRow("name on the saved port") << QStringList{s("name"), s("4"), s("Luce")}
                                            << QStringList{s("Properties/CommPort=3")} << 0 << none << 0
                                            << s("Com3: LED4 = Luce\n") << QString() << QStringList{s("COM3_4=Luce")};
    QTest::newRow("name with --port") << QStringList{s("--port"), s("7"), s("name"), s("1"), s("Caldaia")} << none << 0
                                      << none << 0 << s("Com7: LED1 = Caldaia\n") << QString()
                                      << QStringList{s("COM7_1=Caldaia")};
    // Leaving the name out removes it. A name made of spaces, in a row below, is something else:
    // it is refused as empty and clears nothing.
    QTest::newRow("name cleared") << QStringList{s("name"), s("2")} << pompa << 0 << none << 0
                                  << s("Com1: LED2 senza nome\n") << QString() << QStringList{s("COM1_2 removed")};
    // One character past the limit of 40, the shortest name that must be refused.
    QTest::newRow("name too long") << QStringList{s("name"), s("2"), QString(41, u'x')} << none << 0 << none << 2
                                   << QString()
                                   << s("morvane-ctl: LED2 di Com1 non nominata: il nome è troppo lungo: 41 caratteri, "
                                        "al massimo 40\n")
                                   << none;
    // The tab is shown as "?" in the message, so the refused character does not reach the terminal
    // through the error text.
    QTest::newRow("name with a control character")
        << QStringList{s("name"), s("2"), s("Pom\tpa")} << none << 0 << none << 2 << QString()
        << s("morvane-ctl: LED2 di Com1 non nominata: il nome contiene caratteri di controllo: \"Pom?pa\"\n") << none;
    QTest::newRow("name blank") << QStringList{s("name"), s("2"), s("  ")} << none << 0 << none << 2 << QString()
                                << s("morvane-ctl: LED2 di Com1 non nominata: il nome è vuoto\n") << none;
    QTest::newRow("name not saved") << QStringList{s("name"), s("2"), s("Pompa")} << none << 0
                                    << QStringList{s("COM1_2")} << 6 << QString()
                                    << s("morvane-ctl: store refused COM1_2\n") << QStringList{s("COM1_2=Pompa")};
    QTest::newRow("name not cleared") << QStringList{s("name"), s("2")} << pompa << 0 << QStringList{s("COM1_2")} << 6
                                      << QString() << s("morvane-ctl: store refused COM1_2\n")
                                      << QStringList{s("COM1_2 removed")};
}

void TestProgram::stateAndNames()
{
    QFETCH(QStringList, args);
    QFETCH(QStringList, saved);
    QFETCH(int, recordedCom);
    QFETCH(QStringList, failingKeys);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QStringList, saves);

    Rig rig;
    rig.save(saved);
    rig.store->failingKeys = failingKeys;
    if (recordedCom) {
        // Status 5 has outputs 1 and 3 on, and the age of 12 s is set against the fake's own time,
        // so the expected texts do not depend on when the test runs.
        rig.states->states.insert(qint16(recordedCom), BoardState{qint16(recordedCom), qint16(5),
                                                                   rig.states->time.addSecs(-12), s("morvane-ctl")});
        // Output 3 switched on with that answer.
        rig.states->sent.insert(FakeBoardStates::commandKey(qint16(recordedCom), 3), rig.states->time.addSecs(-12));
    }
    QCOMPARE(rig.run(args), status);
    QCOMPARE(rig.out->text, out);
    QCOMPARE(rig.err->text, err);
    QCOMPARE(rig.store->saves, saves);
    // Neither opens the line.
    QVERIFY(rig.port->writes.filter(s("PortOpen")).isEmpty());
}

// The offs morvaned keeps pending are what state tells: a pulse's end with no limit, and a
// limit's off as morvaned set it rather than as counted from the last command.
void TestProgram::stateTellsPendingOffs_data()
{
    QTest::addColumn<QStringList>("saved");  // "Section/Key=value"
    QTest::addColumn<QByteArray>("offs");    // the file of Com1's pending offs
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("json");       // the limits' fields of state --json

    // The off is due at 12:00:07.5 and the fake's present is 12:00:00, which gives 7.5 s. With no
    // limit saved, maxOn is still printed, as an empty object beside offIn.
    QTest::newRow("a pulse with no limit")
        << QStringList() << QByteArray("1 2026-01-01T12:00:07.500Z pulse\n")
        << s("# LED1: spenta da morvaned tra 7.5 s (fine dell'impulso)\n") << s(",\"maxOn\":{},\"offIn\":{\"LED1\":7.500}");
    // Counting from the last command would give 30 - 12 = 18 s. The kept time says 25 s, and the
    // kept time must win.
    QTest::newRow("the limit's off as kept")
        << QStringList{s("Safety/MaxOn3=30")} << QByteArray("3 2026-01-01T12:00:25Z limit\n")
        << s("# LED3: MaxOn 30 s, spenta da morvaned tra 25 s\n") << s(",\"maxOn\":{\"LED3\":30},\"offIn\":{\"LED3\":25.000}");
    // The off was due an hour ago. The time left stops at 0 and does not go negative.
    QTest::newRow("past due") << QStringList() << QByteArray("1 2026-01-01T11:00:00Z pulse\n")
                              << s("# LED1: spenta da morvaned tra 0 s (fine dell'impulso)\n")
                              << s(",\"maxOn\":{},\"offIn\":{\"LED1\":0.000}");
    // One line has no valid time and the other an output outside 1 to 4. Both are passed over, and
    // the count from the last command is used again: 30 - 12 = 18 s.
    QTest::newRow("a line that does not read")
        << QStringList{s("Safety/MaxOn3=30")} << QByteArray("3 soon limit\n9 2026-01-01T12:00:25Z limit\n")
        << s("# LED3: MaxOn 30 s, spenta da morvaned tra 18 s\n") << s(",\"maxOn\":{\"LED3\":30},\"offIn\":{\"LED3\":18.000}");
    QTest::newRow("no file") << QStringList() << QByteArray() << QString() << QString();
}

void TestProgram::stateTellsPendingOffs()
{
    QFETCH(QStringList, saved);
    QFETCH(QByteArray, offs);
    QFETCH(QString, out);
    QFETCH(QString, json);

    const QString head = s("LED1=1 LED2=0 LED3=1 LED4=0\n# Com1: letto da morvane-ctl 12 s fa (2026-01-01 11:59:48 UTC)\n");
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // For the row without offs no file is created at all, so it checks a missing file and not an
    // empty one.
    if (!offs.isEmpty()) {
        // Local to this block so that the file is closed, and its contents flushed to disk, before
        // the program reads it.
        QFile file(PendingOffs::file(folder.path(), 1));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(offs);
    }
    // Both forms read the same folder, but each gets a new Rig, because sinks, events and the
    // count of answered commands carry over from run to run.
    for (const bool asJson : {false, true}) {
        Rig rig;
        rig.offsFolder = folder.path();
        rig.save(saved);
        rig.states->states.insert(1, BoardState{1, qint16(5), rig.states->time.addSecs(-12), s("morvane-ctl")});
        rig.states->sent.insert(FakeBoardStates::commandKey(1, 3), rig.states->time.addSecs(-12));
        QCOMPARE(rig.run(asJson ? QStringList{s("state"), s("--json")} : QStringList{s("state")}), 0);
        // The JSON is checked from the program field to its end, which covers the limits' fields
        // and proves that nothing follows them. In the row without a file the expected part is
        // empty, so the object must close right after the program's name.
        if (asJson)
            QVERIFY2(rig.out->text.endsWith(s("\"program\":\"morvane-ctl\"") + json + s("}\n")), qPrintable(rig.out->text));
        else
            QCOMPARE(rig.out->text, head + out);
    }
}

// Provides a main() with a core application and no GUI, so the tests run without a display. The
// class is declared in a source file, so the generated .moc has to be included after it.
QTEST_GUILESS_MAIN(TestProgram)
#include "test_program.moc"
