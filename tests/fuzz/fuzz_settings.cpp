// The port settings string: LineSettings::parse, which the port, start-up and the settings
// window go through, and ComSet::choiceFromSettings, with which the settings window reads
// the port's string back into its lists.

#include "fuzzcheck.h"

#include "device/linesettings.h"
#include "settings/comsetchoice.h"

namespace {

void check(const QString &text)
{
    const auto parsed = LineSettings::parse(text);
    if (parsed.error) {
        FUZZ_REQUIRE(parsed.error.code == Error::BadSettings, text);
        // Shown in a box as it stands: it must stay readable whatever the input.
        FUZZ_REQUIRE(!parsed.error.description.isEmpty() && parsed.error.description.size() < 200, text);
    } else {
        const LineSettings &line = parsed.settings;
        FUZZ_REQUIRE(line.baudRate >= 1, text);
        FUZZ_REQUIRE(QByteArrayView("neoms").contains(line.parity), text);
        FUZZ_REQUIRE(line.dataBits >= 4 && line.dataBits <= 8, text);

        // The port's own form reads back as the same settings...
        const QString own = line.toString();
        const auto again = LineSettings::parse(own);
        FUZZ_REQUIRE(!again.error && again.settings == line, text);
        // ...and so does what the settings window makes of it when it opens and OK is pressed.
        const ComSet::Choice choice = ComSet::choiceFromSettings(own);
        const auto composed = LineSettings::parse(ComSet::composeSettings(choice));
        FUZZ_REQUIRE(!composed.error && composed.settings == line, text);
    }

    // Any string at all, as a port could report it: fields from the string, nothing more.
    const ComSet::Choice any = ComSet::choiceFromSettings(text);
    FUZZ_REQUIRE(any.parity.isEmpty() || QStringLiteral("EONMS").contains(any.parity), text);
    FUZZ_REQUIRE(any.speed.size() + any.dataBits.size() + any.stopBits.size() <= text.size(), text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    check(fuzz::asLatin1(data, size));
    check(fuzz::asUtf16(data, size));
    return 0;
}
