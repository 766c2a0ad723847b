#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

// What switches a board's outputs for the MQTT bridge: several outputs in one hold of the
// line, through the exchange, on the thread of the Qt event loop. The answer comes later,
// through done, so that the bridge never waits on the line.
class BoardSwitcher
{
public:
    struct Result
    {
        bool answered = false;
        QString error;  // why not, in the service's words; empty when answered
    };
    using Done = std::function<void(const Result &)>;

    virtual ~BoardSwitcher() = default;
    // outputs: 1 to 4, ascending, each once, with on or off.
    virtual void switchOutputs(qint16 com, const QList<QPair<int, bool>> &outputs, Done done) = 0;
};
