#pragma once

namespace Service {

// The system's inet_pton for AF_INET (v6 false, 4 bytes) or AF_INET6 (16 bytes): true when
// text is a numeric address of that family.
bool readNumericAddress(const char *text, bool v6, unsigned char *raw);

} // namespace Service
