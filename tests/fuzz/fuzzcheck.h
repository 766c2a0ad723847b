#pragma once

// What the fuzz targets share: the input seen two ways, and a check that stops the run
// with the input shown when a property does not hold.

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzz {

// One character per byte, as the exchange reads the board's bytes.
inline QString asLatin1(const std::uint8_t *data, std::size_t size)
{
    return QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Pairs of bytes as UTF-16 units, to reach every character a QString can hold.
inline QString asUtf16(const std::uint8_t *data, std::size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, (size / 2) * sizeof(char16_t));
    return text;
}

// Printable ASCII as it is, anything else as \uXXXX, so that the input can be written
// back as a test row.
inline QByteArray escaped(const QString &input)
{
    QByteArray out;
    for (QChar c : input) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'\\')
            out += char(c.unicode());
        else
            out += QByteArray("\\u") + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return out;
}

[[noreturn]] inline void fail(const char *what, const QString &input)
{
    std::fprintf(stderr, "property broken: %s\ninput (%d characters): %s\n", what, int(input.size()),
                 escaped(input).constData());
    std::abort();
}

} // namespace fuzz

#define FUZZ_REQUIRE(condition, input)                                                   \
    do {                                                                                 \
        if (!(condition))                                                                \
            fuzz::fail(#condition, input);                                               \
    } while (false)
