#pragma once

#include <cstddef>
#include <string>

struct Options
{
    std::string device;        // empty: open a pseudo-terminal
    std::string link;          // a symbolic link to make to the line, removed on exit; empty: none
    bool silent = false;
    int delayMs = 0;
    bool oneByte = false;
    bool hasReply = false;
    std::string reply;         // escapes already decoded
    std::size_t flood = 0;     // 0: no flood
    unsigned initial = 0;
    long hangupAfter = 0;      // 0: never
    long exitAfter = 0;        // 0: never
    long faultyFor = 0;        // the fault options hold for this many commands; 0: all
    bool stdinControl = false;
    bool timestamps = false;   // report when each answer went out, for the benchmark
    bool help = false;
    bool version = false;
};

// Fills options from the command line. On a bad argument returns false with a message
// fit for stderr.
bool parseOptions(int argc, char **argv, Options &options, std::string &error);

// Decodes \r \n \t \0 \\ and \xHH (exactly two hex digits) so that any byte can be given.
bool decodeEscapes(const std::string &text, std::string &bytes, std::string &error);

// The help in English, and in the program's own Italian (chosen by helplanguage.h).
const char *helpText();
const char *italianHelpText();
