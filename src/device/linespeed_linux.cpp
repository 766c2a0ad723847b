/*
 * Reads the line's current settings, replaces the speed and writes them back, so parity, data and
 * stop bits stay as they were.
 */
#include "device/linespeed_posix.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace LineSpeed {

bool setCustom(int fd, int baud)
{
    struct termios2 tio {};
    if (baud <= 0 || ::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    tio.c_cflag &= ~tcflag_t(CBAUD);
    // BOTHER makes the kernel take the numbers in c_ispeed and c_ospeed instead of a fixed speed
    // constant.
    tio.c_cflag |= BOTHER;
    tio.c_ispeed = speed_t(baud);
    tio.c_ospeed = speed_t(baud);
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

} // namespace LineSpeed
