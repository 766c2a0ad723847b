#pragma once

#include "porterror.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// The serial line as the panel and the settings window see it: a handful of properties,
// each write of which either takes effect or fails with a PortError and leaves the old
// value in place. Reception is polled through inBufferCount() and input().
class SerialPort : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialPort() override = default;

    // 1-based port number; the port map turns it into a device.
    virtual qint16 commPort() const = 0;
    [[nodiscard]] virtual PortError setCommPort(qint16 number) = 0;

    // Settings string "speed,parity,data,stop"; read back with a lower-case parity letter.
    virtual QString settings() const = 0;
    [[nodiscard]] virtual PortError setSettings(const QString &settings) = 0;

    // Flow control: 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both.
    virtual int handshaking() const = 0;
    [[nodiscard]] virtual PortError setHandshaking(int mode) = 0;

    virtual bool portOpen() const = 0;
    [[nodiscard]] virtual PortError setPortOpen(bool open) = 0;

    // Queues bytes for sending without waiting for them to leave.
    [[nodiscard]] virtual PortError output(const QByteArray &bytes) = 0;
    virtual int inBufferCount() const = 0;
    // Everything received and not yet read; reading empties the receive buffer.
    virtual QByteArray input() = 0;

    // The error that closed the line behind the program's back (adapter pulled, far end
    // hung up); cleared by the next successful open.
    virtual PortError lineError() const = 0;

signals:
    // Emitted once when the line goes away while the port is open; the port is closed by then.
    void lineLost(const PortError &error);
};
