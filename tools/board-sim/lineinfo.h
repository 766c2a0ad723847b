#pragma once

#include <string>

// The line settings in force on a terminal, as "speed=19200 data=8 parity=n stop=2
// crtscts=1 ixon=1 ixoff=1". On a pty master these are the settings the other end chose.
// Empty if the settings cannot be read.
std::string describeLine(int fd);
