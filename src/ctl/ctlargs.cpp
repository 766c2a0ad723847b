/*
 * Turns the command line into one Args that holds either what to run or the reason for refusing
 * it, and supplies the help and version texts. parseWords() first goes through all arguments,
 * checking options and gathering the other words, and then lets the first of those words choose
 * the command. Each command checks its own word count, options and values. A refusal starts from a
 * new Args and so forgets the options already read, which is why parseArgs() then searches the raw
 * arguments for --json. Whether a device may be mapped or a text may name an output is left to the
 * code that runs the command.
 */
#include "ctl/ctlargs.h"

#include "base/appinfo.h"
#include "base/error.h"
#include "ctl/ctlargs_platform.h"
#include "device/linesettings.h"
#include "device/safety.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>

namespace Ctl {

QString Platform::quoted(const QString &text)
{
    QString shown = Error::excerpt(text);
    // Control and format characters could move the cursor or turn the writing direction of the
    // terminal that shows the message.
    for (QChar &c : shown) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u'?';
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

namespace {

using Platform::quoted;

// Bare decimal digits in range; no sign, blank or fraction.
std::optional<int> number(const QString &text, int low, int high)
{
    // One to six ASCII digits, looked at by hand: a regular expression here cost every run
    // its compilation.
    if (text.isEmpty() || text.size() > 6
        || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Six digits reach 999999 at most, so toInt() cannot overflow. Leading zeros pass: "007" is 7.
    const int value = text.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

QString badPort(const QString &text)
{
    return QCoreApplication::translate("Ctl", "numero di porta non valido: %1 (ammessi da %2 a %3)")
        .arg(quoted(text))
        .arg(firstPort)
        .arg(lastPort);
}

QString badChannel(const QString &text)
{
    return QCoreApplication::translate("Ctl", "uscita non valida: %1 (ammesse da %2 a %3)")
        .arg(quoted(text))
        .arg(firstChannel)
        .arg(lastChannel);
}

// Seconds with up to three decimals, a full stop before them: "5", "0.5", "1.25".
std::optional<int> duration(const QString &text)
{
    // Static, so the pattern is built only once, and only in a run that gives a duration.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,5})(?:\\.([0-9]{1,3}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // The fraction is padded with zeros on its right to make milliseconds: "1.25" is 1000 + 250,
    // "0.5" is 0 + 500, and "5", with an empty second capture, is 5000 + 0.
    const qint64 ms = m.captured(1).toLongLong() * 1000
                    + m.captured(2).leftJustified(3, u'0').toLongLong();
    // "0" and "0.000" fit the pattern but are refused here. The upper bound holds for --timeout as
    // well, which narrows the range further by itself.
    if (ms <= 0 || ms > longestPulseMs)
        return std::nullopt;
    return int(ms);
}

QString repeated(const QString &option)
{
    return QCoreApplication::translate("Ctl", "opzione ripetuta: %1").arg(option);
}

Args refuse(const QString &why)
{
    // Nothing read so far is carried over, so a caller that sees an error finds no half-filled
    // command beside it.
    Args a;
    a.error = why;
    return a;
}

// The short forms, each the first letter of its long option.
QString longName(const QString &arg)
{
    static const std::pair<const char *, const char *> names[] = {
        {"-p", "--port"},  {"-d", "--device"}, {"-s", "--settings"}, {"-t", "--timeout"},
        {"-j", "--json"},  {"-q", "--quiet"},  {"-f", "--force"},    {"-h", "--help"},
        {"-V", "--version"},
    };
    // Only an exact short form is translated; "-p3" comes back unchanged, which is how
    // parseWords() notices that a value may be joined on.
    for (const auto &[shortName, longOne] : names) {
        if (arg == QLatin1String(shortName))
            return QLatin1String(longOne);
    }
    return arg;
}

bool takesValue(const QString &name)
{
    // parseWords() and asksForJson() both rely on this list to know which argument is a value. An
    // option added here also needs its own branch in parseWords(), whose last else takes whatever
    // remains as --settings.
    return name == QLatin1String("--port") || name == QLatin1String("--device")
        || name == QLatin1String("--settings") || name == QLatin1String("--timeout");
}

// "-1" or "-0.5" is a number, never an option, so that its refusal names what it is.
bool isNumber(const QString &arg)
{
    return arg.size() > 1 && arg.at(0) == u'-' && (arg.at(1).isDigit() || arg.at(1) == u'.');
}

// Options are checked before the command is known, so a bad option is reported ahead of a missing
// or unknown command. They may stand anywhere among the words: "1 --json on" reads like "--json 1
// on".
Args parseWords(const QStringList &arguments)
{
    Args a;
    QStringList positional;
    QStringList options;  // the switching options given, for the commands that take none
    bool help = false;
    bool version = false;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &given = arguments.at(i);
        // After "--" each word is positional, which lets a name or a device begin with a dash. A
        // second "--" is then a word like the others.
        if (optionsEnded || !given.startsWith(QLatin1Char('-')) || given == QLatin1String("-")
            || isNumber(given)) {
            positional << given;
            continue;
        }
        if (given == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A short option with its value joined on: "-p3".
        QString arg = longName(given);
        QString joined;
        // "-p3" becomes --port with the value "3". "-jq" does not pass, since --json takes no
        // value, and ends as an unknown option; "-p=3" gives the value "=3", which the port check
        // refuses.
        if (arg == given && !given.startsWith(QLatin1String("--")) && given.size() > 2
            && takesValue(longName(given.left(2)))) {
            arg = longName(given.left(2));
            joined = given.mid(2);
        }
        if (arg == QLatin1String("--help")) {
            help = true;
            continue;
        }
        if (arg == QLatin1String("--version")) {
            version = true;
            continue;
        }
        // The switches without a value, each at most once.
        bool Args::*const flag = arg == QLatin1String("--force") ? &Args::force
                               : arg == QLatin1String("--json")  ? &Args::json
                               : arg == QLatin1String("--quiet") ? &Args::quiet
                                                                 : nullptr;
        // flag points to a member of Args, so one branch serves the three switches. The long form
        // is recorded, and noOptions() therefore compares long names only.
        if (flag) {
            if (a.*flag)
                return refuse(repeated(arg));
            a.*flag = true;
            options << arg;
            continue;
        }

        // The options with a value: "--port 3" or "--port=3".
        QString name = arg;
        QString value = joined;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        bool inline_ = !joined.isEmpty();
        // Only the first "=" divides name and value, so the value may contain others. "--=3" has
        // no name and stays whole, to be refused as unknown.
        if (!inline_ && arg.startsWith(QLatin1String("--")) && eq > 2) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            inline_ = true;
        }
        // Also catches a value given to a switch: "--json=1" yields the name --json, which takes
        // none.
        if (!takesValue(name))
            return refuse(QCoreApplication::translate("Ctl", "opzione sconosciuta: %1").arg(quoted(given)));
        // With "--port=" the value is empty but given, so the next argument is not taken in its
        // place.
        if (!inline_) {
            if (i + 1 >= arguments.size())
                return refuse(QCoreApplication::translate("Ctl", "manca il valore di %1").arg(name));
            // The next argument is the value whatever it looks like, even "--json" or "--";
            // asksForJson() skips it in the same way.
            value = arguments.at(++i);
        }
        options << name;

        if (name == QLatin1String("--port")) {
            if (a.port)
                return refuse(repeated(name));
            const auto n = number(value, firstPort, lastPort);
            if (!n)
                return refuse(badPort(value));
            a.port = *n;
        } else if (name == QLatin1String("--timeout")) {
            if (a.timeoutMs)
                return refuse(repeated(name));
            const auto ms = duration(value);
            // duration() lets through anything from 1 ms to the longest pulse, so the range of the
            // wait is checked here. The message has its lower bound written out while the upper
            // one is computed: a change of shortestTimeoutMs must be made in the text too.
            if (!ms || *ms < shortestTimeoutMs || *ms > longestTimeoutMs)
                return refuse(QCoreApplication::translate("Ctl", "attesa non valida: %1 (secondi, da %2 a %3, con il punto per i "
                                             "decimali)")
                                  .arg(quoted(value), QStringLiteral("0.1"))
                                  .arg(longestTimeoutMs / 1000));
            a.timeoutMs = *ms;
        } else if (name == QLatin1String("--device")) {
            // A null device means that none was given; the test against --port after the loop
            // relies on the same distinction.
            if (!a.device.isNull())
                return refuse(repeated(name));
            if (const QString why = Platform::checkDevice(value); !why.isEmpty())
                return refuse(why);
            a.device = value;
        } else {
            // Only --settings can arrive here, as takesValue() has turned away the other names.
            // The parse serves as a check: the text itself is kept, not its result.
            if (a.settings)
                return refuse(repeated(name));
            // The same parser and the same words as the panel's settings.
            if (const Error e = LineSettings::parse(value).error)
                return refuse(e.description);
            a.settings = value;
        }
    }

    // Either names the line: together, one of them would be left unobeyed.
    if (a.port && !a.device.isNull())
        return refuse(QCoreApplication::translate("Ctl", "--port e --device non vanno insieme: --device apre il "
                                                         "dispositivo dato, non quello di una porta"));

    // Stands after the loop, so "--help --port x" is refused for its port rather than answered. A
    // new Args drops the other options and words, and help wins when the version is asked for too.
    if (help) {
        Args shown;
        shown.command = Args::Help;
        return shown;
    }
    if (version) {
        Args shown;
        shown.command = Args::Version;
        return shown;
    }
    if (positional.isEmpty())
        return refuse(QCoreApplication::translate("Ctl", "manca il comando"));

    const QString &first = positional.first();
    // An empty result means that the count is right. A word too many is named by the first surplus
    // one: for "state now" with a count of 1, that is "now".
    const auto wantCount = [&](qsizetype count, const QString &usage) -> QString {
        if (positional.size() < count)
            return QCoreApplication::translate("Ctl", "argomenti mancanti: %1").arg(usage);
        if (positional.size() > count)
            return QCoreApplication::translate("Ctl", "argomento in più: %1").arg(quoted(positional.at(count)));
        return QString();
    };
    // The options a command takes besides those of switching.
    const auto noOptions = [&](const QStringList &allowed = {}) -> QString {
        // Reports the first option not allowed, in the order given. --force has a message of its
        // own because it belongs to map alone, while the general one speaks of switching.
        for (const QString &option : options) {
            if (option == QLatin1String("--force") && !allowed.contains(option))
                return QCoreApplication::translate("Ctl", "--force vale solo per map, non con %1").arg(first);
            if (!allowed.contains(option))
                return QCoreApplication::translate("Ctl", "%1 vale solo per accendere o spegnere un'uscita, non con %2")
                    .arg(option, first);
        }
        return QString();
    };

    if (first == QLatin1String("state")) {
        if (QString why = wantCount(1, QStringLiteral("state")); !why.isEmpty())
            return refuse(why);
        // The options that describe the line, such as --device and --timeout, are refused here,
        // since this command reads a record.
        if (QString why = noOptions({QStringLiteral("--port"), QStringLiteral("--json"), QStringLiteral("--quiet")});
            !why.isEmpty())
            return refuse(why);
        a.command = Args::State;
        return a;
    }
    if (first == QLatin1String("name")) {
        if (positional.size() < 2)
            return refuse(QCoreApplication::translate("Ctl", "argomenti mancanti: name N [NOME]"));
        // The likely cause is a name without quotation marks: "name 2 Luce sala" has four words,
        // and the message quotes "sala".
        if (positional.size() > 3)
            return refuse(QCoreApplication::translate("Ctl", "argomento in più: %1 (un nome di più parole va tra virgolette)")
                              .arg(quoted(positional.at(3))));
        if (QString why = noOptions({QStringLiteral("--port"), QStringLiteral("--quiet")}); !why.isEmpty())
            return refuse(why);
        const auto channel = number(positional.at(1), firstChannel, lastChannel);
        if (!channel)
            return refuse(badChannel(positional.at(1)));
        a.channel = *channel;
        // Whether the text may name an output is the names' own rule, as for map's device.
        if (positional.size() == 3)
            a.name = positional.at(2);
        a.command = Args::Name;
        return a;
    }

    if (first == QLatin1String("safety")) {
        // Called without a list, so even --json and --quiet are refused, in the printing form as
        // in the changing ones.
        if (QString why = noOptions(); !why.isEmpty())
            return refuse(why);
        a.command = Args::Safety;
        // The word alone asks for printing: a.safety keeps the value it was constructed with.
        if (positional.size() == 1)
            return a;
        const QString &verb = positional.at(1);
        if (verb == QLatin1String("max-on")) {
            if (QString why = wantCount(4, QCoreApplication::translate("Ctl", "safety max-on N SECONDI|off")); !why.isEmpty())
                return refuse(why);
            const auto channel = number(positional.at(2), firstChannel, lastChannel);
            if (!channel)
                return refuse(badChannel(positional.at(2)));
            a.channel = *channel;
            a.safety = Args::SetMaxOn;
            const QString &value = positional.at(3);
            // maxOnMs stays without a value, and that together with SetMaxOn is what tells "off"
            // from a limit. Unlike the on and off of switching, this word must be in lower case.
            if (value == QLatin1String("off"))
                return a;
            // Read by the rule of the safety limits and not by duration(), so the refusal comes
            // from there as well.
            a.maxOnMs = ::Safety::parseSeconds(value);
            if (!a.maxOnMs)
                return refuse(::Safety::maxOnRefusal(value));
            return a;
        }
        if (verb == QLatin1String("interlock")) {
            if (QString why = wantCount(3, QCoreApplication::translate("Ctl", "safety interlock 1+2[,3+4]|off")); !why.isEmpty())
                return refuse(why);
            a.safety = Args::SetInterlock;
            const QString &value = positional.at(2);
            // Returns with groups untouched; SetInterlock alone then says that the key is to
            // change.
            if (value == QLatin1String("off"))
                return a;
            QString why;
            // When no groups come back, why holds the reason, which is passed on as the refusal.
            const auto groups = ::Safety::parseGroups(value, &why);
            if (!groups)
                return refuse(why);
            a.groups = *groups;
            return a;
        }
        return refuse(QCoreApplication::translate("Ctl", "serve max-on oppure interlock dopo safety, non %1").arg(quoted(verb)));
    }
    if (first == QLatin1String("ports")) {
        if (QString why = wantCount(1, QStringLiteral("ports")); !why.isEmpty())
            return refuse(why);
        if (QString why = noOptions({QStringLiteral("--json")}); !why.isEmpty())
            return refuse(why);
        a.command = Args::Ports;
        return a;
    }
    if (first == QLatin1String("map") || first == QLatin1String("unmap")) {
        const bool map = first == QLatin1String("map");
        // The counts include the command itself: "map 3 DEVICE" is three words, "unmap 3" two.
        if (QString why = wantCount(map ? 3 : 2, map ? QCoreApplication::translate("Ctl", "map N DISPOSITIVO")
                                                     : QStringLiteral("unmap N"));
            !why.isEmpty())
            return refuse(why);
        if (QString why = noOptions(map ? QStringList{QStringLiteral("--force")} : QStringList{}); !why.isEmpty())
            return refuse(why);
        const auto n = number(positional.at(1), firstPort, lastPort);
        if (!n)
            return refuse(badPort(positional.at(1)));
        // The port to bind goes into number; port is only for the option --port, which both
        // commands refuse.
        a.number = *n;
        // Whether it is a device a port may be bound to is the port survey's to say, as
        // for the panel's port window.
        if (map)
            a.device = positional.at(2);
        a.command = map ? Args::Map : Args::Unmap;
        return a;
    }

    // What is left is switching, which has no command word: a line that starts with anything but
    // "pulse" must start with an output's number.
    const bool pulse = first == QLatin1String("pulse");
    const qsizetype at = pulse ? 1 : 0;
    // Of all the options only --force has no meaning for switching, so it is tested directly
    // instead of through noOptions().
    if (a.force)
        return refuse(QCoreApplication::translate("Ctl", "--force vale solo per map, non per accendere o spegnere un'uscita"));
    // The wide range only asks whether the word is a number at all. "foo" is an unknown command,
    // while "9" passes and is refused further down as an output that does not exist.
    if (!pulse && !number(first, 0, 999999))
        return refuse(QCoreApplication::translate("Ctl", "comando sconosciuto: %1").arg(quoted(first)));
    if (pulse) {
        // at is the index of the output's number, so the count of at + 2 covers "pulse", the
        // number and the seconds.
        if (QString why = wantCount(at + 2, QCoreApplication::translate("Ctl", "pulse N SECONDI")); !why.isEmpty())
            return refuse(why);
        const auto channel = number(positional.at(at), firstChannel, lastChannel);
        if (!channel)
            return refuse(badChannel(positional.at(at)));
        a.channel = *channel;
        const QString &last = positional.at(at + 1);
        const auto ms = duration(last);
        if (!ms)
            return refuse(durationRefusal(last));
        a.pulseMs = *ms;
        a.command = Args::Pulse;
        return a;
    }
    // "N on|off", as many times as wanted: "1 on 3 off".
    if (positional.size() < 2)
        return refuse(QCoreApplication::translate("Ctl", "argomenti mancanti: N on|off"));
    // Takes the words in pairs and keeps their order. An output may come twice: "1 on 1 off" makes
    // two steps.
    for (qsizetype i = 0; i < positional.size(); i += 2) {
        const auto channel = number(positional.at(i), firstChannel, lastChannel);
        if (!channel) {
            // After a complete pair, a word that is no number is one too many, as "foo" in "1 on
            // foo"; in "1 on 9" the 9 is reported as a wrong output instead.
            if (i > 0 && !number(positional.at(i), 0, 999999))
                return refuse(QCoreApplication::translate("Ctl", "argomento in più: %1").arg(quoted(positional.at(i))));
            return refuse(badChannel(positional.at(i)));
        }
        // An odd count shows up here: "1 on 3" stops at the 3, which has no state after it.
        if (i + 1 >= positional.size())
            return refuse(QCoreApplication::translate("Ctl", "argomenti mancanti: on oppure off dopo %1").arg(*channel));
        const QString &state = positional.at(i + 1);
        // Starts as off, so only "on" needs to change it; a word that is neither is refused before
        // the step is added. Capitals are accepted, as in "ON".
        Args::Step step{*channel, false};
        if (state.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0)
            step.on = true;
        else if (state.compare(QLatin1String("off"), Qt::CaseInsensitive) != 0)
            return refuse(QCoreApplication::translate("Ctl", "serve on oppure off, non %1").arg(quoted(state)));
        a.steps << step;
    }
    // Repeats the first step in the single fields. At least two words were required above, so
    // there is always a first step.
    a.channel = a.steps.first().channel;
    a.on = a.steps.first().on;
    a.command = Args::Switch;
    return a;
}

// Whether --json is among the options, whatever else is wrong with them: not a value of
// another option, not after "--".
bool asksForJson(const QStringList &arguments)
{
    // Has to step over values as parseWords() does: in "--port --json" the second word is the
    // port's value and asks for nothing. Joined forms such as "-p3" and "--port=3" occupy one
    // argument and skip none.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--"))
            return false;
        const QString name = longName(arg);
        if (name == QLatin1String("--json"))
            return true;
        if (takesValue(name))
            ++i;
    }
    return false;
}

} // namespace

QString channelRefusal(const QString &text)
{
    return badChannel(text);
}

QString durationRefusal(const QString &text)
{
    // The lower bound in the text is the smallest value that duration() can read, one millisecond;
    // the upper one is cut to whole seconds.
    return QCoreApplication::translate("Ctl", "durata non valida: %1 (secondi, da 0.001 a %2, con il punto per i decimali)")
        .arg(quoted(text))
        .arg(longestPulseMs / 1000);
}

Args parseArgs(const QStringList &arguments)
{
    Args a = parseWords(arguments);
    // A script that asked for JSON reads the refusal as JSON too, however early it came.
    if (!a.ok())
        a.json = asksForJson(arguments);
    return a;
}

int finalStatus(int status, bool outputWritten)
{
    // Only a success is replaced. A run that already failed keeps its own status, which says more
    // than the loss of its output.
    return status == Answered && !outputWritten ? OutputLost : status;
}

QString versionText()
{
    return QStringLiteral("morvane-ctl %1\n").arg(AppInfo::versionText());
}

QString helpText()
{
    // The help is cut into pieces so that the platform's lines can go between them. This one
    // breaks off inside the description of pulse, and lines.commands goes on from there.
    // QT_TRANSLATE_NOOP only marks the text for the translators; the lookup happens when the help
    // is built.
    static const char head[] = QT_TRANSLATE_NOOP("Ctl",
        "Uso: morvane-ctl [OPZIONI] N on|off [N on|off]...\n"
        "     morvane-ctl [OPZIONI] pulse N SECONDI\n"
        "     morvane-ctl [--port N] [--json] state\n"
        "     morvane-ctl [--port N] name N [NOME]\n"
        "     morvane-ctl [--json] ports\n"
        "     morvane-ctl [--force] map N DISPOSITIVO\n"
        "     morvane-ctl unmap N\n"
        "     morvane-ctl safety [max-on N SECONDI|off] [interlock 1+2[,3+4]|off]\n"
        "\n"
        "Accende o spegne un'uscita della scheda con lo stesso scambio di un clic sul\n"
        "pannello Morvane, sulla stessa porta e con le stesse impostazioni salvate, e\n"
        "stampa lo stato delle quattro uscite come la scheda lo riporta:\n"
        "  LED1=1 LED2=0 LED3=1 LED4=0\n"
        "\n"
        "Comandi:\n"
        "  N on|off            accende o spegne l'uscita N (da 1 a 4); più uscite in una\n"
        "                      volta (\"1 on 3 off\") aprono la porta una volta sola e\n"
        "                      si fermano al primo comando non riuscito\n"
        "  pulse N SECONDI     accende l'uscita N, attende SECONDI (anche 0.5) e la\n");
    static const char options[] = QT_TRANSLATE_NOOP("Ctl",
        "  unmap N             toglie l'associazione di ComN\n"
        "  state               stampa l'ultimo stato letto dalla scheda (da questo o da\n"
        "                      un altro programma), con da quanto tempo e chi l'ha letto\n"
        "  name N [NOME]       dà il NOME (al massimo 40 caratteri) all'uscita N della\n"
        "                      porta, o lo toglie se manca; i nomi appaiono come\n"
        "                      \"# LED2 = Pompa\" dopo gli stati\n"
        "  safety              stampa i limiti di sicurezza: MaxOn1..MaxOn4, Interlock,\n"
        "                      InterlockWaitMs\n"
        "  safety max-on N SECONDI|off\n"
        "                      morvaned spegne l'uscita N dopo SECONDI accesa\n"
        "  safety interlock 1+2[,3+4]|off\n"
        "                      mai due uscite di un gruppo accese insieme: accendere\n"
        "                      l'una spegne prima l'altra. Non è un dispositivo di\n"
        "                      sicurezza: per motori e riscaldatori serve un interblocco\n"
        "                      nel cablaggio\n"
        "\n"
        "Opzioni:\n"
        "  -p, --port N        usa ComN invece della porta scelta nel pannello\n");
    // Cut here because lines.device goes in just before it, among the options.
    static const char statuses[] = QT_TRANSLATE_NOOP("Ctl",
        "  -s, --settings S    impostazioni della linea, come \"9600,n,8,1\", invece di\n"
        "                      quelle salvate\n"
        "  -j, --json          stampa {\"status\":5,\"LED1\":1,\"LED2\":0,\"LED3\":1,\"LED4\":0}\n"
        "                      e, se non riesce, {\"exit\":N,\"error\":\"...\",\"port\":\"ComN\",\n"
        "                      \"device\":\"...\"}: lo stato di uscita, il messaggio, la\n"
        "                      porta e il dispositivo (null se ancora da scegliere);\n"
        "                      con ports, {\"ports\":[...],\"devices\":[...]}\n"
        "  -t, --timeout SECONDI\n"
        "                      attende la risposta fino a SECONDI (da 0.1 a 600) invece\n"
        "                      di 1, per un collegamento lento\n"
        "  -f, --force         con map, associa anche un terminale /dev/pts/N\n"
        "  -q, --quiet         non stampa nulla sullo standard output: conta lo stato\n"
        "                      di uscita\n"
        "  -h, --help          mostra questo aiuto\n"
        "  -V, --version       mostra la versione\n"
        "Le opzioni brevi prendono il valore dopo uno spazio o attaccato (\"-p3\").\n"
        "\n"
        "Non salva nulla, tranne map, unmap, name e safety. Se il pannello sta usando la porta,\n"
        "riprova per 2 secondi.\n"
        "\n"
        "Stato di uscita:\n"
        "  0       la scheda ha risposto\n"
        "  1       la scheda non ha risposto (per state: nessuno stato registrato)\n"
        "  2       errore d'uso: argomenti non validi\n"
        "  3       la porta non si è aperta (manca, non è permessa, è occupata) o le\n"
        "          impostazioni salvate non sono utilizzabili\n"
        "  4       la linea si è interrotta o l'invio non è riuscito\n"
        "  5       la risposta non contiene un valore di stato (da -32768 a 32767)\n"
        "  6       map, unmap, name o safety non hanno potuto salvare\n"
        "  7       il resto è riuscito, ma il risultato non si è potuto scrivere sullo\n"
        "          standard output (chiuso, pieno o una pipe che nessuno legge)\n");
    const Platform::HelpLines lines = Platform::helpLines();
    // The context must be the one in the marks above. The whole piece is the key, so changing a
    // single character of it makes the lookup miss and the text appear untranslated until the
    // catalogue follows.
    const auto tr = [](const char *text) { return QCoreApplication::translate("Ctl", text); };
    return tr(head) + tr(lines.commands) + tr(options) + tr(lines.device) + tr(statuses)
        + tr(lines.signalStatuses);
}

} // namespace Ctl
