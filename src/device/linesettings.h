#pragma once

#include "base/error.h"

#include <QString>

// The port settings string "speed,parity,data,stop" (e.g. 9600,n,8,1 or 2400,o,7,1.5),
// parsed and validated in one place for the port, start-up and the settings window.
struct LineSettings
{
    enum class StopBits { One, OneAndHalf, Two };

    int baudRate = 9600;
    char parity = 'n';  // always lower case: n, e, o, m, s
    int dataBits = 8;   // 4 to 8
    StopBits stopBits = StopBits::One;

    struct Parsed;
    // Checks the form only; what a given line can do is the port's business.
    static Parsed parse(const QString &text);

    // The port's own form, parity letter in lower case.
    QString toString() const;

    friend bool operator==(const LineSettings &a, const LineSettings &b)
    {
        return a.baudRate == b.baudRate && a.parity == b.parity && a.dataBits == b.dataBits
            && a.stopBits == b.stopBits;
    }
    friend bool operator!=(const LineSettings &a, const LineSettings &b) { return !(a == b); }
};

struct LineSettings::Parsed
{
    LineSettings settings;
    Error error;
};

QDebug operator<<(QDebug d, const LineSettings &s);
