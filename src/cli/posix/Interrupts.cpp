#include "Interrupts.h"

#include <csignal>

namespace {

// Written by the signal handler, read by the program: the one kind of object that allows it.
volatile std::sig_atomic_t InterruptArrived = 0;

void NoteInterrupt(int) {
    InterruptArrived = 1;
}

void CatchOnce(int signal) {
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    // Once: the handler goes back to the default after the first signal. Calls it interrupts
    // are restarted; the waits notice the flag between their slices.
    // The flags are unsigned bit patterns; the field is an int.
    action.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
    sigaction(signal, &action, nullptr);
}

} // namespace

void CatchInterrupts() {
    CatchOnce(SIGINT);
    CatchOnce(SIGTERM);
}

bool Interrupted() {
    return InterruptArrived != 0;
}
