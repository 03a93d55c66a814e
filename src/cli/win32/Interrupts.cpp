#include "Interrupts.h"

#include <atomic>

// After our own headers: the Windows headers define macros with the names they declare.
#include <windows.h>

// On Windows Ctrl-C, Ctrl-Break and closing the console reach the program as console control
// events, handled on a thread of their own.
namespace {

std::atomic<bool> InterruptArrived{false};

// Closing the console (and logging off, shutting down) ends the program as soon as a handler
// returns, or after 5 s when none does. Ended so, a job's connection would be released by the
// system with an orderly end, and the printer would take a cut job for a whole one. The job
// is asked to end as Ctrl-C asks, and the handler holds the program up meanwhile: the job
// resets its connection as every cancelled job does (Abort), and the program's own end ends
// this thread with it. The hold stays well within the 5 s Windows allows.
constexpr DWORD EndingHoldMs = 4000;

bool EndsTheProgram(DWORD event) {
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

BOOL WINAPI NoteInterrupt(DWORD event) {
    if (EndsTheProgram(event)) {
        InterruptArrived.store(true);
        ::Sleep(EndingHoldMs);
        return TRUE;
    }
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
