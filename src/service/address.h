#pragma once

#include <QString>

#include <optional>

namespace Service {

// A numeric IP address, as --listen and the server's peers give it.
struct Address
{
    bool v6 = false;
    bool loopback = false;  // 127.0.0.0/8, ::1, and ::ffff:127.x.x.x
    // Not the loopback, a private range, a link-local or a unique local one. The
    // unspecified address (0.0.0.0, ::) counts, since it listens on the public ones too.
    bool reachable = false;
};

// Nothing for text that is no numeric address.
std::optional<Address> parseAddress(const QString &text);

} // namespace Service
