#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Ctl {

// What the program ends with, one status per kind of outcome so that a script can tell
// them apart; --help and the manual page list them.
enum ExitStatus {
    Answered = 0,
    NoAnswer = 1,
    UsageError = 2,
    NotOpened = 3,      // missing, not permitted, busy, or saved settings the line refuses
    LineFailed = 4,     // the write failed or the line went away
    NoStatusValue = 5,  // a reply came whose leading number is no status value
    SaveFailed = 6,     // map or unmap could not write the settings
    // All else went well, the switching done, but stdout did not take all that was printed
    // (closed, a full disk, a pipe nobody reads): a script reading the states got none.
    OutputLost = 7,
    // A pulse cut short by signal S ends with 128 + S. On Windows S is Ctrl+C's SIGINT (2),
    // Ctrl+Break's SIGBREAK (21), or 1 (SIGHUP's number) for the console closing.
    SignalBase = 128,
};

// The status the program ends with, once what it printed on stdout is known to have
// arrived or not. A failure of the work itself keeps its own status, which says more
// about the board than the loss of its report does; the loss is only told on stderr then.
int finalStatus(int status, bool outputWritten);

constexpr int firstChannel = 1;
constexpr int lastChannel = 4;
constexpr int firstPort = 1;
constexpr int lastPort = 16;
// A pulse lasts at most a day; longer is a job for cron's two lines.
constexpr int longestPulseMs = 86400 * 1000;
// --timeout: from a tenth of a second to ten minutes.
constexpr int shortestTimeoutMs = 100;
constexpr int longestTimeoutMs = 600 * 1000;

struct Args
{
    enum Command { Help, Version, Switch, Pulse, Ports, Map, Unmap, Name, State, Safety };
    // Safety: print the limits, or set one.
    enum SafetyVerb { ShowSafety, SetMaxOn, SetInterlock };

    // One output switched: "3 off".
    struct Step
    {
        int channel = 0;
        bool on = false;
        bool operator==(const Step &other) const { return channel == other.channel && on == other.on; }
    };

    Command command = Help;
    int channel = 0;        // Switch (its first step), Pulse, Name: 1 to 4
    bool on = false;        // Switch: its first step
    QList<Step> steps;      // Switch: every output in the order given, one line held
    std::optional<QString> name;  // Name: the text; none clears it
    int pulseMs = 0;        // Pulse
    int number = 0;         // Map, Unmap: the Com number, 1 to 16
    SafetyVerb safety = ShowSafety;
    std::optional<int> maxOnMs;        // SetMaxOn (with channel): none is off
    QList<QList<int>> groups;          // SetInterlock: empty is off
    QString device;         // Map: the device to bind; Switch, Pulse: --device
    std::optional<int> port;           // --port
    std::optional<QString> settings;   // --settings, as given
    bool json = false;      // also when refused, if --json was among the options
    bool quiet = false;     // --quiet: nothing on stdout, the status says it all
    bool force = false;     // Map: --force, a device that would otherwise be refused
    std::optional<int> timeoutMs;      // --timeout, for the answer
    // Why the arguments were refused, in Italian; empty when they were taken.
    QString error;

    bool ok() const { return error.isEmpty(); }
};

// The arguments without the program's name.
Args parseArgs(const QStringList &arguments);

// Why an output or a pulse's length is refused, in the words of the refusal of the
// arguments; morvaned answers with the same.
QString channelRefusal(const QString &text);
QString durationRefusal(const QString &text);

QString helpText();
QString versionText();

} // namespace Ctl
