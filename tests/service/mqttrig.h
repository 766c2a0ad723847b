#pragma once

// What the MQTT bridge's tests against a real broker need: Debian's mosquitto on a free
// loopback port, a switching that runs the panel's exchange over the real port (to the
// simulator), and a client that stands for Home Assistant.

#include "device/exchange.h"
#include "device/qtclock.h"
#include "device/qteventpump.h"
#include "device/systemserialport.h"
#include "service/mqttmosquitto.h"
#include "service/mqttswitcher.h"
#include "support/fakes.h"

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <deque>
#include <thread>
#include <memory>

class BoardStates;

// mosquitto with a test configuration: a listener on 127.0.0.1 only, anonymous clients,
// nothing kept on disk. Killed with the object.
class MosquittoProcess
{
public:
    MosquittoProcess();
    ~MosquittoProcess();
    // On a free port the first time, on the same port after that.
    bool start();
    // SIGKILL, as a crash would end it: the clients learn of it only from the line.
    void kill();
    quint16 port() const { return m_port; }
    QString why() const { return m_why; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_why;
};

// A TCP relay on 127.0.0.1 to a port there, on a thread of its own, whose connections the
// test can cut: the broker stays, and only the bridge's line to it goes.
class TcpRelay
{
public:
    explicit TcpRelay(quint16 upstream);
    ~TcpRelay();
    quint16 port() const { return m_port; }
    // Down: every connection through it is closed, and new ones are closed at once.
    void setDown(bool down) { m_down = down; }

private:
    void run();
    quint16 m_upstream;
    quint16 m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_down{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The outputs switched through morvane's own exchange over the real port, one command
// after the other; the answers go into the shared record, as morvaned's switching does.
class LineSwitcher : public BoardSwitcher, private ExchangeView
{
public:
    LineSwitcher(const QString &device, BoardStates &states);
    ~LineSwitcher() override;
    void switchOutputs(qint16 com, const QList<QPair<int, bool>> &outputs, Done done) override;

private:
    struct Job
    {
        qint16 com;
        QList<QPair<int, bool>> outputs;
        Done done;
    };
    void runQueue();
    bool exchangeAbandoned() const override { return false; }
    void buttonLock(bool) override {}
    void ledStatus(qint16) override {}
    void setPortStateText(const QString &) override {}

    FakeStore m_store;
    SystemSerialPort m_port;
    QtClock m_clock;
    QtEventPump m_pump;
    FakeBoxes m_boxes;
    BoardStates &m_states;
    std::deque<Job> m_queue;
    bool m_running = false;
};

// A client of the broker that keeps every message it receives.
class MqttWatcher : public QObject
{
    Q_OBJECT
public:
    MqttWatcher(quint16 port, const QByteArray &clientId, const QList<QByteArray> &filters,
                int protocol = Service::MosquittoBroker::Mqtt5, int firstDelayMs = 1000);
    bool connected() const { return m_subscribed; }
    ~MqttWatcher() override;
    // Connected and subscribed, within timeoutMs.
    bool ready(int timeoutMs = 5000);
    bool publish(const QByteArray &topic, const QByteArray &payload, bool retain, int qos = 1);
    QList<MqttMessage> on(const QByteArray &topic) const;
    // The last payload on topic, waited for until it is payload.
    bool waitFor(const QByteArray &topic, const QByteArray &payload, int timeoutMs);
    QList<MqttMessage> messages;
    Service::MosquittoBroker broker;

private:
    QList<QByteArray> m_filters;
    bool m_subscribed = false;
};
