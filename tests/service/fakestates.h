#pragma once

#include "device/boardstate.h"

#include <QHash>
#include <QList>

// The shared record as a test keeps it: what was recorded, in order, told at once.
class FakeStates final : public BoardStates
{
public:
    QList<QPair<qint16, qint16>> recorded;
    QHash<qint16, BoardState> states;
    // The last command to each output, by com * 8 + output, whoever sent it.
    QHash<int, QDateTime> commands;

    QDateTime lastCommand(qint16 com, int output) const override { return commands.value(com * 8 + output); }
    void recordCommand(qint16 com, int output) override { commands.insert(com * 8 + output, now()); }

    BoardState state(qint16 com) const override
    {
        BoardState s = states.value(com);
        s.com = com;
        return s;
    }
    void record(qint16 com, qint16 status) override
    {
        recorded.append({com, status});
        // Another program's answer comes the same way, through the record; this one's
        // comes after the command it answers.
        put(com, status, QStringLiteral("morvaned"), now());
    }
    void put(qint16 com, qint16 status, const QString &program,
             const QDateTime &updated = QDateTime(QDate(2026, 12, 24), QTime(22, 0), Qt::UTC))
    {
        BoardState &s = states[com];
        s.status = status;
        s.updated = updated;
        s.program = program;
        emit changed(com);
    }
};
