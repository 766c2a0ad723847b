#include "device/channel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <limits>

namespace Channel {

QByteArray command(int index, bool on)
{
    Q_ASSERT(index >= 0 && index < count);
    QByteArray cmd("L");
    cmd += QByteArray::number(index + 1);
    cmd += on ? '1' : '0';
    return cmd;
}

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

namespace {

bool skippable(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

// Walks the reply, passing over skippable characters wherever they stand.
class Reader
{
public:
    explicit Reader(QStringView s) : m_s(s) {}

    QChar peek()
    {
        while (m_pos < m_s.size() && skippable(m_s[m_pos]))
            ++m_pos;
        return m_pos < m_s.size() ? m_s[m_pos] : QChar();
    }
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
    return d < radix ? d : -1;
}

double radixInteger(Reader &r, int radix)
{
    // Accumulated in floating point: a long run of digits grows past any status value
    // instead of overflowing.
    double value = 0;
    for (int d; (d = digitValue(r.peek(), radix)) >= 0; r.next())
        value = value * radix + d;
    return value;
}

} // namespace

double leadingNumber(QStringView reply)
{
    Reader r(reply);
    if (r.peek() == u'&') {
        r.next();
        const QChar kind = r.peek().toUpper();
        if (kind == u'H') {
            r.next();
            return radixInteger(r, 16);
        }
        if (kind == u'O') {
            r.next();
            return radixInteger(r, 8);
        }
        return 0;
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
            if (!significant && r.peek() == u'0')
                --magnitude;
            significant = significant || r.peek() != u'0';
        }
    }
    if (!mantissaDigits)
        return 0;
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
            exponentValue = std::min(exponentValue * 10 + r.peek().digitValue(), 1LL << 40);
        }
        if (exponent.size() > (exponentNegative ? 2u : 1u)) {
            text += exponent;
            magnitude += exponentNegative ? -exponentValue : exponentValue;
        }
    }
    if (!significant)
        return 0;

    // from_chars ignores the user's locale, whose decimal separator may be a comma.
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        value = magnitude > 0 ? HUGE_VAL : 0.0;
    return negative ? -value : value;
}

std::optional<qint16> statusValue(QStringView reply)
{
    const double value = leadingNumber(reply);
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::nearbyint(value);  // default rounding: ties to even
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(rounded);
}

} // namespace Channel
