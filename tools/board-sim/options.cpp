/*
 * Turns the simulator's command line into an Options value and supplies its help text in two
 * languages. parseOptions walks the arguments once, passing numeric values through toNumber and
 * the reply text through decodeEscapes, which reads hex pairs with hexDigit. Failures travel
 * upward as a false return plus a message in the caller's string; nothing here prints or exits.
 * The two help functions merely return constant text, so an option that is added or changed has to
 * be edited in the parser and in both texts.
 */
#include "options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Accepts text only if the whole of it is one decimal number within low and high, both ends
// included. On failure value keeps what it held before. strtol skips leading white space and takes
// a sign, so " 7" and "+7" both pass as 7, while "7ms" fails.
bool toNumber(const char *text, long low, long high, long &value)
{
    // The empty string needs its own test: strtol would return 0 with end already at the
    // terminator, and the check below would take that for a valid zero. Null stands for an option
    // with no argument after it.
    if (!text || !*text)
        return false;
    // strtol sets errno on overflow but never clears it on success, so a value left by an earlier
    // call would make a good number look bad.
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Three failures meet here: a number too large for long (errno), characters left over after
    // the digits, and a value outside the range. Text with no digits, such as "abc", leaves end at
    // its start, so it is caught as leftover characters.
    if (errno != 0 || *end != '\0' || v < low || v > high)
        return false;
    value = v;
    return true;
}

// Gives 0 to 15 for a hex digit of either case and -1 for any other character. Since 0 is a valid
// digit, callers have to test for a negative result, not for zero.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// One pass over text, copying plain characters and turning each escape into a single byte. When it
// returns false, bytes holds what was decoded before the bad escape, so it is usable only after
// true. error is written only on failure. text and bytes must be different strings, because bytes
// is emptied before text is read.
bool decodeEscapes(const std::string &text, std::string &bytes, std::string &error)
{
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // Steps from the backslash to the character that names the escape. The bound is checked in
        // the same step, so a backslash at the very end is reported and the switch below always
        // has a character to look at.
        if (++i == text.size()) {
            error = "a lone backslash ends the text";
            return false;
        }
        switch (text[i]) {
        case 'r': bytes += '\r'; break;
        case 'n': bytes += '\n'; break;
        case 't': bytes += '\t'; break;
        // Appended as a char, so the NUL counts towards the string's length; users of the result
        // must go by size(), not by a terminator. This is not an octal escape: "\012" gives a NUL
        // followed by the characters 1 and 2.
        case '0': bytes += '\0'; break;
        case '\\': bytes += '\\'; break;
        case 'x': {
            // i is at the x, so the digits are at i + 1 and i + 2. Each index is compared with the
            // size before it is used; a digit missing at the end of the text becomes -1 and fails
            // just like a character that is not hex.
            const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                error = "\\x wants exactly two hex digits";
                return false;
            }
            // The first digit is the upper half of the byte: "\x1f" gives 1 * 16 + 15 = 31. The
            // largest result is 15 * 16 + 15 = 255, so it always fits in one byte.
            bytes += char(high * 16 + low);
            // Leaves i on the second digit, and the loop's own ++i moves past it. Exactly two
            // digits are consumed, so "\x0a5" is byte 10 followed by the character 5.
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + text[i];
            return false;
        }
    }
    return true;
}

// Starts at argv[1] and stops at the first error. Options are written into o as they are met, so
// after a false return o may be partly filled. Fields whose option is absent are not touched,
// which leaves the defaults of Options in force. When an option is repeated, the last value wins.
bool parseOptions(int argc, char **argv, Options &o, std::string &error)
{
    // Large enough for any test of a reply that overruns the panel, small enough to
    // stay a test: the flood is produced piece by piece, never held whole.
    constexpr long maxFlood = 64L * 1024 * 1024;
    // Ten minutes, 600000 ms, which fits an int and so makes the narrowing into delayMs lossless.
    constexpr long maxDelayMs = 10L * 60 * 1000;
    // One thousand million stays below 2147483647, so the product and the counters fit even where
    // long has 32 bits.
    constexpr long maxCount = 1000L * 1000 * 1000;

    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Only a look ahead: i moves on only in the branches that use the value, so a plain flag
        // leaves the next argument to be read as an option. It is null when the option comes last.
        // No check is made for leading dashes, so in "--link --silent" the path is "--silent".
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        // Shared by the numeric options. It captures by reference, so on success the number is in
        // n and i has moved past the value; on failure error names the option and its range, e.g.
        // "--initial wants a whole number from 0 to 15".
        auto wantNumber = [&](long low, long high) {
            if (!toNumber(value, low, high, n)) {
                error = name + " wants a whole number from " + std::to_string(low) + " to "
                    + std::to_string(high);
                return false;
            }
            // Consumes the value. For "--delay 200" at i = 1 this makes i 2, and the loop then
            // goes on at 3. Without it "200" would be read next and refused as an unknown option.
            ++i;
            return true;
        };

        if (name == "--help" || name == "-h") {
            // Parsing continues after this flag, so "--help --bogus" still returns false. The
            // caller acts on the flag once the whole line has been accepted.
            o.help = true;
        } else if (name == "--version" || name == "-V") {
            o.version = true;
        } else if (name == "--silent") {
            o.silent = true;
        } else if (name == "--one-byte") {
            o.oneByte = true;
        } else if (name == "--stdin-control") {
            o.stdinControl = true;
        } else if (name == "--timestamps") {
            o.timestamps = true;
        } else if (name == "--device") {
            // An empty path is refused because an empty device in Options already means a
            // pseudo-terminal; letting it through would silently select that instead of reporting
            // the mistake.
            if (!value || !*value) {
                error = "--device wants a path";
                return false;
            }
            o.device = value;
            ++i;
        } else if (name == "--link") {
            // Empty is the field's value for no link at all, so an explicit empty path is an error
            // here as well.
            if (!value || !*value) {
                error = "--link wants a path";
                return false;
            }
            o.link = value;
            ++i;
        } else if (name == "--reply") {
            // Unlike the paths, an empty text is accepted: --reply "" asks for an answer of no
            // bytes. Only a missing argument is an error.
            if (!value) {
                error = "--reply wants a text";
                return false;
            }
            // Kept apart from error so that the decoder's message, which knows nothing of options,
            // can be given the option's name in front: "--reply: a lone backslash ends the text".
            std::string why;
            // Decodes straight into the options. The decoder empties its target first, so a second
            // --reply replaces the first instead of adding to it.
            if (!decodeEscapes(value, o.reply, why)) {
                error = "--reply: " + why;
                return false;
            }
            // Records that a reply was given, since an empty o.reply cannot tell an empty answer
            // from the absence of the option.
            o.hasReply = true;
            ++i;
        } else if (name == "--delay") {
            if (!wantNumber(0, maxDelayMs))
                return false;
            o.delayMs = int(n);
        } else if (name == "--flood") {
            // Starts at 1 because 0 in the field means no flood. The lower bound also keeps the
            // conversion to the unsigned size_t free of negative values.
            if (!wantNumber(1, maxFlood))
                return false;
            o.flood = std::size_t(n);
        } else if (name == "--initial") {
            // Four outputs, one bit each, give 0 to 15; 5 is binary 0101, so bits 0 and 2 start
            // on. Both help texts quote this range.
            if (!wantNumber(0, 15))
                return false;
            o.initial = unsigned(n);
        } else if (name == "--hangup-after") {
            // The count starts at 1, the first command; 0 is kept as the field's "never" and
            // cannot be asked for explicitly. The same holds for --exit-after below.
            if (!wantNumber(1, maxCount))
                return false;
            o.hangupAfter = n;
        } else if (name == "--exit-after") {
            if (!wantNumber(1, maxCount))
                return false;
            o.exitAfter = n;
        } else if (name == "--faulty") {
            // Here 0 in the field means that the faults hold for all commands, the opposite of
            // none, so typing 0 is refused rather than given that meaning.
            if (!wantNumber(1, maxCount))
                return false;
            o.faultyFor = n;
        } else {
            // Names are compared whole, so "--delay=200", abbreviations and stray positional
            // arguments all end up here.
            error = "unknown option " + name + " (see --help)";
            return false;
        }
    }
    return true;
}

// Returns a pointer to a string literal, which lasts as long as the program; the caller must
// neither free nor change it.
const char *helpText()
{
    // A raw literal, so the backslashes in the examples are shown just as a user types them. Text
    // added here must not contain a closing parenthesis directly followed by a double quote, which
    // would end the literal. The text begins right after the opening parenthesis, so no blank line
    // comes first, and it ends with its own line feed.
    return R"(NAME
    morvane-board-sim - stand-in for the four-output board on a serial line

SYNOPSIS
    morvane-board-sim [--device PATH] [--link PATH] [--initial STATE] [--silent] [--delay MS]
                      [--one-byte] [--reply TEXT] [--flood BYTES]
                      [--hangup-after N] [--exit-after N] [--faulty N]
                      [--stdin-control] [--timestamps]
    morvane-board-sim --help
    morvane-board-sim --version

DESCRIPTION
    Behaves like the board: it keeps four outputs (bits 0 to 3) and takes channel
    commands of exactly three bytes, "L", the channel digit 1 to 4, then 1 (on) or
    0 (off), with no line end. Commands may arrive split across reads or several in
    one read. After each command it answers with the outputs as a decimal number
    followed by CR LF, e.g. "5\r\n". Other bytes are ignored; a broken command is
    dropped and reading starts again at the next "L".

    By default it opens a pseudo-terminal and serves its master side; the panel opens
    the slave side like a serial port. The first line on stdout is the path to open
    (e.g. /dev/pts/7). The simulator holds the slave open itself, so the panel may
    close and reopen it between exchanges as often as it likes.

OPTIONS
    --device PATH      Serve an existing device (a real serial port) instead of a
                       pseudo-terminal. It is set raw and keeps the speed, framing and
                       flow control given with stty. Its path is the first line on
                       stdout.
    --link PATH        Make PATH a symbolic link to the line (the pty, or the device of
                       --device) and remove it on exit, if it still points there. Bind
                       the panel's port to PATH rather than to /dev/pts/N: pty numbers
                       are reused within seconds, so a saved COM1=/dev/pts/N left over
                       from an earlier run opens whatever program owns that pty next
                       and writes commands into it, while a binding to the link finds
                       nothing once the simulator has gone. An existing link at PATH is
                       replaced; any other file there is left alone and the simulator
                       exits with status 1. A link left by a simulator that was killed
                       (SIGKILL) stays behind.
    --initial STATE    Start with the outputs at STATE, 0 to 15 (default 0).
    --silent           Never answer.
    --delay MS         Answer MS milliseconds after the command; commands that
                       arrive meanwhile are still read and answered in turn.
    --one-byte         Send only the first byte of each answer.
    --reply TEXT       Answer TEXT in place of the outputs' state (the outputs still
                       switch). Escapes: \r \n \t \0 \\ and \xHH with two hex
                       digits, so "\x00\xff" sends a NUL and a 0xFF byte.
    --flood BYTES      Answer with BYTES bytes of the repeating pattern
                       0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ, written as the line
                       takes them while commands go on being read.
    --hangup-after N   On the Nth command, close the line at once and exit, without
                       answering it: the panel sees the line go away.
    --exit-after N     Exit once the Nth command is answered and the answer has
                       been read (or after 2 s if nobody reads it).
    --faulty N         --silent, --delay, --one-byte, --reply and --flood hold for
                       the first N commands only; later commands are answered at
                       once, like a healthy board. Shows whether a fault leaves
                       anything behind for the exchanges after it.
    --stdin-control    Exit when stdin reaches end of file, so that the simulator
                       ends with the process that started it. Otherwise stdin is
                       not read.
    --timestamps       After each answer has been written whole, print
                       "tx NANOSECONDS" with the system's monotonic clock, so that
                       a benchmark can time the panel from the answer on.
    --help, -h         Show this text.
    --version, -V      Show the version, the same as the panel's.

OUTPUT
    One line per event, flushed at once:
    /dev/pts/7         first line: the device to open
    rx L31 speed=19200 data=8 parity=n stop=2 crtscts=1 ixon=1 ixoff=1
                       a command, with the line settings in force when it came
                       (parity n, e, o, m or s)
    junk 0d0a          bytes that were not part of a command, in hex
    overflow L31       an answer dropped because too many were still unsent

NOTES
    On a Linux pseudo-terminal the kernel always forces 8 data bits and no parity,
    so "data" and "parity" report 8 and n whatever the panel asked for; speed, stop
    bits and flow control are reported as set, non-standard rates included. Use
    --device with a real serial port to see data bits and parity.

    An answer the panel has not read when it closes the line stays queued and is
    read at the start of its next exchange, unless the panel discards its input
    when it opens the port.

EXIT STATUS
    0 on SIGTERM, SIGINT, SIGHUP, --exit-after, --hangup-after or the end of stdin
    with --stdin-control; 1 when the line cannot be opened or goes away; 2 on a bad
    command line.

EXAMPLE
    morvane-board-sim --initial 5 --delay 200
    morvane-board-sim --link "${XDG_RUNTIME_DIR:-/tmp}/morvane-board"
)";
}

// Carries the same content and the same lifetime as helpText. Option names and the words of the
// event lines (rx, junk, overflow, tx) stay untranslated because they are what is typed and
// printed; only the prose and the placeholders differ.
const char *italianHelpText()
{
    // Raw for the same reason as the English text. The accented letters take more than one byte
    // each in UTF-8, so columns have to be lined up by characters, not by bytes.
    return R"(NOME
    morvane-board-sim - sostituto della scheda a quattro uscite su linea seriale

SINTASSI
    morvane-board-sim [--device PERCORSO] [--link PERCORSO] [--initial STATO] [--silent]
                      [--delay MS] [--one-byte] [--reply TESTO] [--flood BYTE]
                      [--hangup-after N] [--exit-after N] [--faulty N]
                      [--stdin-control] [--timestamps]
    morvane-board-sim --help
    morvane-board-sim --version

DESCRIZIONE
    Si comporta come la scheda: tiene quattro uscite (bit da 0 a 3) e accetta comandi
    di canale di esattamente tre byte, "L", la cifra del canale da 1 a 4, poi 1
    (acceso) o 0 (spento), senza fine riga. I comandi possono arrivare spezzati fra
    più letture o in più d'uno per lettura. Dopo ogni comando risponde con le uscite
    come numero decimale seguito da CR LF, per esempio "5\r\n". Gli altri byte sono
    ignorati; un comando spezzato è scartato e la lettura riparte dalla "L" seguente.

    Normalmente apre uno pseudo-terminale e ne serve il lato master; il pannello apre
    il lato slave come una porta seriale. La prima riga sullo standard output è il
    percorso da aprire (per esempio /dev/pts/7). Il simulatore tiene aperto il lato
    slave, così il pannello può chiuderlo e riaprirlo fra uno scambio e l'altro
    quante volte vuole.

OPZIONI
    --device PERCORSO  Serve un dispositivo esistente (una vera porta seriale) invece
                       di uno pseudo-terminale. È messo in modo raw e tiene velocità,
                       formato e controllo di flusso dati con stty. Il suo percorso è
                       la prima riga sullo standard output.
    --link PERCORSO    Fa di PERCORSO un collegamento simbolico alla linea (lo
                       pseudo-terminale, o il dispositivo di --device) e lo toglie
                       all'uscita, se punta ancora lì. Associare la porta del pannello
                       a PERCORSO invece che a /dev/pts/N: i numeri degli
                       pseudo-terminali sono riusati in pochi secondi, così un
                       COM1=/dev/pts/N salvato e rimasto da un'esecuzione precedente
                       apre il programma che ha quel terminale dopo e gli scrive i
                       comandi, mentre un'associazione al collegamento non trova nulla
                       quando il simulatore non c'è più. Un collegamento già presente
                       a PERCORSO è sostituito; ogni altro file lì è lasciato stare e il
                       simulatore esce con stato 1. Il collegamento di un simulatore
                       ucciso (SIGKILL) resta.
    --initial STATO    Parte con le uscite a STATO, da 0 a 15 (predefinito 0).
    --silent           Non risponde mai.
    --delay MS         Risponde MS millisecondi dopo il comando; i comandi che arrivano
                       nel frattempo sono comunque letti e ricevono risposta a turno.
    --one-byte         Manda solo il primo byte di ogni risposta.
    --reply TESTO      Risponde TESTO invece dello stato delle uscite (le uscite
                       cambiano comunque). Sequenze: \r \n \t \0 \\ e \xHH con due
                       cifre esadecimali, così "\x00\xff" manda un NUL e un byte 0xFF.
    --flood BYTE       Risponde con BYTE byte dello schema ripetuto
                       0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ, scritti man mano che la
                       linea li prende, mentre i comandi continuano a essere letti.
    --hangup-after N   All'N-esimo comando chiude subito la linea ed esce, senza
                       rispondere: il pannello vede sparire la linea.
    --exit-after N     Esce quando l'N-esimo comando ha avuto risposta e la risposta
                       è stata letta (o dopo 2 s se nessuno la legge).
    --faulty N         --silent, --delay, --one-byte, --reply e --flood valgono solo
                       per i primi N comandi; i successivi ricevono risposta subito,
                       come da una scheda sana. Mostra se un guasto lascia qualcosa
                       agli scambi che seguono.
    --stdin-control    Esce quando lo standard input arriva alla fine, così il
                       simulatore termina con il processo che l'ha avviato. Altrimenti
                       lo standard input non è letto.
    --timestamps       Dopo ogni risposta scritta per intero stampa
                       "tx NANOSECONDI" con l'orologio monotono del sistema, così un
                       benchmark può misurare il pannello a partire dalla risposta.
    --help, -h         Mostra questo testo.
    --version, -V      Mostra la versione, la stessa del pannello.

USCITA
    Una riga per evento, scritta subito:
    /dev/pts/7         prima riga: il dispositivo da aprire
    rx L31 speed=19200 data=8 parity=n stop=2 crtscts=1 ixon=1 ixoff=1
                       un comando, con le impostazioni della linea in vigore quando
                       è arrivato (parità n, e, o, m o s)
    junk 0d0a          byte che non facevano parte di un comando, in esadecimale
    overflow L31       una risposta scartata perché troppe erano ancora da mandare

NOTE
    Su uno pseudo-terminale Linux il kernel impone sempre 8 bit di dati e nessuna
    parità, così "data" e "parity" riportano 8 e n qualunque cosa abbia chiesto il
    pannello; velocità, bit di stop e controllo di flusso sono riportati come
    impostati, velocità non standard comprese. Usare --device con una vera porta
    seriale per vedere bit di dati e parità.

    Una risposta che il pannello non ha letto quando chiude la linea resta in coda e
    viene letta all'inizio dello scambio seguente, a meno che il pannello non scarti
    l'ingresso quando apre la porta.

STATO DI USCITA
    0 con SIGTERM, SIGINT, SIGHUP, --exit-after, --hangup-after o la fine dello
    standard input con --stdin-control; 1 quando la linea non si apre o sparisce;
    2 per una riga di comando non valida.

ESEMPIO
    morvane-board-sim --initial 5 --delay 200
    morvane-board-sim --link "${XDG_RUNTIME_DIR:-/tmp}/morvane-board"
)";
}
