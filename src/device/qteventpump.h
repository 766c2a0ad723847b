#pragma once

#include "device/eventpump.h"

#include <QTimer>

// Serves events while the exchange waits, sleeping in the event loop until an event
// arrives (a received byte, a click, a repaint) or the wait's deadline comes. Needs only
// a QCoreApplication, so a program without windows waits the same way.
class QtEventPump final : public EventPump
{
public:
    QtEventPump();
    void serve(double maxWaitSeconds) override;

private:
    QTimer m_deadline;
};
