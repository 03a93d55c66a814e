#include "Terminal.h"

#include "platform/Waits.h"

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal, opened for the question alone, with echo off while it is open; the settings
// it had come back however the question ends.
class TQuietTerminal {
public:
    TQuietTerminal() : FFd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        if (FFd < 0 || ::tcgetattr(FFd, &FSaved) != 0)
            return;
        termios quiet = FSaved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ICANON;
        FQuiet = ::tcsetattr(FFd, TCSANOW, &quiet) == 0;
    }
    TQuietTerminal(const TQuietTerminal&) = delete;
    TQuietTerminal& operator=(const TQuietTerminal&) = delete;
    ~TQuietTerminal() {
        if (FQuiet)
            ::tcsetattr(FFd, TCSANOW, &FSaved);
        if (FFd >= 0)
            ::close(FFd);
    }
    bool Usable() const { return FQuiet; }
    int Fd() const { return FFd; }

private:
    int FFd;
    termios FSaved{};
    bool FQuiet = false;
};

void WriteToTerminal(int fd, const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

} // namespace

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

bool GuardClosedStandardOutput() {
    if (::fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF)
        return false;
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full >= 0 && full != STDOUT_FILENO) {
        ::dup2(full, STDOUT_FILENO);
        ::close(full);
    }
    return true;
}

std::string StandardInputPath() {
    // Opened anew, it is a file description of its own: the non-blocking reads of a pipe leave
    // the descriptor the shell handed over as it was.
    return "/dev/stdin";
}

std::optional<std::string> AskPasswordOnTerminal(const std::string& question,
                                                 std::chrono::milliseconds bound) {
    const TQuietTerminal terminal;
    if (!terminal.Usable())
        return std::nullopt;
    WriteToTerminal(terminal.Fd(), question);
    const TWaitBound until = TWaitBound::After(bound);
    std::string line;
    // Read in slices that let the hook run, so that Ctrl-C or the bound ends the question.
    for (;;) {
        pollfd readable{terminal.Fd(), POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(until.NextSlice().count()));
        if (RunWaitHook() == TWaitVerdict::Abandon || until.Expired() ||
            (ready < 0 && errno != EINTR))
            break;
        if (ready <= 0)
            continue;
        char c = 0;
        const ssize_t n = ::read(terminal.Fd(), &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        if (c == '\n' || c == '\r') {
            WriteToTerminal(terminal.Fd(), "\n");
            return line;
        }
        line.push_back(c);
    }
    std::fill(line.begin(), line.end(), '\0');
    WriteToTerminal(terminal.Fd(), "\n");
    return std::nullopt;
}
