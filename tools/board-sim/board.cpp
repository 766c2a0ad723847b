/*
 * Sorts a byte stream into commands and junk one byte at a time. The length of m_partial is the
 * parser's state, so a command split between two feeds resumes where it stopped.
 */
#include "board.h"

void Board::feed(const char *data, std::size_t size, std::vector<Event> &out)
{
    for (std::size_t i = 0; i < size; ++i)
        step(data[i], out);
}

void Board::takeJunk(std::vector<Event> &out)
{
    if (m_junk.empty())
        return;
    out.push_back(Event{Event::Junk, m_junk, m_state});
    m_junk.clear();
}

void Board::step(char c, std::vector<Event> &out)
{
    if (m_partial.size() == 1) {
        if (c >= '1' && c <= '4') {
            m_partial += c;
            return;
        }
    } else if (m_partial.size() == 2) {
        if (c == '0' || c == '1') {
            // Flushed before m_state changes, so the junk event carries the outputs from before
            // this command.
            takeJunk(out);
            // Channel '3' gives bit 2, so L31 turns state 1 into 5.
            const unsigned bit = 1u << unsigned(m_partial[1] - '1');
            m_state = c == '1' ? (m_state | bit) : (m_state & ~bit);
            out.push_back(Event{Event::Command, m_partial + c, m_state});
            m_partial.clear();
            return;
        }
    }
    // A broken command is junk, and the byte that broke it may begin the next one.
    addJunk(m_partial, out);
    // In L1L21, L1 becomes junk and the second L starts a command.
    m_partial.clear();
    if (c == 'L')
        m_partial = "L";
    else
        addJunk(std::string(1, c), out);
}

void Board::addJunk(const std::string &bytes, std::vector<Event> &out)
{
    for (char c : bytes) {
        m_junk += c;
        if (m_junk.size() >= maxJunk)
            takeJunk(out);
    }
}
