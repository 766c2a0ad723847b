#pragma once

#include "device/portmap.h"
#include "device/serialport.h"

#include <functional>
#include <memory>

// The real line. While closed it only holds its configuration and applies it when
// opened; while open a write takes effect at once or is rolled back.
//
// One class, one implementation file per platform: on POSIX the device is opened and set
// up through termios here, so that the open follows the project's lock rule (linelock.h)
// and nothing at the device's path can make it block; on Windows it is QSerialPort, and
// the system keeps a port to the one program that opened it.
class SystemSerialPort final : public SerialPort
{
    Q_OBJECT
public:
    // What a port number opens (the port map).
    using DeviceLookup = std::function<PortTarget(qint16 number)>;

    explicit SystemSerialPort(DeviceLookup portMap, QObject *parent = nullptr);
    ~SystemSerialPort() override;

    qint16 commPort() const override;
    Error setCommPort(qint16 number) override;
    QString settings() const override;
    Error setSettings(const QString &settings) override;
    int handshaking() const override;
    Error setHandshaking(int mode) override;
    bool portOpen() const override;
    Error setPortOpen(bool open) override;
    Error output(const QByteArray &bytes) override;
    int inBufferCount() const override;
    QByteArray input() override;
    Error lineError() const override;

    // What the port map opens for the current number; for messages and tooltips.
    QString deviceName() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
