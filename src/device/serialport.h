#pragma once

#include "base/error.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// The serial line as the panel and the settings window see it: a handful of properties,
// each write of which either takes effect or fails with a Error and leaves the old
// value in place. Reception is polled through inBufferCount() and input().
class SerialPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialPort() override = default;

    // 1-based port number; the port map turns it into a device.
    virtual qint16 commPort() const = 0;
    [[nodiscard]] virtual Error setCommPort(qint16 number) = 0;

    // Settings string "speed,parity,data,stop"; read back with a lower-case parity letter.
    virtual QString settings() const = 0;
    [[nodiscard]] virtual Error setSettings(const QString &settings) = 0;

    // Flow control: 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both.
    virtual int handshaking() const = 0;
    [[nodiscard]] virtual Error setHandshaking(int mode) = 0;

    virtual bool portOpen() const = 0;
    [[nodiscard]] virtual Error setPortOpen(bool open) = 0;

    // Queues bytes for sending without waiting for them to leave.
    [[nodiscard]] virtual Error output(const QByteArray &bytes) = 0;
    virtual int inBufferCount() const = 0;
    // Everything received and not yet read; reading empties the receive buffer.
    virtual QByteArray input() = 0;

    // The error that closed the line behind the program's back (adapter pulled, far end
    // hung up): the port reads closed from then on. Cleared by the next successful open.
    virtual Error lineError() const = 0;
};
