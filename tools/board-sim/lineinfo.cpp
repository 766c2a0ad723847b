#include "lineinfo.h"

// The kernel's own termios, not the C library's: only termios2 carries the real bit rate
// of a line set to a rate that has no B-constant (BOTHER). The two headers clash, so
// this file is the only one that includes the kernel's.
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace {

unsigned rateOf(tcflag_t cbaud)
{
    struct Rate
    {
        tcflag_t code;
        unsigned bits;
    };
    static const Rate rates[] = {
        {B0, 0},           {B50, 50},         {B75, 75},         {B110, 110},
        {B134, 134},       {B150, 150},       {B200, 200},       {B300, 300},
        {B600, 600},       {B1200, 1200},     {B1800, 1800},     {B2400, 2400},
        {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
        {B57600, 57600},   {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
        {B500000, 500000}, {B576000, 576000}, {B921600, 921600}, {B1000000, 1000000},
    };
    for (const Rate &r : rates) {
        if (r.code == cbaud)
            return r.bits;
    }
    return 0;
}

char parityOf(tcflag_t cflag)
{
    if (!(cflag & PARENB))
        return 'n';
    if (cflag & CMSPAR)
        return (cflag & PARODD) ? 'm' : 's';
    return (cflag & PARODD) ? 'o' : 'e';
}

int dataBitsOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

} // namespace

std::string describeLine(int fd)
{
    tcflag_t cflag = 0;
    tcflag_t iflag = 0;
    unsigned speed = 0;

    struct termios2 t2 {};
    if (::ioctl(fd, TCGETS2, &t2) == 0) {
        cflag = t2.c_cflag;
        iflag = t2.c_iflag;
        speed = (cflag & CBAUD) == BOTHER ? t2.c_ospeed : rateOf(cflag & CBAUD);
        if (speed == 0 && (cflag & CBAUD) != B0)
            speed = t2.c_ospeed;  // a B-constant above the table
    } else {
        struct termios t {};
        if (::ioctl(fd, TCGETS, &t) != 0)
            return std::string();
        cflag = t.c_cflag;
        iflag = t.c_iflag;
        speed = rateOf(cflag & CBAUD);
    }

    return "speed=" + std::to_string(speed) + " data=" + std::to_string(dataBitsOf(cflag))
        + " parity=" + std::string(1, parityOf(cflag)) + " stop=" + ((cflag & CSTOPB) ? "2" : "1")
        + " crtscts=" + ((cflag & CRTSCTS) ? "1" : "0") + " ixon=" + ((iflag & IXON) ? "1" : "0")
        + " ixoff=" + ((iflag & IXOFF) ? "1" : "0");
}
