/* The benchmark's two plain helpers, in C with the C library alone.
 *
 *   morvane-bench-bare switch DEVICE
 *       One switching exchange as plainly as it can be done: open, raw 9600 8N1 termios,
 *       drop stale input, write "L11", poll until two bytes have come (or 1.5 s), read,
 *       close. The floor that morvane-ctl is measured against.
 *
 *   morvane-bench-bare spawn PROGRAM [ARGS...]
 *       Runs PROGRAM and prints "<nanoseconds from fork to reaped> <peak resident KB>
 *       <exit status>". The peak comes from wait4() for that child alone. A child forked
 *       from this small process starts small: one forked from the benchmark itself would
 *       carry the benchmark's own size into its peak.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

static long long monotonic_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static int bare_switch(const char *device)
{
    int fd = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        perror(device);
        return 3;
    }
    struct termios t;
    if (tcgetattr(fd, &t) != 0) {
        perror("tcgetattr");
        return 3;
    }
    cfmakeraw(&t);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        perror("tcsetattr");
        return 3;
    }
    tcflush(fd, TCIFLUSH);
    if (write(fd, "L11", 3) != 3) {
        perror("write");
        return 4;
    }
    char reply[64];
    size_t got = 0;
    const long long deadline = monotonic_ns() + 1500000000LL;
    while (got < 2) {
        const long long left = deadline - monotonic_ns();
        if (left <= 0)
            break;
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, (int)(left / 1000000) + 1) <= 0)
            continue;
        const ssize_t n = read(fd, reply + got, sizeof reply - 1 - got);
        if (n > 0)
            got += (size_t)n;
    }
    close(fd);
    if (got == 0)
        return 1;
    reply[got] = '\0';
    const int value = atoi(reply);
    printf("LED1=%d LED2=%d LED3=%d LED4=%d\n", value & 1, (value >> 1) & 1, (value >> 2) & 1, (value >> 3) & 1);
    return 0;
}

static int spawn(char **argv)
{
    const long long start = monotonic_ns();
    const pid_t child = fork();
    if (child < 0) {
        perror("fork");
        return 1;
    }
    if (child == 0) {
        /* Its output is not what is measured. */
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 1);
        execv(argv[0], argv);
        perror(argv[0]);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    memset(&usage, 0, sizeof usage);
    if (wait4(child, &status, 0, &usage) != child) {
        perror("wait4");
        return 1;
    }
    const long long elapsed = monotonic_ns() - start;
    printf("%lld %ld %d\n", elapsed, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && strcmp(argv[1], "switch") == 0)
        return bare_switch(argv[2]);
    if (argc >= 3 && strcmp(argv[1], "spawn") == 0)
        return spawn(argv + 2);
    fprintf(stderr, "usage: morvane-bench-bare switch DEVICE | spawn PROGRAM [ARGS...]\n");
    return 2;
}
