/*
 * Builds the board's switching commands, reads them back, and turns its replies into status values
 * whose low bits are the outputs' states. A reply's text goes through Reader and readNumber, which
 * yields a double so that huge numbers survive parsing, then through statusOf, which decides
 * whether it fits a qint16. leadingNumber and statusValue take a missing number as 0, while
 * answers() splits the reply at its carriage returns and sets a kind only where a number was read.
 */
#include "device/channel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <limits>

namespace Channel {

// index counts from 0, the board's outputs from 1: index 1 switched on is L21. switchingOf()
// undoes this and reads a single digit, so index + 1 must stay below 10.
QByteArray command(int index, bool on)
{
    Q_ASSERT(index >= 0 && index < count);
    QByteArray cmd("L");
    cmd += QByteArray::number(index + 1);
    cmd += on ? '1' : '0';
    return cmd;
}

std::optional<Switching> switchingOf(const QByteArray &cmd)
{
    if (cmd.size() != 3 || cmd[0] != 'L' || cmd[1] < '1' || cmd[1] >= char('1' + count)
        || (cmd[2] != '0' && cmd[2] != '1'))
        return std::nullopt;
    return Switching{cmd[1] - '1', cmd[2] == '1'};
}

// Bit 0 is the first output: 5 is binary 101, so outputs 1 and 3 are on and 2 is off.
std::array<bool, count> lampStates(qint16 value)
{
    std::array<bool, count> lamps{};
    int w = value;
    for (int i = 0; i < count; ++i) {
        lamps[i] = (w & 1) != 0;
        w >>= 1;  // arithmetic: a negative value keeps supplying its pattern's bits
    }
    return lamps;
}

bool agrees(qint16 value, const Switching &switching)
{
    Q_ASSERT(switching.index >= 0 && switching.index < count);
    return lampStates(value)[std::size_t(switching.index)] == switching.on;
}

namespace {

// A carriage return is left out, so it ends a number: 5, CR, 7 reads as 5, not 57.
bool skippable(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Walks the reply, passing over skippable characters wherever they stand.
class Reader
{
public:
    explicit Reader(QStringView s) : m_s(s) {}

    // At the end this gives the null character, which is no digit, sign or letter, so the parsing
    // loops stop there without a bounds check of their own.
    QChar peek()
    {
        while (m_pos < m_s.size() && skippable(m_s[m_pos]))
            ++m_pos;
        return m_pos < m_s.size() ? m_s[m_pos] : QChar();
    }
    // Needs a peek() before it, which moves m_pos past the blanks to the character being consumed.
    void next() { ++m_pos; }

private:
    QStringView m_s;
    qsizetype m_pos = 0;
};

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

int digitValue(QChar c, int radix)
{
    int d = -1;
    if (c >= u'0' && c <= u'9')
        d = c.unicode() - u'0';
    else if (c >= u'a' && c <= u'f')
        d = c.unicode() - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
        d = c.unicode() - u'A' + 10;
    // A digit too large for the radix ends the number: &O18 is 1.
    return d < radix ? d : -1;
}

// Nothing when no digit follows.
std::optional<double> radixInteger(Reader &r, int radix)
{
    // Accumulated in floating point: a long run of digits grows past any status value
    // instead of overflowing.
    double value = 0;
    bool digits = false;
    for (int d; (d = digitValue(r.peek(), radix)) >= 0; r.next()) {
        value = value * radix + d;
        digits = true;
    }
    return digits ? std::optional<double>(value) : std::nullopt;
}

// The leading number, or nothing when the reply does not begin with one.
std::optional<double> readNumber(QStringView reply)
{
    Reader r(reply);
    if (r.peek() == u'&') {
        r.next();
        const QChar kind = r.peek().toUpper();
        if (kind == u'H') {
            r.next();
            // Unsigned: &HFFFF is 65535, which statusOf() refuses, not -1.
            return radixInteger(r, 16);
        }
        if (kind == u'O') {
            r.next();
            return radixInteger(r, 8);
        }
        return std::nullopt;
    }

    // Gather the number's characters without the skipped ones, then convert.
    std::string text;
    bool negative = false;
    if (r.peek() == u'+' || r.peek() == u'-') {
        negative = r.peek() == u'-';
        r.next();
    }
    // Decimal magnitude, to tell an overflow from an underflow when the text is extreme.
    long long magnitude = 0;
    bool mantissaDigits = false;
    bool significant = false;
    for (; isDigit(r.peek()); r.next()) {
        text += char(r.peek().unicode());
        mantissaDigits = true;
        significant = significant || r.peek() != u'0';
        if (significant)
            ++magnitude;
    }
    if (r.peek() == u'.') {
        text += '.';
        r.next();
        for (; isDigit(r.peek()); r.next()) {
            text += char(r.peek().unicode());
            mantissaDigits = true;
            // Zeros right after the point count down: 0.001 ends at -2, where 123.4 ends at 3.
            if (!significant && r.peek() == u'0')
                --magnitude;
            significant = significant || r.peek() != u'0';
        }
    }
    if (!mantissaDigits)
        return std::nullopt;
    const QChar e = r.peek().toUpper();
    if (e == u'E' || e == u'D') {
        r.next();
        std::string exponent = "e";
        bool exponentNegative = false;
        if (r.peek() == u'+' || r.peek() == u'-') {
            exponentNegative = r.peek() == u'-';
            exponent += exponentNegative ? "-" : "";
            r.next();
        }
        long long exponentValue = 0;
        for (; isDigit(r.peek()); r.next()) {
            exponent += char(r.peek().unicode());
            // The cap keeps a long run of digits from overflowing, and is still far beyond a
            // double's exponents.
            exponentValue = std::min(exponentValue * 10 + r.peek().digitValue(), 1LL << 40);
        }
        // An exponent without digits is dropped: 5E is 5.
        if (exponent.size() > (exponentNegative ? 2u : 1u)) {
            text += exponent;
            magnitude += exponentNegative ? -exponentValue : exponentValue;
        }
    }
    if (!significant)
        return 0.0;

    // from_chars ignores the user's locale, whose decimal separator may be a comma.
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars leaves value untouched on a range error. 1E400 has magnitude 401 and becomes
    // infinite; 1E-400 has -399 and becomes 0.
    if (result.ec == std::errc::result_out_of_range)
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

std::optional<qint16> statusOf(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value);  // default rounding: ties to even
    // Checked after rounding and before the cast, which is undefined out of range: 32767.4 passes
    // as 32767, 32767.5 becomes 32768 and is refused.
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(rounded);
}

} // namespace

double leadingNumber(QStringView reply)
{
    return readNumber(reply).value_or(0.0);
}

std::optional<qint16> statusValue(QStringView reply)
{
    return statusOf(leadingNumber(reply));
}

std::vector<Answer> answers(QStringView reply)
{
    std::vector<Answer> found;
    qsizetype from = 0;
    // A reply ending in CR takes one more pass, whose empty text is skipped; without a final CR,
    // from becomes size() + 1 and ends the loop.
    while (from <= reply.size()) {
        qsizetype end = reply.indexOf(u'\r', from);
        const bool ended = end >= 0;
        if (!ended)
            end = reply.size();
        QStringView text = reply.sliced(from, end - from);
        from = end + 1;
        // The line feed after the last answer's CR, and any blanks, are no part of this one.
        while (!text.isEmpty() && skippable(text.front()))
            text = text.sliced(1);
        while (!text.isEmpty() && skippable(text.back()))
            text.chop(1);
        if (text.isEmpty())
            continue;
        Answer answer;
        answer.text = text;
        answer.ended = ended;
        if (const auto number = readNumber(text)) {
            const auto value = statusOf(*number);
            answer.kind = value ? Answer::Value : Answer::OutOfRange;
            // Out of range also stores 0; only kind tells it from a real 0.
            answer.value = value.value_or(0);
        }
        found.push_back(answer);
    }
    return found;
}

} // namespace Channel
