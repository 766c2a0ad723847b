/*
 * Reads numeric addresses with the POSIX inet_pton, where only 1 means success.
 */
#include "service/address_platform.h"

#include <arpa/inet.h>

namespace Service {

bool readNumericAddress(const char *text, bool v6, unsigned char *raw)
{
    return inet_pton(v6 ? AF_INET6 : AF_INET, text, raw) == 1;
}

} // namespace Service
