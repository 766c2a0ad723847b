// The reader of the board's reply: Channel::leadingNumber and Channel::statusValue on any
// bytes, with the properties that the rest of the exchange relies on.

#include "fuzzcheck.h"

#include "device/channel.h"

#include <cmath>
#include <limits>

namespace {

void check(const QString &reply)
{
    const double value = Channel::leadingNumber(reply);
    FUZZ_REQUIRE(!std::isnan(value), reply);

    const auto status = Channel::statusValue(reply);
    const double rounded = std::nearbyint(value);
    const bool fits = std::isfinite(value) && rounded >= std::numeric_limits<qint16>::min()
        && rounded <= std::numeric_limits<qint16>::max();
    FUZZ_REQUIRE(status.has_value() == fits, reply);
    if (status)
        FUZZ_REQUIRE(double(*status) == rounded, reply);

    // Blanks, tabs and line feeds are skipped wherever they stand.
    QString bare = reply;
    bare.remove(QLatin1Char(' ')).remove(QLatin1Char('\t')).remove(QLatin1Char('\n'));
    FUZZ_REQUIRE(Channel::leadingNumber(bare) == value, reply);

    // Reading stops at a character that continues no number, so what follows it is not read.
    FUZZ_REQUIRE(Channel::leadingNumber(reply + QStringLiteral("x5")) == value, reply);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    check(fuzz::asLatin1(data, size));
    check(fuzz::asUtf16(data, size));
    return 0;
}
