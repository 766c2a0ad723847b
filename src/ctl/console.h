#pragma once

#include "device/exchange.h"
#include "device/messageboxes.h"

#include <QString>

#include <cstdio>
#include <optional>

// The terminal in place of the panel's window: output on stdout, messages on stderr.
namespace Console {

// One of the program's standard streams, remembering whether all that was written to it
// arrived: a script that reads the states must be told when they did not.
class Stream
{
public:
    explicit Stream(std::FILE *file) : m_file(file) {}

    // False when the text did not arrive whole, now or in an earlier write.
    bool write(const QString &text);
    // Closed when the program started (on POSIX its number has been given to /dev/null
    // since): whatever is written goes nowhere, and counts as lost.
    void markClosed() { m_closed = true; }
    bool closed() const { return m_closed; }
    // Nothing written to it was lost.
    bool intact() const { return !m_lost; }

private:
    std::FILE *m_file;
    bool m_closed = false;
    bool m_lost = false;
};

Stream &standardOutput();
Stream &standardError();

// text to stdout; whether it arrived is standardOutput().intact().
void out(const QString &text);
// "morvane-ctl: " + text + a line end, on stderr.
void error(const QString &text);
// text + a line end, on stderr: a line that follows a message.
void hint(const QString &text);
// What was lost on stdout, in a message's words; empty when nothing was.
QString outputLoss();
// The text of the last error() since the program started, without the program's name.
QString lastError();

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
    explicit ConsoleBoxes(QString port) : m_port(std::move(port)) {}
    void warning(const QString &title, const QString &text) override;

private:
    QString m_port;
};
