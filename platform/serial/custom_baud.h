// Baud rates outside the standard termios set. Kept apart from <termios.h>: the kernel's
// termios2 header clashes with it.
#pragma once

namespace platform::detail {

// Sets both speeds of an open terminal to `baud` through the free baud-rate setting; 0 or errno.
int SetCustomBaudRate(int fd, int baud);
// The output speed the terminal reports in bits per second; -1 on error.
int ReadBaudRate(int fd);

}  // namespace platform::detail
