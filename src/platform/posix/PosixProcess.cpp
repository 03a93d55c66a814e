/*
 * Makes a write to a broken pipe fail with EPIPE instead of ending the process.
 */
#include "../Process.h"

#include <csignal>

void IgnoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}
