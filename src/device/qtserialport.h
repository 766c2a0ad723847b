#pragma once

#include "linesettings.h"
#include "serialport.h"

#include <QSerialPort>

class SettingsStore;

// The real line, over QSerialPort. While closed it only holds its configuration and
// applies it when opened; while open a write takes effect at once or is rolled back.
class QtSerialPort final : public SerialPort
{
    Q_OBJECT
public:
    // The store supplies the port map; it must outlive the port.
    explicit QtSerialPort(const SettingsStore &portMap, QObject *parent = nullptr);
    ~QtSerialPort() override;

    qint16 commPort() const override { return m_number; }
    PortError setCommPort(qint16 number) override;
    QString settings() const override { return m_line.toString(); }
    PortError setSettings(const QString &settings) override;
    int handshaking() const override { return m_mode; }
    PortError setHandshaking(int mode) override;
    bool portOpen() const override { return m_port.isOpen(); }
    PortError setPortOpen(bool open) override;
    PortError output(const QByteArray &bytes) override;
    int inBufferCount() const override;
    QByteArray input() override;
    PortError lineError() const override { return m_lineError; }

    // What the port map opens for the current number; for messages and tooltips.
    QString deviceName() const;

private:
    PortError open();
    void close();
    PortError apply(const LineSettings &line, int mode);
    PortError applyNativeFlow(int mode);
    void onError(QSerialPort::SerialPortError error);
    PortError failure(int code, const QString &what) const;

    const SettingsStore &m_portMap;
    QSerialPort m_port;
    qint16 m_number = 1;
    LineSettings m_line;
    int m_mode = 0;
    PortError m_lineError;
    // Errors QSerialPort raises inside one of our own calls are that call's result,
    // not a sign that the line went away.
    int m_callDepth = 0;
};
