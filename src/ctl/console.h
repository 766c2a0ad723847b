#pragma once

#include "device/exchange.h"
#include "device/messageboxes.h"

#include <QString>

// The terminal in place of the panel's window: output on stdout, messages on stderr.
namespace Console {

void out(const QString &text);
// "morvane-ctl: " + text + a line end, on stderr.
void error(const QString &text);
// text + a line end, on stderr: a line that follows a message.
void hint(const QString &text);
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
