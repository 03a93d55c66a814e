#include "../Process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

namespace {

// Where the signal handler writes: a handler can reach nothing but a variable of this kind.
volatile sig_atomic_t SessionEndWriteEnd = -1;

constexpr int SessionEndSignals[] = {SIGTERM, SIGHUP};

void OnSessionEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    // A full pipe already tells that a signal came.
    [[maybe_unused]] const ssize_t written = ::write(SessionEndWriteEnd, &byte, 1);
    errno = saved;
}

void Handle(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : SessionEndSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

TSessionEndSignals::TSessionEndSignals() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep their default: the program ends at once
    FReadEnd = ends[0];
    FWriteEnd = ends[1];
    SessionEndWriteEnd = FWriteEnd;
    Handle(OnSessionEndSignal);
}

TSessionEndSignals::~TSessionEndSignals() {
    if (FReadEnd < 0)
        return;
    Handle(SIG_DFL);
    SessionEndWriteEnd = -1;
    ::close(FWriteEnd);
    ::close(FReadEnd);
}

void TSessionEndSignals::Acknowledge() noexcept {
    char bytes[64];
    while (FReadEnd >= 0 && ::read(FReadEnd, bytes, sizeof bytes) > 0) {
    }
}
