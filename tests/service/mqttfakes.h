/*
 * Stands in for the broker, the shared record and the switching in memory, with no network or
 * serial line. What the code under test sends is kept in public lists for the test to read, while
 * connection, loss and incoming messages happen when the test calls accept(), lose() or deliver().
 * Subscriptions and messages are kept only while online is set, so accept() has to come before
 * them. The record and the switching answer within the call itself, so a test needs no waiting.
 */
#pragma once

// The broker, the shared record and the switching as the MQTT bridge's unit tests lay
// them out.

#include "device/boardstate.h"
#include "service/mqttbroker.h"
#include "service/mqttswitcher.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>

class FakeBroker : public MqttBroker
{
    Q_OBJECT
public:
    struct Sent
    {
        QByteArray topic;
        QByteArray payload;
        int qos = 0;
        bool retain = false;
    };
    struct Subscription
    {
        QByteArray filter;
        int qos = 0;
        bool retainAsPublished = false;
    };
    QList<Sent> published;
    QList<Subscription> subscriptions;
    bool online = false;
    int starts = 0;
    int stops = 0;

    void start() override { ++starts; }
    void stop() override
    {
        ++stops;
        online = false;
    }
    bool subscribe(const QByteArray &filter, int qos, bool retainAsPublished) override
    {
        // Offline, the call leaves no trace in the list and returns false.
        if (online)
            subscriptions.append({filter, qos, retainAsPublished});
        return online;
    }
    bool publish(const QByteArray &topic, const QByteArray &payload, int qos, bool retain) override
    {
        if (online)
            published.append({topic, payload, qos, retain});
        return online;
    }

    void accept(int protocol = Mqtt5)
    {
        // Set before the signal, because directly connected slots run inside emit and may
        // subscribe or publish at once.
        online = true;
        emit connected(protocol);
    }
    void lose()
    {
        online = false;
        emit disconnected(QStringLiteral("connessione caduta"));
    }
    void deliver(const QByteArray &topic, const QByteArray &payload, bool retained = false)
    {
        emit received({topic, payload, retained});
    }
    QList<Sent> to(const QByteArray &topic) const
    {
        QList<Sent> found;
        for (const Sent &s : published) {
            if (s.topic == topic)
                found.append(s);
        }
        return found;
    }
};

class FakeStates : public BoardStates
{
    Q_OBJECT
public:
    QHash<qint16, qint16> values;
    BoardState state(qint16 com) const override
    {
        BoardState s;
        s.com = com;
        // A board never recorded keeps BoardState's default status, which sets it apart from one
        // recorded as 0.
        if (values.contains(com))
            s.status = values.value(com);
        return s;
    }
    void record(qint16 com, qint16 status) override
    {
        values.insert(com, status);
        emit changed(com);
    }
};

class RecordingSwitcher : public BoardSwitcher
{
public:
    struct Call
    {
        qint16 com = 0;
        QList<QPair<int, bool>> outputs;
    };
    QList<Call> calls;
    Result answer{true, {}};
    void switchOutputs(qint16 com, const QList<QPair<int, bool>> &outputs, Done done) override
    {
        calls.append({com, outputs});
        // Runs before switchOutputs returns, so the caller's state must be ready by then.
        done(answer);
    }
};
