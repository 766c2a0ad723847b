#pragma once

// Serves the window events that are pending while the exchange waits for the board.
// The real pump sleeps until something happens (a byte, a window event) or until
// maxWaitSeconds have passed, so that waiting costs no CPU and still notices the
// answer at once.
class EventPump
{
public:
    virtual ~EventPump() = default;
    virtual void serve(double maxWaitSeconds) = 0;
};
