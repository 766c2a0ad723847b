#pragma once

#include "device/serialport.h"

#include <memory>

namespace Service {

// A port that stays open across several exchanges, so that a request for several outputs
// keeps the line for all of them: each exchange opens and closes it as always, but only
// the first open and release() reach the device.
class HeldLine final : public SerialPort
{
public:
    explicit HeldLine(std::shared_ptr<SerialPort> port) : m_port(std::move(port)) {}
    ~HeldLine() override { release(); }

    // Closes the device, once the last exchange of the hold is over.
    void release()
    {
        m_open = false;
        if (m_port->portOpen())
            [[maybe_unused]] Error e = m_port->setPortOpen(false);
    }

    qint16 commPort() const override { return m_port->commPort(); }
    Error setCommPort(qint16 number) override { return m_port->setCommPort(number); }
    QString settings() const override { return m_port->settings(); }
    Error setSettings(const QString &settings) override { return m_port->setSettings(settings); }
    int handshaking() const override { return m_port->handshaking(); }
    Error setHandshaking(int mode) override { return m_port->setHandshaking(mode); }
    bool portOpen() const override { return m_open && m_port->portOpen(); }
    Error setPortOpen(bool open) override
    {
        if (!open) {
            m_open = false;
            return {};
        }
        if (!m_port->portOpen()) {
            if (Error e = m_port->setPortOpen(true))
                return e;
        }
        m_open = m_port->portOpen();
        return {};
    }
    Error output(const QByteArray &bytes) override { return m_port->output(bytes); }
    int inBufferCount() const override { return m_port->inBufferCount(); }
    QByteArray input() override { return m_port->input(); }
    Error lineError() const override { return m_port->lineError(); }

private:
    std::shared_ptr<SerialPort> m_port;
    bool m_open = false;  // as the exchange sees it
};

} // namespace Service
