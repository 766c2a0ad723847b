// morvane-ctl's arguments: what each command line is taken as, or the words it is refused
// with.

#include "ctl/ctlargs.h"

#include <QTest>

namespace {

// The parse in a few words, so that one table column holds the whole expectation:
// "switch 2 on port=3 json", "pulse 1 1500ms", "map 3 /dev/rfcomm0", "error: ...".
QString described(const Ctl::Args &a)
{
    // A refused line is described by its error alone, so a row for a refusal says nothing about
    // the other fields. Whether json survives a refusal is checked apart, in refusalKeepsJson().
    if (!a.ok())
        return QStringLiteral("error: ") + a.error;
    // The words come out in a fixed order whatever the order on the command line: the command with
    // its operands, then port, device, settings, json, quiet and timeout. So {"--port", "3", "2",
    // "on"} is described as "switch 2 on port=3". A new option needs its place here and in the
    // expected texts.
    QStringList words;
    // There is no default case: a command that is not listed adds no word, and its row fails
    // because the command is missing from the description.
    switch (a.command) {
    case Ctl::Args::Help: words << QStringLiteral("help"); break;
    case Ctl::Args::Version: words << QStringLiteral("version"); break;
    case Ctl::Args::Ports: words << QStringLiteral("ports"); break;
    case Ctl::Args::Switch:
        words << QStringLiteral("switch");
        // Steps are printed in the order they are held, without merging, so that a repeated output
        // stays visible: "2 on 2 OFF" must give "switch 2 on 2 off".
        for (const Ctl::Args::Step &step : a.steps)
            words << QString::number(step.channel) << (step.on ? QStringLiteral("on") : QStringLiteral("off"));
        // The first step is also where a single switching has always been.
        if (a.steps.isEmpty() || a.steps.first().channel != a.channel || a.steps.first().on != a.on)
            words << QStringLiteral("(first step apart)");
        break;
    case Ctl::Args::State: words << QStringLiteral("state"); break;
    case Ctl::Args::Name:
        // The name is optional, and its absence means that the name is to be cleared. The
        // quotation marks keep a given name apart from the bare word "cleared" and show where a
        // name of several words begins and ends.
        words << QStringLiteral("name") << QString::number(a.channel)
              << (a.name ? QLatin1Char('"') + *a.name + QLatin1Char('"') : QStringLiteral("cleared"));
        break;
    case Ctl::Args::Pulse:
        // The length is held in whole milliseconds, whatever fraction of a second was typed: "1.5"
        // is described as 1500ms.
        words << QStringLiteral("pulse") << QString::number(a.channel)
              << QString::number(a.pulseMs) + QStringLiteral("ms");
        break;
    case Ctl::Args::Map:
        // The operand of map and unmap is a.number, which is separate from a.port, the value of
        // --port. The device is an operand here as well, so it is printed bare and left out of the
        // "device=" word further down.
        words << QStringLiteral("map") << QString::number(a.number) << a.device;
        break;
    case Ctl::Args::Unmap:
        words << QStringLiteral("unmap") << QString::number(a.number);
        break;
    case Ctl::Args::Safety:
        words << QStringLiteral("safety");
        // With neither of the two settings chosen, the description stays at the bare word
        // "safety", which is what the command without operands must give. For max-on, a missing
        // maxOnMs is the "off" case and not a length of zero.
        if (a.safety == Ctl::Args::SetMaxOn)
            words << QStringLiteral("max-on") << QString::number(a.channel)
                  << (a.maxOnMs ? QString::number(*a.maxOnMs) + QStringLiteral("ms") : QStringLiteral("off"));
        // An empty list of groups is how "off" arrives. Otherwise each group becomes one word, its
        // outputs joined by + in the order they are held: "1+2,3+4" turns into "interlock 1+2
        // 3+4", and "3+1+2" stays unsorted.
        if (a.safety == Ctl::Args::SetInterlock) {
            words << QStringLiteral("interlock");
            if (a.groups.isEmpty())
                words << QStringLiteral("off");
            for (const QList<int> &group : a.groups) {
                QStringList items;
                for (int output : group)
                    items << QString::number(output);
                words << items.join(QLatin1Char('+'));
            }
        }
        break;
    }
    // The port is optional, so that asking for port 1 can be told from not asking at all: "--port
    // 1" adds "port=1", while a line without the option adds nothing.
    if (a.port)
        words << QStringLiteral("port=%1").arg(*a.port);
    // Tests for null and not for empty, so a device that was given but is empty would still show,
    // as "device=". Map is left out because its device has already been printed as an operand.
    if (a.command != Ctl::Args::Map && !a.device.isNull())
        words << QStringLiteral("device=") + a.device;
    if (a.settings)
        words << QStringLiteral("settings=") + *a.settings;
    if (a.json)
        words << QStringLiteral("json");
    if (a.quiet)
        words << QStringLiteral("quiet");
    // Printed only when a value is held. The rows without --timeout therefore also check that the
    // parse leaves the field unset and does not fill in a default.
    if (a.timeoutMs)
        words << QStringLiteral("timeout=%1ms").arg(*a.timeoutMs);
    return words.join(u' ');
}

// Builds the argument list from plain literals, read as UTF-8. The list starts with the first real
// argument: the program's name is not part of what parseArgs() is given here.
QStringList args(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list << QString::fromUtf8(item);
    return list;
}

} // namespace

// QTest calls each private slot by itself and, where a slot of the same name ending in _data
// exists, once for each row of that table. parse() compares whole descriptions, finalStatus() the
// status a run ends with, and refusalKeepsJson() the one field that has to outlast a refusal. A
// column is fetched by its name and type, so both must agree between a table and its test.
class TestCtlArgs : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void helpListsEveryExitStatus();
    void finalStatus_data();
    void finalStatus();
    void refusalKeepsJson_data();
    void refusalKeepsJson();
};

// Each row is a command line and the text described() must give for it. Rows that are taken come
// first, then the refused ones, but later groups for the short options, for several outputs and
// for safety mix both. A refusal is compared word for word, so a change to a message in the parser
// has to be made here too.
void TestCtlArgs::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    // Taken
    QTest::newRow("on") << args({"1", "on"}) << QStringLiteral("switch 1 on");
    QTest::newRow("off in capitals") << args({"4", "OFF"}) << QStringLiteral("switch 4 off");
    QTest::newRow("--port before the command") << args({"--port", "3", "2", "on"})
                                               << QStringLiteral("switch 2 on port=3");
    QTest::newRow("--port=16") << args({"--port=16", "2", "off"}) << QStringLiteral("switch 2 off port=16");
    QTest::newRow("--port 1") << args({"--port", "1", "2", "off"}) << QStringLiteral("switch 2 off port=1");
    QTest::newRow("options after the command") << args({"2", "on", "--json"}) << QStringLiteral("switch 2 on json");
#ifdef Q_OS_WIN
    QTest::newRow("--device") << args({"--device", "COM3", "1", "on"}) << QStringLiteral("switch 1 on device=COM3");
    QTest::newRow("--device= in the device namespace, small letters")
        << args({"--device=\\\\.\\com12", "3", "off"}) << QStringLiteral("switch 3 off device=COM12");
#else
    QTest::newRow("--device") << args({"--device", "/dev/rfcomm0", "1", "on"})
                              << QStringLiteral("switch 1 on device=/dev/rfcomm0");
    QTest::newRow("--device=") << args({"--device=/dev/serial/by-id/usb-x", "3", "off"})
                               << QStringLiteral("switch 3 off device=/dev/serial/by-id/usb-x");
#endif
    QTest::newRow("--settings") << args({"--settings", "19200,E,7,2", "1", "on"})
                                << QStringLiteral("switch 1 on settings=19200,E,7,2");
    // The settings are checked but kept as typed: the small "o" and the "1.5" come back unchanged.
    QTest::newRow("--settings 1.5 stop bits") << args({"--settings=2400,o,5,1.5", "1", "on"})
                                              << QStringLiteral("switch 1 on settings=2400,o,5,1.5");
#ifdef Q_OS_WIN
    QTest::newRow("every option") << args({"--json", "--settings", "9600,n,8,1", "--device", "COM7",
                                           "--timeout", "5", "pulse", "3", "2"})
                                  << QStringLiteral("pulse 3 2000ms device=COM7 settings=9600,n,8,1 json timeout=5000ms");
#else
    QTest::newRow("every option") << args({"--json", "--settings", "9600,n,8,1", "--device", "/dev/x",
                                           "--timeout", "5", "pulse", "3", "2"})
                                  << QStringLiteral("pulse 3 2000ms device=/dev/x settings=9600,n,8,1 json timeout=5000ms");
#endif
    QTest::newRow("pulse with a fraction") << args({"pulse", "2", "1.5"}) << QStringLiteral("pulse 2 1500ms");
    // The shortest pulse that is taken, 0.001 s, is exactly 1 ms. The next row is the longest,
    // 86400 s, or 86400 x 1000 = 86400000 ms. Both limits belong to the range, and the refused
    // rows further down lie just outside it.
    QTest::newRow("pulse of one millisecond") << args({"pulse", "1", "0.001"}) << QStringLiteral("pulse 1 1ms");
    QTest::newRow("pulse of a day") << args({"pulse", "4", "86400"}) << QStringLiteral("pulse 4 86400000ms");
    QTest::newRow("ports") << args({"ports"}) << QStringLiteral("ports");
    QTest::newRow("map") << args({"map", "3", "/dev/rfcomm0"}) << QStringLiteral("map 3 /dev/rfcomm0");
    QTest::newRow("unmap") << args({"unmap", "16"}) << QStringLiteral("unmap 16");
    // After -- the words are still read as a command; what ends is the reading of options.
    // refusalKeepsJson_data() has the other side of it, a --json after -- that does not count as
    // the option.
    QTest::newRow("-- ends the options") << args({"--", "1", "on"}) << QStringLiteral("switch 1 on");
    // Output 5 would be refused by itself, yet the help is given, even though --help comes after
    // the mistake.
    QTest::newRow("--help wins over a bad command") << args({"5", "on", "--help"}) << QStringLiteral("help");
    QTest::newRow("-h") << args({"-h"}) << QStringLiteral("help");
    QTest::newRow("--version") << args({"--version"}) << QStringLiteral("version");
    QTest::newRow("-V") << args({"-V", "1", "on"}) << QStringLiteral("version");

    // Refused
    QTest::newRow("nothing") << QStringList() << QStringLiteral("error: manca il comando");
    QTest::newRow("output 0") << args({"0", "on"})
                              << QStringLiteral("error: uscita non valida: \"0\" (ammesse da 1 a 4)");
    QTest::newRow("output 5") << args({"5", "off"})
                              << QStringLiteral("error: uscita non valida: \"5\" (ammesse da 1 a 4)");
    // With a sign the word no longer counts as an output number, so it is refused as an unknown
    // command and not as an output out of range, as "0" and "5" are.
    QTest::newRow("output with a sign") << args({"+1", "on"}) << QStringLiteral("error: comando sconosciuto: \"+1\"");
    QTest::newRow("neither on nor off") << args({"1", "acceso"})
                                        << QStringLiteral("error: serve on oppure off, non \"acceso\"");
    QTest::newRow("no state") << args({"1"}) << QStringLiteral("error: argomenti mancanti: N on|off");
    QTest::newRow("one word too many") << args({"1", "on", "now"}) << QStringLiteral("error: argomento in più: \"now\"");
    // "switch" is a word of described() alone. On the command line a switching starts with the
    // output's number.
    QTest::newRow("unknown command") << args({"switch", "1"}) << QStringLiteral("error: comando sconosciuto: \"switch\"");
    QTest::newRow("unknown option") << args({"--baud", "9600", "1", "on"})
                                    << QStringLiteral("error: opzione sconosciuta: \"--baud\"");
    // A dash followed by a digit does not make an option, so the word reaches the commands and is
    // refused there. Compare "-x" below, which is refused as an unknown option.
    QTest::newRow("a negative number is no option") << args({"-1", "on"})
                                                    << QStringLiteral("error: comando sconosciuto: \"-1\"");
    // After a complete first pair, "-3" is not taken as the start of another one, so it is a word
    // too many. "7" in the same place does start a pair, and is refused for its range.
    QTest::newRow("a negative output after the first")
        << args({"1", "on", "-3", "off"}) << QStringLiteral("error: argomento in più: \"-3\"");
    QTest::newRow("pulse of a negative length")
        << args({"pulse", "1", "-1"})
        << QStringLiteral("error: durata non valida: \"-1\" (secondi, da 0.001 a 86400, con il punto per i decimali)");
    // A dash followed by a decimal point is also left to the operands. Were it taken as an option,
    // the message would speak of an unknown option instead of a wrong length.
    QTest::newRow("pulse of a negative fraction")
        << args({"pulse", "1", "-.5"})
        << QStringLiteral("error: durata non valida: \"-.5\" (secondi, da 0.001 a 86400, con il punto per i decimali)");
    // Here the place itself asks for an output, so "-2" gets the message about the range and not
    // the one about an unknown command.
    QTest::newRow("pulse of a negative output")
        << args({"pulse", "-2", "1"}) << QStringLiteral("error: uscita non valida: \"-2\" (ammesse da 1 a 4)");
    // The short options, each its long one's first letter.
    QTest::newRow("-p") << args({"-p", "3", "2", "on"}) << QStringLiteral("switch 2 on port=3");
    QTest::newRow("-p with the value joined") << args({"-p16", "2", "off"}) << QStringLiteral("switch 2 off port=16");
    QTest::newRow("-p out of range") << args({"-p", "17", "2", "off"})
                                     << QStringLiteral("error: numero di porta non valido: \"17\" (ammessi da 1 a 16)");
    // Messages name the long option even when the short one was typed, as in the next row, where
    // -p and --port count as the same option given twice.
    QTest::newRow("-p without a value") << args({"1", "on", "-p"})
                                        << QStringLiteral("error: manca il valore di --port");
    QTest::newRow("-p and --port") << args({"-p", "1", "--port", "2", "1", "on"})
                                   << QStringLiteral("error: opzione ripetuta: --port");
    QTest::newRow("-s -t -j -q") << args({"-s", "19200,E,7,2", "-t", "2.5", "-j", "-q", "1", "on"})
                                 << QStringLiteral("switch 1 on settings=19200,E,7,2 json quiet timeout=2500ms");
    // A short option that takes a value may have it joined on: "-t0.5" is a timeout of 500 ms.
    // Options without a value cannot be joined to each other, as the "-jq" row shows.
    QTest::newRow("-t joined") << args({"-t0.5", "pulse", "3", "1"}) << QStringLiteral("pulse 3 1000ms timeout=500ms");
    QTest::newRow("-j twice") << args({"-j", "1", "on", "--json"}) << QStringLiteral("error: opzione ripetuta: --json");
    QTest::newRow("short options do not combine") << args({"-jq", "1", "on"})
                                                  << QStringLiteral("error: opzione sconosciuta: \"-jq\"");
    QTest::newRow("an unknown short option") << args({"-x", "1", "on"})
                                             << QStringLiteral("error: opzione sconosciuta: \"-x\"");
    // --device names the line itself, so a port number beside it would be left unobeyed.
#ifdef Q_OS_WIN
    const QString aDevice = QStringLiteral("COM7");
#else
    const QString aDevice = QStringLiteral("/dev/x");
#endif
    // Both orders of the two options must give the same refusal. The device has to be a valid one
    // for the platform, or the line could be refused for the device instead of the pair. It is a
    // QString, which args() does not take, so these lists are written out.
    QTest::newRow("--device and --port")
        << QStringList{QStringLiteral("--device"), aDevice, QStringLiteral("--port"), QStringLiteral("3"),
                       QStringLiteral("1"), QStringLiteral("on")}
        << QStringLiteral("error: --port e --device non vanno insieme: --device apre il dispositivo dato, non quello "
                          "di una porta");
    QTest::newRow("-p and -d, the port first")
        << QStringList{QStringLiteral("-p3"), QStringLiteral("1"), QStringLiteral("on"), QStringLiteral("-d"),
                       aDevice}
        << QStringLiteral("error: --port e --device non vanno insieme: --device apre il dispositivo dato, non quello "
                          "di una porta");
    QTest::newRow("ports --json") << args({"ports", "--json"}) << QStringLiteral("ports json");
    // described() has no word for --force, so this row shows that map accepts the option, not what
    // the parse records about it. The refusals below cover the commands it does not go with.
    QTest::newRow("--force map") << args({"--force", "map", "3", "/dev/pts/4"}) << QStringLiteral("map 3 /dev/pts/4");
    QTest::newRow("--force twice") << args({"-f", "map", "3", "/dev/pts/4", "--force"})
                                   << QStringLiteral("error: opzione ripetuta: --force");
    QTest::newRow("--force with a switching") << args({"--force", "1", "on"})
                                              << QStringLiteral("error: --force vale solo per map, non per accendere "
                                                                "o spegnere un'uscita");
    QTest::newRow("--force with ports") << args({"ports", "-f"})
                                        << QStringLiteral("error: --force vale solo per map, non con ports");
    QTest::newRow("--force with unmap") << args({"unmap", "3", "--force"})
                                        << QStringLiteral("error: --force vale solo per map, non con unmap");
    // Ports run from 1 to 16 with both ends included: 0 and 17 are refused here, 1 and 16 are
    // taken further up.
    QTest::newRow("--port 0") << args({"--port", "0", "1", "on"})
                              << QStringLiteral("error: numero di porta non valido: \"0\" (ammessi da 1 a 16)");
    QTest::newRow("--port 17") << args({"--port=17", "1", "on"})
                               << QStringLiteral("error: numero di porta non valido: \"17\" (ammessi da 1 a 16)");
    QTest::newRow("--port in words") << args({"--port", "tre", "1", "on"})
                                     << QStringLiteral("error: numero di porta non valido: \"tre\" (ammessi da 1 a 16)");
    // A number with a blank before it is refused and not trimmed, and the message quotes the blank
    // too.
    QTest::newRow("--port with blanks") << args({"--port", " 3", "1", "on"})
                                        << QStringLiteral("error: numero di porta non valido: \" 3\" (ammessi da 1 a 16)");
    QTest::newRow("--port without a value") << args({"1", "on", "--port"})
                                            << QStringLiteral("error: manca il valore di --port");
    // A repeated option is refused as such: neither the first nor the last value wins. Options
    // without a value follow the same rule, as --json twice shows.
    QTest::newRow("--port twice") << args({"--port", "1", "--port", "2", "1", "on"})
                                  << QStringLiteral("error: opzione ripetuta: --port");
    QTest::newRow("--json twice") << args({"--json", "1", "on", "--json"})
                                  << QStringLiteral("error: opzione ripetuta: --json");
    // The value has 50 digits and the message quotes the first 40 followed by an ellipsis, so a
    // long argument cannot swamp the error text.
    QTest::newRow("a long value is quoted cut short")
        << args({"--port", "12345678901234567890123456789012345678901234567890", "1", "on"})
        << QStringLiteral("error: numero di porta non valido: \"1234567890123456789012345678901234567890…\" "
                          "(ammessi da 1 a 16)");
#ifdef Q_OS_WIN
    QTest::newRow("--device as a path")
        << args({"--device", "/dev/ttyS0", "1", "on"})
        << QStringLiteral("error: il dispositivo deve essere una porta COM, come COM3: \"/dev/ttyS0\"");
    QTest::newRow("--device COM0") << args({"--device", "COM0", "1", "on"})
                                   << QStringLiteral("error: il dispositivo deve essere una porta COM, come COM3: \"COM0\"");
    // "--device=" does give a value, an empty one, so it is refused as a wrong device and not as a
    // missing value.
    QTest::newRow("empty --device")
        << args({"--device=", "1", "on"})
        << QStringLiteral("error: il dispositivo deve essere una porta COM, come COM3: \"\"");
    // The line end is quoted as "?", which keeps the message on one line.
    QTest::newRow("--device with a line end")
        << args({"--device", "COM\n3", "1", "on"})
        << QStringLiteral("error: il dispositivo deve essere una porta COM, come COM3: \"COM?3\"");
#else
    QTest::newRow("relative --device")
        << args({"--device", "ttyUSB0", "1", "on"})
        << QStringLiteral("error: il dispositivo deve essere un percorso assoluto, come /dev/rfcomm0: \"ttyUSB0\"");
    QTest::newRow("empty --device")
        << args({"--device=", "1", "on"})
        << QStringLiteral("error: il dispositivo deve essere un percorso assoluto, come /dev/rfcomm0: \"\"");
    // The path is absolute, so it passes the rule of the rows above and is refused for the line
    // end alone, with a message of its own. The quoted path shows "?" in its place.
    QTest::newRow("--device with a line end")
        << args({"--device", "/dev/tty\nS0", "1", "on"})
        << QStringLiteral("error: il percorso del dispositivo contiene caratteri di controllo: \"/dev/tty?S0\"");
#endif
    QTest::newRow("--settings with a bad parity")
        << args({"--settings", "9600,x,8,1", "1", "on"})
        << QStringLiteral("error: Impostazioni della porta non valide \"9600,x,8,1\": la parità deve essere n, e, o, m "
                          "oppure s");
    QTest::newRow("--settings with three fields")
        << args({"--settings", "9600,n,8", "1", "on"})
        << QStringLiteral("error: Impostazioni della porta non valide \"9600,n,8\": servono quattro campi separati da "
                          "virgole");
    QTest::newRow("pulse of 0 s") << args({"pulse", "1", "0"})
                                  << QStringLiteral("error: durata non valida: \"0\" (secondi, da 0.001 a 86400, con il "
                                                    "punto per i decimali)");
    // The decimal separator is the point whatever the user's locale, and the message says so.
    QTest::newRow("pulse with a decimal comma")
        << args({"pulse", "1", "0,5"})
        << QStringLiteral("error: durata non valida: \"0,5\" (secondi, da 0.001 a 86400, con il punto per i decimali)");
    // One millisecond over the limit: 86400.001 s would be 86400001 ms.
    QTest::newRow("pulse over a day")
        << args({"pulse", "1", "86400.001"})
        << QStringLiteral("error: durata non valida: \"86400.001\" (secondi, da 0.001 a 86400, con il punto per i "
                          "decimali)");
    // A tenth of a millisecond is below the shortest pulse. It must be refused, not rounded to 0
    // ms or up to 1 ms.
    QTest::newRow("pulse in tenths of a millisecond")
        << args({"pulse", "1", "0.0001"})
        << QStringLiteral("error: durata non valida: \"0.0001\" (secondi, da 0.001 a 86400, con il punto per i "
                          "decimali)");
    QTest::newRow("pulse without seconds") << args({"pulse", "1"})
                                           << QStringLiteral("error: argomenti mancanti: pulse N SECONDI");
    QTest::newRow("pulse of output 9") << args({"pulse", "9", "1"})
                                       << QStringLiteral("error: uscita non valida: \"9\" (ammesse da 1 a 4)");
    QTest::newRow("map Com17") << args({"map", "17", "/dev/rfcomm0"})
                               << QStringLiteral("error: numero di porta non valido: \"17\" (ammessi da 1 a 16)");
    QTest::newRow("map Com0") << args({"map", "0", "/dev/rfcomm0"})
                              << QStringLiteral("error: numero di porta non valido: \"0\" (ammessi da 1 a 16)");
    // Whether the device can be bound is for the port survey to judge when the command runs.
    QTest::newRow("map a relative path") << args({"map", "3", "rfcomm0"}) << QStringLiteral("map 3 rfcomm0");
    QTest::newRow("map without a device") << args({"map", "3"})
                                          << QStringLiteral("error: argomenti mancanti: map N DISPOSITIVO");
    QTest::newRow("unmap with a device") << args({"unmap", "3", "/dev/x"})
                                         << QStringLiteral("error: argomento in più: \"/dev/x\"");
    QTest::newRow("ports with a word more") << args({"ports", "all"})
                                            << QStringLiteral("error: argomento in più: \"all\"");
    QTest::newRow("ports with --port")
        << args({"--port", "3", "ports"})
        << QStringLiteral("error: --port vale solo per accendere o spegnere un'uscita, non con ports");
    // --json is taken with a switching, pulse, state and ports, and refused with map and, further
    // down, with name.
    QTest::newRow("map with --json")
        << args({"map", "3", "/dev/x", "--json"})
        << QStringLiteral("error: --json vale solo per accendere o spegnere un'uscita, non con map");
    // Several outputs in one run, state, name, --quiet and --timeout.
    QTest::newRow("two outputs") << args({"1", "on", "3", "off"}) << QStringLiteral("switch 1 on 3 off");
    // Switching one output twice in a run is allowed. Both steps are kept in the order given, the
    // capitals of "OFF" making no difference.
    QTest::newRow("one output twice") << args({"2", "on", "2", "OFF"}) << QStringLiteral("switch 2 on 2 off");
    QTest::newRow("four outputs with options between")
        << args({"1", "on", "--port", "3", "2", "on", "3", "off", "4", "on"})
        << QStringLiteral("switch 1 on 2 on 3 off 4 on port=3");
    // The message names the output that was left without a state, since with several pairs it
    // would not be clear which one is meant.
    QTest::newRow("second output without a state") << args({"1", "on", "3"})
                                                   << QStringLiteral("error: argomenti mancanti: on oppure off dopo 3");
    QTest::newRow("second output out of range") << args({"1", "on", "7", "off"})
                                                << QStringLiteral("error: uscita non valida: \"7\" (ammesse da 1 a 4)");
    QTest::newRow("second state wrong") << args({"1", "on", "2", "su"})
                                        << QStringLiteral("error: serve on oppure off, non \"su\"");
    QTest::newRow("state") << args({"state"}) << QStringLiteral("state");
    QTest::newRow("state with --port and --json") << args({"--port", "3", "state", "--json"})
                                                  << QStringLiteral("state port=3 json");
    QTest::newRow("state with a word more") << args({"state", "1"}) << QStringLiteral("error: argomento in più: \"1\"");
    // state takes --port and --json, as the row above shows, but not --timeout.
    QTest::newRow("state with --timeout")
        << args({"--timeout", "3", "state"})
        << QStringLiteral("error: --timeout vale solo per accendere o spegnere un'uscita, non con state");
    QTest::newRow("name") << args({"name", "2", "Pompa"}) << QStringLiteral("name 2 \"Pompa\"");
    QTest::newRow("name of several words, quoted") << args({"--port=3", "name", "4", "Luce del cortile"})
                                                   << QStringLiteral("name 4 \"Luce del cortile\" port=3");
    // Leaving the name out is a request to clear it, not a missing argument. What name cannot do
    // without is the output.
    QTest::newRow("name cleared") << args({"name", "1"}) << QStringLiteral("name 1 cleared");
    QTest::newRow("name without an output") << args({"name"})
                                            << QStringLiteral("error: argomenti mancanti: name N [NOME]");
    QTest::newRow("name of output 5") << args({"name", "5", "x"})
                                      << QStringLiteral("error: uscita non valida: \"5\" (ammesse da 1 a 4)");
    // For name, the usual message about a word too many also says to use quotation marks, because
    // the likely cause is a name of several words that the shell has split.
    QTest::newRow("name in words unquoted")
        << args({"name", "2", "Luce", "cortile"})
        << QStringLiteral("error: argomento in più: \"cortile\" (un nome di più parole va tra virgolette)");
    QTest::newRow("name with --json")
        << args({"name", "2", "x", "--json"})
        << QStringLiteral("error: --json vale solo per accendere o spegnere un'uscita, non con name");
    QTest::newRow("--quiet") << args({"--quiet", "1", "on"}) << QStringLiteral("switch 1 on quiet");
    QTest::newRow("-q") << args({"1", "off", "-q"}) << QStringLiteral("switch 1 off quiet");
    QTest::newRow("--quiet twice") << args({"-q", "--quiet", "1", "on"})
                                   << QStringLiteral("error: opzione ripetuta: --quiet");
    QTest::newRow("--timeout") << args({"--timeout", "5", "1", "on"}) << QStringLiteral("switch 1 on timeout=5000ms");
    // 0.1 s is the shortest timeout, 100 ms, and 600 s in the next row the longest, 600000 ms. The
    // two refusals after them, 0.05 and 600.5, lie just outside. The range is not that of a pulse,
    // which may be as short as 0.001 s.
    QTest::newRow("--timeout= a tenth") << args({"--timeout=0.1", "pulse", "1", "2"})
                                        << QStringLiteral("pulse 1 2000ms timeout=100ms");
    QTest::newRow("--timeout of ten minutes") << args({"--timeout", "600", "1", "on"})
                                              << QStringLiteral("switch 1 on timeout=600000ms");
    QTest::newRow("--timeout too short")
        << args({"--timeout", "0.05", "1", "on"})
        << QStringLiteral("error: attesa non valida: \"0.05\" (secondi, da 0.1 a 600, con il punto per i decimali)");
    QTest::newRow("--timeout too long")
        << args({"--timeout", "600.5", "1", "on"})
        << QStringLiteral("error: attesa non valida: \"600.5\" (secondi, da 0.1 a 600, con il punto per i decimali)");
    QTest::newRow("safety") << args({"safety"}) << QStringLiteral("safety");
    QTest::newRow("safety max-on decimal") << args({"safety", "max-on", "2", "1.5"})
                                           << QStringLiteral("safety max-on 2 1500ms");
    QTest::newRow("safety max-on off") << args({"safety", "max-on", "4", "off"})
                                       << QStringLiteral("safety max-on 4 off");
    // Zero does not mean "no limit": that is written off, which this message offers and the one
    // for a pulse does not.
    QTest::newRow("safety max-on zero")
        << args({"safety", "max-on", "1", "0"})
        << QStringLiteral("error: durata massima non valida: \"0\" (secondi, da 0.001 a 86400, con il punto per i "
                          "decimali, oppure off)");
    QTest::newRow("safety max-on comma")
        << args({"safety", "max-on", "1", "1,5"})
        << QStringLiteral("error: durata massima non valida: \"1,5\" (secondi, da 0.001 a 86400, con il punto per "
                          "i decimali, oppure off)");
    QTest::newRow("safety max-on output 5") << args({"safety", "max-on", "5", "3"})
                                            << QStringLiteral("error: uscita non valida: \"5\" (ammesse da 1 a 4)");
    QTest::newRow("safety max-on without seconds") << args({"safety", "max-on", "2"})
                                                   << QStringLiteral("error: argomenti mancanti: safety max-on N "
                                                                     "SECONDI|off");
    QTest::newRow("safety interlock two groups") << args({"safety", "interlock", "1+2,3+4"})
                                                 << QStringLiteral("safety interlock 1+2 3+4");
    QTest::newRow("safety interlock three") << args({"safety", "interlock", "3+1+2"})
                                            << QStringLiteral("safety interlock 3+1+2");
    QTest::newRow("safety interlock off") << args({"safety", "interlock", "off"})
                                          << QStringLiteral("safety interlock off");
    // An output may stand in one group at most. Here 2 is in both "1+2" and "2+3", and the message
    // names it.
    QTest::newRow("safety interlock output twice")
        << args({"safety", "interlock", "1+2,2+3"})
        << QStringLiteral("error: gruppi non validi: \"1+2,2+3\" (l'uscita 2 compare più di una volta)");
    // The first group is good, yet the whole argument is refused for the second: a group needs at
    // least two outputs.
    QTest::newRow("safety interlock group of one")
        << args({"safety", "interlock", "1+2,3"})
        << QStringLiteral("error: gruppi non validi: \"1+2,3\" (un gruppo ha almeno due uscite)");
    QTest::newRow("safety interlock output 5")
        << args({"safety", "interlock", "1+5"})
        << QStringLiteral("error: gruppi non validi: \"1+5\" (uscite da 1 a 4, unite da + e separate da virgole, "
                          "ad esempio 1+2,3+4)");
    QTest::newRow("safety unknown verb") << args({"safety", "max"})
                                         << QStringLiteral("error: serve max-on oppure interlock dopo safety, non "
                                                           "\"max\"");
    QTest::newRow("safety with --port") << args({"--port", "2", "safety"})
                                        << QStringLiteral("error: --port vale solo per accendere o spegnere "
                                                          "un'uscita, non con safety");
    QTest::newRow("--timeout twice") << args({"--timeout", "2", "--timeout=3", "1", "on"})
                                     << QStringLiteral("error: opzione ripetuta: --timeout");
}

// Comparing two texts rather than field by field makes a failure show the whole parse beside the
// expected one.
void TestCtlArgs::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QCOMPARE(described(Ctl::parseArgs(arguments)), expected);
}

// Scripts go by the number alone, so each one must be in the help.
void TestCtlArgs::helpListsEveryExitStatus()
{
    // Each text is looked for with its leading blanks, so the layout of the column counts as well
    // as the words. Since contains() is enough, the help may go on after the quoted part. The
    // literals hold accented letters, hence fromUtf8, and QVERIFY2 prints the line that was not
    // found.
    const QString help = Ctl::helpText();
    for (const char *line : {"  0       la scheda ha risposto", "  1       la scheda non ha risposto",
                             "  2       errore d'uso", "  3       la porta non si è aperta",
                             "  4       la linea si è interrotta", "  5       la risposta non contiene",
                             "  6       map, unmap, name o safety",
                             "  7       il resto è riuscito, ma il risultato non si è potuto scrivere sullo\n"
                             "          standard output",
#ifdef Q_OS_WIN
                             "  130     pulse interrotto da Ctrl+C", "  149     pulse interrotto da Ctrl+Interr",
                             "  129     pulse interrotto dalla chiusura della console"
#else
                             "  128+S   pulse interrotto"
#endif
         })
        QVERIFY2(help.contains(QString::fromUtf8(line)), line);
}

// Rows pair the status of the work with whether its output was written. They differ from a plain
// pass-through in one place: 0 with nothing written becomes 7.
void TestCtlArgs::finalStatus_data()
{
    QTest::addColumn<int>("status");  // what the command ended with
    QTest::addColumn<bool>("written");
    QTest::addColumn<int>("expected");
    QTest::newRow("answered, printed") << 0 << true << 0;
    QTest::newRow("answered, not printed") << 0 << false << 7;
    QTest::newRow("no answer, not printed") << 1 << false << 1;
    QTest::newRow("usage error, not printed") << 2 << false << 2;
    QTest::newRow("not opened, printed") << 3 << true << 3;
    QTest::newRow("line failed, not printed") << 4 << false << 4;
    QTest::newRow("not saved, not printed") << 6 << false << 6;
    // 143 is 128 + 15, the number of SIGTERM. A pulse cut short keeps that status whether or not
    // its report was written.
    QTest::newRow("pulse cut short by SIGTERM, not printed") << 143 << false << 143;
    QTest::newRow("pulse cut short by SIGTERM, printed") << 143 << true << 143;
}

// The work's own failure says more than the loss of its report, which only a status
// that would have been 0 gives way to.
void TestCtlArgs::finalStatus()
{
    QFETCH(int, status);
    QFETCH(bool, written);
    QFETCH(int, expected);
    QCOMPARE(Ctl::finalStatus(status, written), expected);
}

// The column tells whether --json or -j was given as an option, wherever it stands in the line. It
// does not count when it is the value of another option or comes after --.
void TestCtlArgs::refusalKeepsJson_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("json");
    QTest::newRow("--json, then a bad output") << args({"--json", "5", "on"}) << true;
    // --baud is refused before --json is reached, but the flag must still be set: stopping at the
    // first error would lose it.
    QTest::newRow("a bad option before --json") << args({"--baud", "9600", "--json", "1", "on"}) << true;
    QTest::newRow("--json twice") << args({"--json", "1", "on", "--json"}) << true;
    QTest::newRow("--json with map") << args({"map", "3", "/dev/x", "--json"}) << true;
    QTest::newRow("-j, then a bad output") << args({"-j", "5", "on"}) << true;
    // -d takes the next word as its value whatever it looks like, so "-j" is a device name here,
    // and the line is refused with json left false.
    QTest::newRow("-j as the value of -d") << args({"-d", "-j", "1", "on"}) << false;
    QTest::newRow("no --json") << args({"5", "on"}) << false;
    QTest::newRow("--json as the value of --device") << args({"--device", "--json", "1", "on"}) << false;
    QTest::newRow("--json after --") << args({"--", "--json", "1", "on"}) << false;
}

// A script that asked for JSON gets its refusal as JSON too.
void TestCtlArgs::refusalKeepsJson()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, json);
    const Ctl::Args a = Ctl::parseArgs(arguments);
    // Guards the table itself: a row whose line came to be accepted would no longer test a
    // refusal, even if its json value still matched.
    QVERIFY(!a.ok());
    QCOMPARE(a.json, json);
}

QTEST_GUILESS_MAIN(TestCtlArgs)
#include "test_ctlargs.moc"
