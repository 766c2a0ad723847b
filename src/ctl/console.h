#pragma once

#include "device/exchange.h"
#include "device/messageboxes.h"

#include <QString>

#include <cstdio>
#include <optional>

// The terminal in place of the panel's window: output on stdout, messages on stderr.
namespace Console {

// Where one of the run's streams goes, and whether all that was written to it arrived: a
// script that reads the states must be told when they did not. The program's own streams
// are Streams; a test gives sinks of its own.
class Sink
{
public:
    virtual ~Sink() = default;
    // False when the text did not arrive whole, now or in an earlier write.
    virtual bool write(const QString &text) = 0;
    // Closed when the program started: whatever is written goes nowhere, and counts as lost.
    virtual bool closed() const = 0;
    // Nothing written to it was lost.
    virtual bool intact() const = 0;
};

// One of the program's standard streams.
class Stream final : public Sink
{
public:
    explicit Stream(std::FILE *file) : m_file(file) {}

    bool write(const QString &text) override;
    // On POSIX its number has been given to /dev/null since.
    void markClosed() { m_closed = true; }
    bool closed() const override { return m_closed; }
    bool intact() const override { return !m_lost; }

private:
    std::FILE *m_file;
    bool m_closed = false;
    bool m_lost = false;
};

// The run's output: the states on one sink, the messages on the other.
class Terminal
{
public:
    Terminal(Sink &out, Sink &err) : m_out(out), m_err(err) {}

    // text to the output; whether it arrived is told by outputLoss().
    void out(const QString &text);
    // "morvane-ctl: " + text + a line end, to the messages.
    void error(const QString &text);
    // text + a line end, to the messages: a line that follows a message.
    void hint(const QString &text);
    // What was lost of the output, in a message's words; empty when nothing was.
    QString outputLoss() const;
    // The text of the last error() of the run, without the program's name.
    QString lastError() const { return m_lastError; }

private:
    Sink &m_out;
    Sink &m_err;
    QString m_lastError;
};

// --json's one line for a run that failed: the exit status, the message as stderr has it,
// the port and its device (null where the run did not get as far as choosing them), then
// fields, the board's last report where it gave one.
QString failureObject(int status, const QString &message, const std::optional<QString> &port,
                      const std::optional<QString> &device, const QString &fields = QString());
// text as a JSON string, quotes included: ", \ and control characters escaped, the rest
// left for UTF-8 to carry.
QString jsonString(const QString &text);
// Outside bytes (the board's reply) as a message may quote them: at most 40 characters,
// bytes that are not printable ASCII written as \xNN.
QString quoted(const QByteArray &bytes);

} // namespace Console

// The exchange's view with no window: nothing to lock or paint; the reason a port did not
// open is kept for the one message printed once the retries are over.
class ConsoleView final : public ExchangeView
{
public:
    bool exchangeAbandoned() const override { return false; }
    void buttonLock(bool) override {}
    void ledStatus(qint16) override {}
    void setPortStateText(const QString &) override {}
    void setPortStateDetail(const QString &detail) override { m_detail = detail; }
    QString detail() const { return m_detail; }

private:
    QString m_detail;
};

// The exchange's warnings as messages on stderr. The port's own errors come titled with
// the application's name and already name the port; the exchange's own warning does not,
// so the port is added to it.
class ConsoleBoxes final : public MessageBoxes
{
public:
    ConsoleBoxes(Console::Terminal &terminal, QString port) : m_terminal(terminal), m_port(std::move(port)) {}
    void warning(const QString &title, const QString &text) override;

private:
    Console::Terminal &m_terminal;
    QString m_port;
};
