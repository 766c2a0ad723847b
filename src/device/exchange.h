#pragma once

#include "base/error.h"
#include "device/safety.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "device/channel.h"

#include <optional>

class BoardStates;
class Clock;
class EventPump;
class MessageBoxes;
class SerialPort;

// What the exchange needs from the window it runs for.
class ExchangeView
{
public:
    virtual ~ExchangeView() = default;
    // True once the window has been closed; after that the exchange touches neither the
    // window nor the port again.
    virtual bool exchangeAbandoned() const = 0;
    virtual void buttonLock(bool enable) = 0;
    virtual void ledStatus(qint16 value) = 0;
    virtual void setPortStateText(const QString &text) = 0;
    // Why the last click could not open the port, in plain words, or empty once a click
    // opened it. A failed open shows no box, so this is where the user finds out why
    // nothing happened.
    virtual void setPortStateDetail(const QString &detail) { Q_UNUSED(detail) }
};

// How one exchange ended, for a caller without lamps (the command-line program); the
// panel shows all of it through the view and the boxes and ignores this.
struct ExchangeResult
{
    enum Outcome {
        Answered,       // value holds the status value, painted through ledStatus
        NoAnswer,       // nothing came back before the wait ended, or only late answers
        NotOpened,      // error says why (after the wait, when held by another program);
                        // nothing was sent
        LineFailed,     // the write failed or the line went away; error says which
        NoStatusValue,  // a reply came whose leading number is no 16-bit status value
        AlreadyOpen,    // the port was open before the exchange: nothing was sent
        Abandoned,      // the window went away during the exchange
    };
    Outcome outcome = NotOpened;
    qint16 value = 0;
    QByteArray reply;  // everything read, at most Exchange::replyLimit bytes
    // Answers left out as late ones to an earlier command (they contradict this one), and
    // the last of them as it came.
    int lateAnswers = 0;
    QByteArray lateAnswer;
    Error error;
    // Why the command was not sent: an output of its interlock group could not be switched
    // off first (the outcome is that switch-off's). Empty when nothing held it back.
    QString interlockRefusal;
};

// One command/response exchange with the board: open, send, wait briefly for the answer
// while the windows stay responsive, paint it or warn, close.
//
// The reply is read as the board's answers (see Channel::answers). One whose bit for the
// commanded output contradicts the command came late, for an earlier command, and is left
// out; the last answer left is this command's. While only late answers (or nothing but line
// ends) have come, the wait goes on to its usual end. A reply with no number at all reads
// as 0, as it always has.
class Exchange
{
public:
    // The wait ends once this many bytes are waiting, or the clock is more than
    // timeLimit seconds past the start mark.
    static constexpr int answerThreshold = 2;
    static constexpr double timeLimit = 1.0;
    // A port held by another program (morvane-ctl or another panel, each holding it for one
    // exchange: at most about 1.5 s) is tried again every busyPause seconds for busyLimit
    // seconds, with the buttons locked and the window served, before the click gives up.
    static constexpr double busyLimit = 2.0;
    static constexpr double busyPause = 0.025;
    // The most bytes of one exchange's reply kept for reading, as many as the port holds.
    static constexpr int replyLimit = 1024;

    // What the reply read so far says about the command sent.
    struct Reading
    {
        enum Kind {
            Pending,        // no answer of this command's yet
            Value,          // value is this command's status value
            NoStatusValue,  // this command's answer is a number no status value holds
        };
        Kind kind = Pending;
        qint16 value = 0;
        int late = 0;
        QByteArray lateAnswer;
    };

    Exchange(SerialPort &port, ExchangeView &view, Clock &clock, EventPump &pump,
             MessageBoxes &boxes);

    ExchangeResult run(const QByteArray &cmd);

    // The record every program shares: each answer read goes into it, and a command waits
    // there for its output's turn (BoardStates::commandSpacingMs since the last command to
    // it, whoever sent that). None: nothing is recorded or paced.
    void setBoardStates(BoardStates *states) { m_states = states; }
    // The answer is waited for until the clock is seconds past the start mark, for a slow
    // link; timeLimit unless set. The panel keeps timeLimit.
    void setTimeLimit(double seconds) { m_timeLimit = seconds; }
    // The interlock groups: switching an output on first switches off each other output of
    // its group that is on or not known to be off, on the same hold of the line, and waits
    // the settings' waitMs before the command. None set, nothing changes.
    void setSafety(const Safety::Settings &safety) { m_safety = safety; }
    // Held, the line stays open after the exchange for the next one of the same caller,
    // which closes it: a port found open is taken as held rather than refused.
    void setHoldLine(bool hold) { m_holdLine = hold; }

    static QString connectedText(qint16 port);
    static QString disconnectedText(qint16 port);
    // Functions rather than constants, so that they are translated once the program's
    // language is loaded, not before main().
    static QString noAnswerTitle();
    static QString noAnswerText();

private:
    // Tries to open the port again while another program holds it; opening is the last
    // try's error. Returns false when the window went away while events were served.
    bool waitForLine(Error &opening);
    // Waits for the answer until the clock is timeLimit past mark. Returns false when the
    // window went away while events were served.
    bool wait(qint32 mark);
    // Seconds from start to now, across midnight.
    double since(double start) const;
    // Serves events until the output's last command is commandSpacingMs old; first locks
    // the buttons if they are not yet (locked). Returns false when the window went away.
    bool waitForTurn(qint16 com, int output, bool &locked);

    // One command sent on the open line and its reply read.
    struct Step
    {
        Reading reading;
        QByteArray reply;
        Error error;
        bool abandoned = false;
    };
    Step send(const QByteArray &cmd, const std::optional<Channel::Switching> &sent, qint16 com, bool &locked);
    // Serves events for ms; false when the window went away.
    bool pause(int ms);

    SerialPort &m_port;
    ExchangeView &m_view;
    Clock &m_clock;
    EventPump &m_pump;
    MessageBoxes &m_boxes;
    BoardStates *m_states = nullptr;
    double m_timeLimit = timeLimit;
    QDateTime m_turnAwaited;  // the last command to the output this exchange waited for
    bool m_holdLine = false;
    Safety::Settings m_safety;
};
