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

signals:
    // The record of com changed, by this program or another; told within a second.
    void changed(qint16 com);
};
