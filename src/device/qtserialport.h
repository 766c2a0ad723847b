#pragma once

#include "device/linesettings.h"
#include "device/serialport.h"

#include <QSerialPort>

#include <functional>

// The real line, over QSerialPort. While closed it only holds its configuration and
// applies it when opened; while open a write takes effect at once or is rolled back.
class QtSerialPort final : public SerialPort
{
    Q_OBJECT
public:
    // The device a port number opens (the port map).
    using DeviceLookup = std::function<QString(qint16 number)>;

    explicit QtSerialPort(DeviceLookup portMap, QObject *parent = nullptr);
    ~QtSerialPort() override;

    qint16 commPort() const override { return m_number; }
    Error setCommPort(qint16 number) override;
    QString settings() const override { return m_line.toString(); }
    Error setSettings(const QString &settings) override;
    int handshaking() const override { return m_mode; }
    Error setHandshaking(int mode) override;
    bool portOpen() const override { return m_port.isOpen(); }
    Error setPortOpen(bool open) override;
    Error output(const QByteArray &bytes) override;
    int inBufferCount() const override;
    QByteArray input() override;
    Error lineError() const override { return m_lineError; }

    // What the port map opens for the current number; for messages and tooltips.
    QString deviceName() const;

private:
    static QString lockName(const QString &device);
    Error open();
    void close();
    Error apply(const LineSettings &line, int mode);
    Error applyNativeFlow(int mode);
    void onError(QSerialPort::SerialPortError error);
    Error failure(int code, const QString &what) const;

    DeviceLookup m_portMap;
    QSerialPort m_port;
    qint16 m_number = 1;
    LineSettings m_line;
    int m_mode = 0;
    Error m_lineError;
    // Errors QSerialPort raises inside one of our own calls are that call's result,
    // not a sign that the line went away.
    int m_callDepth = 0;
    int m_errno = 0;  // errno when QSerialPort last raised an error inside our call
};
