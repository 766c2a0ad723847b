#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The board's side of the protocol: four outputs switched by three-byte commands
// ("L", channel '1'..'4', '1' or '0') that arrive as a byte stream in pieces of any size.
class Board
{
public:
    struct Event
    {
        enum Kind { Command, Junk };
        Kind kind;
        std::string bytes;  // the command, or the raw bytes that were not part of one
        unsigned state;     // the outputs after the event
    };

    // A long run of junk is reported in pieces, so one line never grows without bound.
    static constexpr std::size_t maxJunk = 64;

    explicit Board(unsigned initialState) : m_state(initialState & 0xFu) {}

    // Appends to out the events the bytes complete, in the order they happened. Junk
    // that precedes a command is reported before it; trailing junk waits for takeJunk().
    void feed(const char *data, std::size_t size, std::vector<Event> &out);

    // Reports the junk gathered so far, if any. A command that has begun is kept: its
    // next bytes may still be on their way.
    void takeJunk(std::vector<Event> &out);

    unsigned state() const { return m_state; }

private:
    void step(char c, std::vector<Event> &out);
    void addJunk(const std::string &bytes, std::vector<Event> &out);

    unsigned m_state;
    std::string m_partial;  // the first one or two bytes of a command
    std::string m_junk;
};
