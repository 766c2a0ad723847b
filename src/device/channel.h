#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

namespace Channel {

constexpr int count = 4;

// "L", the channel digit 1..4, then "1" for on or "0" for off; nothing after it.
QByteArray command(int index, bool on);

// Lamp i shows bit i of the value's 16-bit two's-complement pattern.
std::array<bool, count> lampStates(qint16 value);

// The leading number of the board's reply: blanks, tabs and line feeds are skipped
// anywhere; sign, fraction, exponent E or D; &H hex and &O octal; reading stops at the
// first character that cannot continue the number. A reply without a number gives 0.
double leadingNumber(QStringView reply);

// The leading number rounded to the nearest integer, ties to even, or nothing when the
// result does not fit a 16-bit status value.
std::optional<qint16> statusValue(QStringView reply);

} // namespace Channel
