#include "JobWindow.h"

#include "platform/Exceptions.h"

namespace {

// Per thread, like the wait hook: the jobs a worker of a fleet runs report to the worker's own
// window, never to the window of the thread that started the fleet.
thread_local TJobWindow* TheMainJobWindow = nullptr;

} // namespace

TJobWindow* MainJobWindow() {
    return TheMainJobWindow;
}

void SetMainJobWindow(TJobWindow* window) {
    TheMainJobWindow = window;
}

void HonourCancel(TJobWindow& window, const std::string& printerState) {
    if (!window.CancelRequested())
        return;
    if (window.ConfirmCancel()) {
        throw Exception(printerState.empty() ? "Canceled by user"
                                             : "Canceled by user (" + printerState + ")");
    }
    window.SetCancelRequested(false);
}
