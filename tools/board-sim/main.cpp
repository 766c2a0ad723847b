// morvane-board-sim: answers the panel's channel commands like the board does, on a
// pseudo-terminal or a real serial port, and reports what it received on stdout.

#include "board.h"
#include "helplanguage.h"
#include "lineinfo.h"
#include "options.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

volatile sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// Answers that wait for their time or for room on the line. A flood is produced piece
// by piece as the line takes it, so its size never costs memory.
struct Answer
{
    Clock::time_point due;
    std::string bytes;        // produced and not yet written
    std::size_t floodLeft = 0;
    std::size_t floodDone = 0;
};

constexpr std::size_t maxQueued = 256;
constexpr std::size_t floodPiece = 4096;
constexpr const char floodPattern[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The last answer must reach the reader before the line closes: a pty's queued input is
// lost when the master goes. These bound how long exiting waits for that.
constexpr auto drainGrace = 2s;
constexpr auto settleTime = 50ms;

std::string toHex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 0xF];
    }
    return hex;
}

class Simulator
{
public:
    explicit Simulator(const Options &options) : m_options(options), m_board(options.initial) {}
    ~Simulator() { removeLink(); }
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;
    int run();

private:
    enum { KeepGoing = -1 };

    bool openPty();
    bool openDevice();
    bool makeLink();
    void removeLink();
    bool say(const std::string &line);
    int readLine();
    int handle(const std::vector<Board::Event> &events);
    void queueAnswer(const Board::Event &command, bool faulty);
    int writeDue();
    bool finished() const;

    const Options &m_options;
    Board m_board;
    int m_line = -1;
    // Our own hold on the pty's slave side. Without it the master sees a hang-up each
    // time the panel closes the port between exchanges, and polls as readable forever.
    int m_heldSlave = -1;
    std::string m_path;
    bool m_linked = false;
    std::deque<Answer> m_queue;
    long m_commands = 0;
    bool m_finishing = false;
    Clock::time_point m_finishBy;
    Clock::time_point m_lastWrite;
};

bool Simulator::say(const std::string &line)
{
    return std::fputs(line.c_str(), stdout) >= 0 && std::fputc('\n', stdout) != EOF
        && std::fflush(stdout) == 0;
}

bool Simulator::openPty()
{
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "morvane-board-sim: openpty: %s\n", std::strerror(errno));
        return false;
    }
    char name[128];
    if (::ptsname_r(master, name, sizeof name) != 0) {
        std::fprintf(stderr, "morvane-board-sim: ptsname: %s\n", std::strerror(errno));
        return false;
    }
    // The master's termios is the slave's: raw here means no echo of our answers back
    // to us and no line editing before the panel sets the line up itself.
    termios t {};
    if (::tcgetattr(master, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_line = master;
    m_heldSlave = slave;
    m_path = name;
    return true;
}

bool Simulator::openDevice()
{
    m_line = ::open(m_options.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_line < 0) {
        std::fprintf(stderr, "morvane-board-sim: %s: %s\n", m_options.device.c_str(),
                     std::strerror(errno));
        return false;
    }
    // Raw, but the speed, framing and flow control stay as set with stty: they must
    // match the panel's, and that is the tester's choice.
    termios t {};
    if (::tcgetattr(m_line, &t) == 0) {
        t.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
        t.c_oflag &= ~tcflag_t(OPOST);
        t.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        t.c_cflag |= CREAD | CLOCAL;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(m_line, TCSANOW, &t);
    }
    m_path = m_options.device;
    return true;
}

// The link is made beside its final name and renamed over it, so that a reader never
// sees a half-made one; only a link is ever replaced, never a file of someone's.
bool Simulator::makeLink()
{
    const std::string &link = m_options.link;
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "morvane-board-sim: --link %s: exists and is not a symbolic link\n", link.c_str());
        return false;
    }
    const std::string temporary = link + ".new." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(m_path.c_str(), temporary.c_str()) != 0) {
        std::fprintf(stderr, "morvane-board-sim: --link %s: %s\n", link.c_str(), std::strerror(errno));
        return false;
    }
    if (::rename(temporary.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "morvane-board-sim: --link %s: %s\n", link.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    m_linked = true;
    return true;
}

// Removed only while it still leads to our line: another simulator may have taken the
// name over since.
void Simulator::removeLink()
{
    if (!m_linked)
        return;
    m_linked = false;
    char target[4096];
    const ssize_t n = ::readlink(m_options.link.c_str(), target, sizeof target - 1);
    if (n < 0)
        return;
    target[n] = '\0';
    if (m_path == target)
        ::unlink(m_options.link.c_str());
}

int Simulator::readLine()
{
    char buffer[4096];
    const ssize_t n = ::read(m_line, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return KeepGoing;
    if (n <= 0) {
        std::fprintf(stderr, "morvane-board-sim: the line went away\n");
        return 1;
    }
    std::vector<Board::Event> events;
    m_board.feed(buffer, std::size_t(n), events);
    m_board.takeJunk(events);
    return handle(events);
}

int Simulator::handle(const std::vector<Board::Event> &events)
{
    for (const Board::Event &e : events) {
        if (e.kind == Board::Event::Junk) {
            if (!say("junk " + toHex(e.bytes)))
                return 1;
            continue;
        }
        ++m_commands;
        if (!say("rx " + e.bytes + ' ' + describeLine(m_line)))
            return 1;
        if (m_options.hangupAfter && m_commands == m_options.hangupAfter) {
            ::close(m_line);
            return 0;
        }
        const bool faulty = m_options.faultyFor == 0 || m_commands <= m_options.faultyFor;
        if (!(faulty && m_options.silent))
            queueAnswer(e, faulty);
        if (m_options.exitAfter && m_commands == m_options.exitAfter) {
            m_finishing = true;
            const auto lastDue = m_queue.empty() ? Clock::now() : m_queue.back().due;
            m_finishBy = lastDue + drainGrace;
            return KeepGoing;  // later bytes are not looked at
        }
    }
    return KeepGoing;
}

void Simulator::queueAnswer(const Board::Event &command, bool faulty)
{
    Answer a;
    a.due = Clock::now() + std::chrono::milliseconds(faulty ? m_options.delayMs : 0);
    if (faulty && m_options.flood)
        a.floodLeft = m_options.oneByte ? 1 : m_options.flood;
    else
        a.bytes = faulty && m_options.hasReply ? m_options.reply : std::to_string(command.state) + "\r\n";
    if (faulty && m_options.oneByte && a.bytes.size() > 1)
        a.bytes.resize(1);
    if (a.bytes.empty() && a.floodLeft == 0)
        return;
    if (m_queue.size() >= maxQueued) {
        say("overflow " + command.bytes);
        return;
    }
    m_queue.push_back(std::move(a));
}

int Simulator::writeDue()
{
    const auto now = Clock::now();
    while (!m_queue.empty() && m_queue.front().due <= now) {
        Answer &a = m_queue.front();
        if (a.bytes.empty()) {
            const std::size_t n = std::min(a.floodLeft, floodPiece);
            const std::size_t period = sizeof floodPattern - 1;
            for (std::size_t i = 0; i < n; ++i)
                a.bytes += floodPattern[(a.floodDone + i) % period];
            a.floodDone += n;
            a.floodLeft -= n;
        }
        const ssize_t w = ::write(m_line, a.bytes.data(), a.bytes.size());
        if (w < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return KeepGoing;
            std::fprintf(stderr, "morvane-board-sim: write: %s\n", std::strerror(errno));
            return 1;
        }
        m_lastWrite = Clock::now();
        const bool whole = std::size_t(w) == a.bytes.size();
        a.bytes.erase(0, std::size_t(w));
        if (a.bytes.empty() && a.floodLeft == 0) {
            m_queue.pop_front();
            if (m_options.timestamps) {
                timespec ts{};
                ::clock_gettime(CLOCK_MONOTONIC, &ts);
                if (!say("tx " + std::to_string(ts.tv_sec * 1000000000LL + ts.tv_nsec)))
                    return 1;
            }
        }
        if (!whole)
            return KeepGoing;  // the line is full: wait until poll says it has room
    }
    return KeepGoing;
}

// Whether the reader has taken everything we wrote, so that closing loses nothing.
bool Simulator::finished() const
{
    if (!m_queue.empty())
        return false;
    const auto now = Clock::now();
    if (now >= m_finishBy)
        return true;
    // The kernel hands written bytes on a moment later; a count read at once may be 0.
    if (now - m_lastWrite < settleTime)
        return false;
    int waiting = 0;
    if (m_heldSlave >= 0)
        return ::ioctl(m_heldSlave, FIONREAD, &waiting) == 0 && waiting == 0;
    return ::ioctl(m_line, TIOCOUTQ, &waiting) == 0 && waiting == 0;
}

int Simulator::run()
{
    if (!(m_options.device.empty() ? openPty() : openDevice()))
        return 1;
    if (!m_options.link.empty() && !makeLink())
        return 1;
    if (!say(m_path))
        return 1;

    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGHUP);
    sigset_t waitMask;
    // Signals are only let in while poll waits, so none is lost between the check of
    // the flag and the wait.
    sigprocmask(SIG_BLOCK, &blocked, &waitMask);
    sigdelset(&waitMask, SIGTERM);
    sigdelset(&waitMask, SIGINT);
    sigdelset(&waitMask, SIGHUP);

    while (!g_stop) {
        const auto now = Clock::now();
        auto wait = Clock::duration::max();
        bool wantWrite = false;
        if (!m_queue.empty()) {
            if (m_queue.front().due <= now)
                wantWrite = true;
            else
                wait = m_queue.front().due - now;
        }
        if (m_finishing) {
            if (finished())
                return 0;
            wait = std::min<Clock::duration>(wait, 20ms);
        }

        pollfd fds[2] = {};
        fds[0].fd = m_line;
        fds[0].events = short((m_finishing ? 0 : POLLIN) | (wantWrite ? POLLOUT : 0));
        fds[1].fd = 0;
        fds[1].events = POLLIN;
        const nfds_t count = m_options.stdinControl ? 2 : 1;

        timespec ts {};
        if (wait != Clock::duration::max()) {
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
            ts.tv_sec = time_t(ns / 1000000000);
            ts.tv_nsec = long(ns % 1000000000);
        }
        const int ready = ::ppoll(fds, count, wait == Clock::duration::max() ? nullptr : &ts,
                                  &waitMask);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "morvane-board-sim: poll: %s\n", std::strerror(errno));
            return 1;
        }

        if (fds[0].revents & POLLNVAL)
            return 1;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const int status = readLine();
            if (status != KeepGoing)
                return status;
        }
        if (!m_queue.empty()) {
            const int status = writeDue();
            if (status != KeepGoing)
                return status;
        }
        if (count > 1 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            char ignored[256];
            const ssize_t n = ::read(0, ignored, sizeof ignored);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                return 0;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "morvane-board-sim: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        const bool english = helpInEnglish(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                           std::getenv("LC_MESSAGES"), std::getenv("LANG"));
        std::fputs(english ? helpText() : italianHelpText(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs("morvane-board-sim " MORVANE_SIM_VERSION "\n", stdout);
        return 0;
    }

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A reader that has gone shows up as a failed write to stdout, which ends the run.
    signal(SIGPIPE, SIG_IGN);

    Simulator simulator(options);
    return simulator.run();
}
