#include "service/address_platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace Service {

// Winsock's inet_pton only parses: it needs no WSAStartup, which the server does later.
bool readNumericAddress(const char *text, bool v6, unsigned char *raw)
{
    return inet_pton(v6 ? AF_INET6 : AF_INET, text, raw) == 1;
}

} // namespace Service
