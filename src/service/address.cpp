/*
 * Tells how far a numeric IP address reaches. The text is read as IPv4 first and as IPv6 after
 * that, both through readNumericAddress(), and the bytes are then classed by their prefix.
 */
#include "service/address.h"

#include "service/address_platform.h"

#include <cstring>

namespace Service {

std::optional<Address> parseAddress(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    Address a;
    unsigned char raw[16] = {};
    const unsigned char *v4 = nullptr;
    if (readNumericAddress(bytes.constData(), false, raw)) {
        v4 = raw;
    } else if (readNumericAddress(bytes.constData(), true, raw)) {
        a.v6 = true;
        static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        if (std::memcmp(raw, mapped, 12) == 0) {
            v4 = raw + 12;
        } else {
            a.loopback = std::memcmp(raw, one, 16) == 0;
            const bool linkLocal = raw[0] == 0xfe && (raw[1] & 0xc0) == 0x80;
            const bool uniqueLocal = (raw[0] & 0xfe) == 0xfc;
            a.reachable = !a.loopback && !linkLocal && !uniqueLocal;
            return a;
        }
    } else {
        return std::nullopt;
    }
    a.loopback = v4[0] == 127;
    // The mask keeps the second byte's high four bits: 172.31.x.x gives 16 and is private,
    // 172.32.x.x gives 32 and is not.
    const bool privateRange = v4[0] == 10 || (v4[0] == 172 && (v4[1] & 0xf0) == 16) || (v4[0] == 192 && v4[1] == 168);
    const bool linkLocal = v4[0] == 169 && v4[1] == 254;
    a.reachable = !a.loopback && !privateRange && !linkLocal;
    return a;
}

} // namespace Service
