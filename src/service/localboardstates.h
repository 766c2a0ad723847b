#pragma once

#include "device/boardstate.h"

#include <QHash>

namespace Service {

// The board's answers as this process alone has read them: the record morvaned keeps
// where no record shared with the other programs is built in.
class LocalBoardStates final : public BoardStates
{
public:
    using BoardStates::BoardStates;

    BoardState state(qint16 com) const override
    {
        BoardState s = m_states.value(com);
        s.com = com;
        return s;
    }
    void record(qint16 com, qint16 status) override
    {
        BoardState &s = m_states[com];
        s.com = com;
        s.status = status;
        s.updated = QDateTime::currentDateTimeUtc();
        s.program = QStringLiteral("morvaned");
        emit changed(com);
    }

private:
    QHash<qint16, BoardState> m_states;
};

} // namespace Service
