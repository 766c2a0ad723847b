#pragma once

#include "service/api.h"

#include <QStringList>

// The boards as a test lays them out: Com1 and Com3, every switching answered as the test
// says, each call written down.
class FakeBackend final : public Service::Backend
{
public:
    QList<qint16> coms{1, 3};
    Service::SwitchReply reply;  // outcome and error for every switching; board filled in
    std::optional<qint16> status;
    QStringList calls;           // "switch 1 2:on 3:off", "pulse 1 4 500"

    QList<qint16> boards() const override { return coms; }
    Service::BoardView board(qint16 com) override
    {
        Service::BoardView view;
        view.com = com;
        view.status = status;
        if (status)
            view.updated = QDateTime(QDate(2026, 12, 24), QTime(23, 0, 1, 250), Qt::UTC);
        view.names = {QStringLiteral("Pompa \"A\""), QString(), QStringLiteral("Luce è"), QString()};
        return view;
    }
    Service::SwitchReply switchOutputs(qint16 com, const QList<QPair<int, bool>> &outputs) override
    {
        QString call = QStringLiteral("switch %1").arg(com);
        for (const auto &[output, on] : outputs)
            call += QStringLiteral(" %1:%2").arg(output).arg(on ? QStringLiteral("on") : QStringLiteral("off"));
        calls << call;
        Service::SwitchReply r = reply;
        r.board = board(com);
        return r;
    }
    void pulse(qint16 com, int output, int ms) override
    {
        calls << QStringLiteral("pulse %1 %2 %3").arg(com).arg(output).arg(ms);
    }
};
