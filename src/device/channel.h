#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace Channel {

constexpr int count = 4;

// "L", the channel digit 1..4, then "1" for on or "0" for off; nothing after it.
QByteArray command(int index, bool on);

// What a command asks of the board, read back from its bytes.
struct Switching
{
    int index = 0;  // 0..count-1
    bool on = false;
};
// Nothing for bytes that are not a command of the form above.
std::optional<Switching> switchingOf(const QByteArray &cmd);

// Lamp i shows bit i of the value's 16-bit two's-complement pattern.
std::array<bool, count> lampStates(qint16 value);

// Whether a status value shows the output as the switching left it. The board's answer
// reports every output, so one that does not cannot be the answer to that command.
bool agrees(qint16 value, const Switching &switching);

// The leading number of the board's reply: blanks, tabs and line feeds are skipped
// anywhere; sign, fraction, exponent E or D; &H hex and &O octal; reading stops at the
// first character that cannot continue the number. A reply without a number gives 0.
double leadingNumber(QStringView reply);

// The leading number rounded to the nearest integer, ties to even, or nothing when the
// result does not fit a 16-bit status value.
std::optional<qint16> statusValue(QStringView reply);

// One of the board's answers within a reply: what the reader makes of the text from one
// carriage return to the next (the board ends each answer with CR LF; line feeds, blanks
// and tabs are passed over as the reader always has). Text of nothing but those is no
// answer at all.
struct Answer
{
    enum Kind {
        NoNumber,    // text that does not begin with a number
        Value,       // a number that is a status value, in value
        OutOfRange,  // a number that no 16-bit status value holds
    };
    Kind kind = NoNumber;
    qint16 value = 0;
    QStringView text;  // within the reply read, without the blanks and line feeds around it
    bool ended = true;  // by a CR; false for one the reply ends in, whose rest may follow
};

// The reply's answers, in the order they came; the last one may end at the reply's end.
std::vector<Answer> answers(QStringView reply);

} // namespace Channel
