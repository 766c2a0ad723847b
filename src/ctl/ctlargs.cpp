#include "ctl/ctlargs.h"

#include "base/appinfo.h"
#include "base/error.h"
#include "ctl/ctlargs_platform.h"
#include "device/linesettings.h"

#include <QRegularExpression>

namespace Ctl {

QString Platform::quoted(const QString &text)
{
    QString shown = Error::excerpt(text);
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
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,6}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int value = text.toInt();
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

QString badPort(const QString &text)
{
    return QStringLiteral("numero di porta non valido: %1 (ammessi da %2 a %3)")
        .arg(quoted(text))
        .arg(firstPort)
        .arg(lastPort);
}

QString badChannel(const QString &text)
{
    return QStringLiteral("uscita non valida: %1 (ammesse da %2 a %3)")
        .arg(quoted(text))
        .arg(firstChannel)
        .arg(lastChannel);
}

// Seconds with up to three decimals, a full stop before them: "5", "0.5", "1.25".
std::optional<int> duration(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,5})(?:\\.([0-9]{1,3}))?$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 ms = m.captured(1).toLongLong() * 1000
                    + m.captured(2).leftJustified(3, u'0').toLongLong();
    if (ms <= 0 || ms > longestPulseMs)
        return std::nullopt;
    return int(ms);
}

Args refuse(const QString &why)
{
    Args a;
    a.error = why;
    return a;
}

Args parseWords(const QStringList &arguments)
{
    Args a;
    QStringList positional;
    QStringList options;  // the switching options given, for the commands that take none
    bool help = false;
    bool version = false;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            help = true;
            continue;
        }
        if (arg == QLatin1String("--version") || arg == QLatin1String("-V")) {
            version = true;
            continue;
        }
        if (arg == QLatin1String("--json")) {
            if (a.json)
                return refuse(QStringLiteral("opzione ripetuta: --json"));
            a.json = true;
            options << arg;
            continue;
        }

        // The options with a value: "--port 3" or "--port=3".
        QString name = arg;
        QString value;
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        bool inline_ = false;
        if (arg.startsWith(QLatin1String("--")) && eq > 2) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            inline_ = true;
        }
        if (name != QLatin1String("--port") && name != QLatin1String("--device")
            && name != QLatin1String("--settings"))
            return refuse(QStringLiteral("opzione sconosciuta: %1").arg(quoted(arg)));
        if (!inline_) {
            if (i + 1 >= arguments.size())
                return refuse(QStringLiteral("manca il valore di %1").arg(name));
            value = arguments.at(++i);
        }
        options << name;

        if (name == QLatin1String("--port")) {
            if (a.port)
                return refuse(QStringLiteral("opzione ripetuta: --port"));
            const auto n = number(value, firstPort, lastPort);
            if (!n)
                return refuse(badPort(value));
            a.port = *n;
        } else if (name == QLatin1String("--device")) {
            if (!a.device.isNull())
                return refuse(QStringLiteral("opzione ripetuta: --device"));
            if (const QString why = Platform::checkDevice(value); !why.isEmpty())
                return refuse(why);
            a.device = value;
        } else {
            if (a.settings)
                return refuse(QStringLiteral("opzione ripetuta: --settings"));
            // The same parser and the same words as the panel's settings.
            if (const Error e = LineSettings::parse(value).error)
                return refuse(e.description);
            a.settings = value;
        }
    }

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
        return refuse(QStringLiteral("manca il comando"));

    const QString &first = positional.first();
    const auto wantCount = [&](qsizetype count, const QString &usage) -> QString {
        if (positional.size() < count)
            return QStringLiteral("argomenti mancanti: %1").arg(usage);
        if (positional.size() > count)
            return QStringLiteral("argomento in più: %1").arg(quoted(positional.at(count)));
        return QString();
    };
    const auto noOptions = [&]() -> QString {
        if (options.isEmpty())
            return QString();
        return QStringLiteral("%1 vale solo per accendere o spegnere un'uscita, non con %2")
            .arg(options.first(), first);
    };

    if (first == QLatin1String("ports")) {
        if (QString why = wantCount(1, QStringLiteral("ports")); !why.isEmpty())
            return refuse(why);
        if (QString why = noOptions(); !why.isEmpty())
            return refuse(why);
        a.command = Args::Ports;
        return a;
    }
    if (first == QLatin1String("map") || first == QLatin1String("unmap")) {
        const bool map = first == QLatin1String("map");
        if (QString why = wantCount(map ? 3 : 2, map ? QStringLiteral("map N DISPOSITIVO")
                                                     : QStringLiteral("unmap N"));
            !why.isEmpty())
            return refuse(why);
        if (QString why = noOptions(); !why.isEmpty())
            return refuse(why);
        const auto n = number(positional.at(1), firstPort, lastPort);
        if (!n)
            return refuse(badPort(positional.at(1)));
        a.number = *n;
        // Whether it is a device a port may be bound to is the port survey's to say, as
        // for the panel's port window.
        if (map)
            a.device = positional.at(2);
        a.command = map ? Args::Map : Args::Unmap;
        return a;
    }

    const bool pulse = first == QLatin1String("pulse");
    const qsizetype at = pulse ? 1 : 0;
    if (!pulse && !number(first, 0, 999999))
        return refuse(QStringLiteral("comando sconosciuto: %1").arg(quoted(first)));
    if (QString why = wantCount(at + 2, pulse ? QStringLiteral("pulse N SECONDI")
                                              : QStringLiteral("N on|off"));
        !why.isEmpty())
        return refuse(why);
    const auto channel = number(positional.at(at), firstChannel, lastChannel);
    if (!channel)
        return refuse(badChannel(positional.at(at)));
    a.channel = *channel;
    const QString &last = positional.at(at + 1);
    if (pulse) {
        const auto ms = duration(last);
        if (!ms)
            return refuse(durationRefusal(last));
        a.pulseMs = *ms;
        a.command = Args::Pulse;
        return a;
    }
    if (last.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0)
        a.on = true;
    else if (last.compare(QLatin1String("off"), Qt::CaseInsensitive) != 0)
        return refuse(QStringLiteral("serve on oppure off, non %1").arg(quoted(last)));
    a.command = Args::Switch;
    return a;
}

// Whether --json is among the options, whatever else is wrong with them: not a value of
// another option, not after "--".
bool asksForJson(const QStringList &arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("--"))
            return false;
        if (arg == QLatin1String("--json"))
            return true;
        if (arg == QLatin1String("--port") || arg == QLatin1String("--device") || arg == QLatin1String("--settings"))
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
    return QStringLiteral("durata non valida: %1 (secondi, da 0.001 a %2, con il punto per i decimali)")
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
    return status == Answered && !outputWritten ? OutputLost : status;
}

QString versionText()
{
    return QStringLiteral("morvane-ctl %1\n").arg(AppInfo::versionText());
}

QString helpText()
{
    static const char head[] =
        "Uso: morvane-ctl [OPZIONI] N on|off\n"
        "     morvane-ctl [OPZIONI] pulse N SECONDI\n"
        "     morvane-ctl ports\n"
        "     morvane-ctl map N DISPOSITIVO\n"
        "     morvane-ctl unmap N\n"
        "\n"
        "Accende o spegne un'uscita della scheda con lo stesso scambio di un clic sul\n"
        "pannello Morvane, sulla stessa porta e con le stesse impostazioni salvate, e\n"
        "stampa lo stato delle quattro uscite come la scheda lo riporta:\n"
        "  LED1=1 LED2=0 LED3=1 LED4=0\n"
        "\n"
        "Comandi:\n"
        "  N on|off            accende o spegne l'uscita N (da 1 a 4)\n"
        "  pulse N SECONDI     accende l'uscita N, attende SECONDI (anche 0.5) e la\n";
    static const char options[] =
        "  unmap N             toglie l'associazione di ComN\n"
        "\n"
        "Opzioni:\n"
        "  --port N            usa ComN invece della porta scelta nel pannello\n";
    static const char statuses[] =
        "  --settings S        impostazioni della linea, come \"9600,n,8,1\", invece di\n"
        "                      quelle salvate\n"
        "  --json              stampa {\"status\":5,\"LED1\":1,\"LED2\":0,\"LED3\":1,\"LED4\":0}\n"
        "                      e, se non riesce, {\"exit\":N,\"error\":\"...\",\"port\":\"ComN\",\n"
        "                      \"device\":\"...\"}: lo stato di uscita, il messaggio, la\n"
        "                      porta e il dispositivo (null se ancora da scegliere)\n"
        "  -h, --help          mostra questo aiuto\n"
        "  -V, --version       mostra la versione\n"
        "\n"
        "Non salva nulla, tranne map e unmap. Se il pannello sta usando la porta,\n"
        "riprova per 2 secondi.\n"
        "\n"
        "Stato di uscita:\n"
        "  0       la scheda ha risposto\n"
        "  1       la scheda non ha risposto\n"
        "  2       errore d'uso: argomenti non validi\n"
        "  3       la porta non si è aperta (manca, non è permessa, è occupata) o le\n"
        "          impostazioni salvate non sono utilizzabili\n"
        "  4       la linea si è interrotta o l'invio non è riuscito\n"
        "  5       la risposta non contiene un valore di stato (da -32768 a 32767)\n"
        "  6       map o unmap non hanno potuto salvare\n"
        "  7       il resto è riuscito, ma il risultato non si è potuto scrivere sullo\n"
        "          standard output (chiuso, pieno o una pipe che nessuno legge)\n";
    const Platform::HelpLines lines = Platform::helpLines();
    QByteArray text = head;
    text += lines.commands;
    text += options;
    text += lines.device;
    text += statuses;
    text += lines.signalStatuses;
    return QString::fromUtf8(text);
}

} // namespace Ctl
