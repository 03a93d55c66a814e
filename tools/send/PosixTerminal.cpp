#include "Terminal.h"

#include <sys/ioctl.h>

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

std::string StandardInputPath() {
    // Opened anew, it is a file description of its own: the non-blocking reads of a pipe leave
    // the descriptor the shell handed over as it was.
    return "/dev/stdin";
}
