#pragma once

#include "device/clock.h"
#include "device/eventpump.h"
#include "device/messageboxes.h"

#include <QTimer>

// The real clock: local time of day, with milliseconds.
class QtClock final : public Clock
{
public:
    double secondsSinceMidnight() const override;
};

// Serves window events while the exchange waits, sleeping in the event loop until an
// event arrives (a received byte, a click, a repaint) or the wait's deadline comes.
class QtEventPump final : public EventPump
{
public:
    QtEventPump();
    void serve(double maxWaitSeconds) override;

private:
    QTimer m_deadline;
};

class QtMessageBoxes final : public MessageBoxes
{
public:
    void warning(const QString &title, const QString &text) override;
};
