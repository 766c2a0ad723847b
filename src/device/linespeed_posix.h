#pragma once

// Speeds that termios has no constant for (14400, 28800, 56000, ...), set through the
// system's own interface for them. Kept apart: its header cannot stand beside termios.h.
namespace LineSpeed {

// Sets the open line's speed to baud exactly; false when the system refuses.
bool setCustom(int fd, int baud);

} // namespace LineSpeed
