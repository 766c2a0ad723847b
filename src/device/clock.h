#pragma once

// Seconds since midnight with a fractional part; starts again from zero at midnight.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double secondsSinceMidnight() const = 0;
};
