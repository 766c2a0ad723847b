#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

// What the board last answered on one Com port, as the program that read it recorded it.
struct BoardState
{
    qint16 com = 0;
    std::optional<qint16> status;  // empty until some program has read an answer
    QDateTime updated;             // when it was read, in UTC; invalid while status is empty
    QString program;               // who read it: "morvane", "morvane-ctl" or "morvaned"
};

// One record of the board's answers, shared by every program of the user. The board
// cannot be asked for its state, so each program that reads an answer records it here,
// and the others learn of it from here.
class BoardStates : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~BoardStates() override = default;

    virtual BoardState state(qint16 com) const = 0;
    // An answer just read by this program. A reader sees the record before it or after
    // it, never a part of it.
    virtual void record(qint16 com, qint16 status) = 0;

    // Commands to one output are kept at least this far apart, whoever sends them: a relay
    // pulsed faster wears out in hours. A command that comes sooner waits for its turn.
    static constexpr int commandSpacingMs = 100;
    // When a command was last sent to output (1 to 4) of com, by any program; invalid when
    // none is known. A record without commands keeps none and paces nothing.
    virtual QDateTime lastCommand(qint16 com, int output) const
    {
        Q_UNUSED(com)
        Q_UNUSED(output)
        return {};
    }
    // A command just sent to output of com by this program.
    virtual void recordCommand(qint16 com, int output)
    {
        Q_UNUSED(com)
        Q_UNUSED(output)
    }
    // The time lastCommand() is told in: now, in UTC.
    virtual QDateTime now() const { return QDateTime::currentDateTimeUtc(); }

signals:
    // The record of com changed, by this program or another; told within a second.
    void changed(qint16 com);
};
