#include "Interrupts.h"

#include <atomic>

// After our own headers: the Windows headers define macros with the names they declare.
#include <windows.h>

// On Windows Ctrl-C, Ctrl-Break and closing the console reach the program as console control
// events, handled on a thread of their own.
namespace {

std::atomic<bool> InterruptArrived{false};

BOOL WINAPI NoteInterrupt(DWORD) {
    // Once: a second event goes on to the default handler, which ends the program.
    return InterruptArrived.exchange(true) ? FALSE : TRUE;
}

} // namespace

void CatchInterrupts() {
    ::SetConsoleCtrlHandler(NoteInterrupt, TRUE);
}

bool Interrupted() {
    return InterruptArrived.load();
}
