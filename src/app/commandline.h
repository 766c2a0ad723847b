#pragma once

#include <cstdio>
#include <optional>

// The panel's own command line, read before anything of Qt starts: --help (or -h) and
// --version print their text to out and give the exit status, with no application
// object and no window. Otherwise nullopt: the arguments go on to QApplication, which
// takes its own options (-platform, -style, ...), and the panel ignores the rest.
std::optional<int> handleCommandLine(int argc, char **argv, std::FILE *out = stdout);
